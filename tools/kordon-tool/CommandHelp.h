#pragma once

#include <string>
#include <vector>

namespace kordon::tool {

struct Command;

// One option of a command with what it does.
struct OptionHelp {
    std::string option;  // "--ini INI"
    std::string text;
};

// The options of a command described for "kordon-tool COMMAND --help"; empty
// for a command without options of its own.
const std::vector<OptionHelp>& optionHelp(const std::string& command);

// Every "--name" a command accepts: those of its usage line and of its help.
std::vector<std::string> knownOptions(const Command& command);

}  // namespace kordon::tool

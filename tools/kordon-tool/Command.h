#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace kordon::tool {

// Exit codes of kordon-tool: 0 done, 1 a usage error, 2 the input was refused
// (the reason goes to stderr).
inline constexpr int kExitOk = 0;
inline constexpr int kExitUsage = 1;
inline constexpr int kExitRefused = 2;

struct Command {
    std::string name;   // first word on the command line, e.g. "kind"
    std::string usage;  // one line: "kind FILE"
    std::function<int(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)>
        run;
};

// Each command_*.cpp registers its commands at start-up with a static
// CommandRegistration, so adding a command never touches another file.
std::vector<Command>& commandRegistry();

struct CommandRegistration {
    explicit CommandRegistration(Command command) {
        commandRegistry().push_back(std::move(command));
    }
};

// Options of the form "--name value" taken out of `args`; nullopt-like empty
// string when absent. Flags ("--name" alone) are found with takeFlag.
std::string takeOption(std::vector<std::string>& args, const std::string& name);
bool takeFlag(std::vector<std::string>& args, const std::string& name);

}  // namespace kordon::tool

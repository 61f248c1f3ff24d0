#pragma once
// What kordon-tool says about itself, all written from the command table:
// the help, one command's help, the option list for scripts and the manual
// page (packaging/kordon-tool.1 is this program's --manual-page output).

#include <iosfwd>
#include <vector>

#include "Command.h"

namespace kordon::tool {

// The options of kordon-tool itself, given instead of a command.
inline constexpr const char* kHelpOption = "--help";
inline constexpr const char* kManualPageOption = "--manual-page";
inline constexpr const char* kListOptionsOption = "--list-options";
const std::vector<Option>& toolOptions();

// The usage line of every command, for a command line that named none.
void printOverview(std::ostream& out);
// Every command with its options, the password's sources, the exit codes,
// the environment and the files.
void printHelp(std::ostream& out);
// These commands with their options (one command, or a group such as "epd").
void printCommandHelp(std::ostream& out, const std::vector<const Command*>& commands);
// Every command and every name the parser accepts, one a line,
// tab-separated: the command (empty for kordon-tool's own options), the name
// (empty on the command's own line), the value's placeholder (empty for a
// flag), "repeats" when it may be given more than once, and the name it is
// an alias of (empty for the option's own name).
void printOptionList(std::ostream& out);
// The manual page in man(7) troff.
void printManualPage(std::ostream& out);

}  // namespace kordon::tool

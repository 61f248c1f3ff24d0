#pragma once
// The commands of kordon-tool and their options: one table, filled at
// start-up by the command_*.cpp files. The parser accepts exactly what the
// table declares, and the help, the option list and the manual page are all
// written from it, so what is documented is what is accepted.

#include <functional>
#include <iosfwd>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kordon::tool {

// Exit codes of kordon-tool: 0 done, 1 a usage error (an unknown command or
// option, a missing argument or option value, a value the option does not
// take), 2 a failure: the input was refused or the operation failed (the
// reason goes to stderr).
inline constexpr int kExitOk = 0;
inline constexpr int kExitUsage = 1;
inline constexpr int kExitRefused = 2;

// One option of a command as the command line gives it.
struct Option {
    std::string name{};                  // "--provider-root"
    std::string value{};                 // the value's placeholder, "ROOT"; empty for a flag
    std::string text{};                  // what it does, the values it takes and its default
    std::vector<std::string> aliases{};  // other names accepted for it ("--schema-dir")
    bool repeats = false;                // may be given more than once

    bool isFlag() const { return value.empty(); }
};

class Arguments;

struct Command {
    // The words that start the command line: "sign", or "epd build" for a
    // command of a group that shares its first word.
    std::string name{};
    // Its forms, without "kordon-tool ": "hash FILE".
    std::vector<std::string> usage{};
    std::string description{};  // what it does, one line
    std::vector<Option> options{};
    std::function<int(const Arguments& args, std::ostream& out, std::ostream& err)> run{};

    // The option with this name or alias; nullptr when it has none.
    const Option* option(std::string_view nameOrAlias) const;
};

// Every command, in the order they were registered.
std::vector<Command>& commandRegistry();

// Each command_*.cpp registers its commands at start-up with a static
// CommandRegistration, so adding a command never touches another file. A
// table that cannot be parsed unambiguously (a name declared twice, a name
// that is not "--word", an option named "--help") is refused at start-up
// with std::logic_error.
struct CommandRegistration {
    explicit CommandRegistration(Command command);
};

// The command a command line starts with: the registered name of most words
// that `words` begin with; nullptr when none does.
const Command* findCommand(const std::vector<std::string>& words);

// The commands of a group: those whose name's first word is `first`
// ("epd" gives "epd build", "epd list", "epd extract"), sorted by name.
std::vector<const Command*> commandsStartingWith(std::string_view first);

// Every command sorted by name.
std::vector<const Command*> sortedCommands();

// A command line the table does not allow: the message names what is wrong.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The arguments of one command parsed against its declared options. Every
// argument "--name" is an option and must be declared (or be "--help");
// one that takes a value takes the next argument, which must be there and
// not be another option; one not declared repeatable may be given once.
// Everything else, and everything after a lone "--", is an operand.
class Arguments {
public:
    // Throws UsageError for what the table does not allow.
    Arguments(const Command& command, const std::vector<std::string>& args);

    const Command& command() const { return *command_; }
    const std::vector<std::string>& operands() const { return operands_; }
    bool helpAsked() const { return help_; }

    // The value of an option that takes one; empty when it was not given.
    std::string value(std::string_view name) const;
    // Every value of a repeatable option, in the order given.
    std::vector<std::string> values(std::string_view name) const;
    // Whether a flag was given.
    bool flag(std::string_view name) const;

    // Says what is wrong and the command's usage on `err`; returns kExitUsage.
    int usageError(std::ostream& err, std::string_view problem) const;

private:
    // The declared option of that name; std::logic_error for a name the
    // command did not declare, or one read as what it is not (a flag as a
    // value, a repeatable option as a single value): the command's code and
    // its table disagree, which no command line can cause.
    const Option& declared(std::string_view name, bool flag, bool repeats) const;

    const Command* command_;
    std::vector<std::string> operands_;
    std::map<std::string, std::vector<std::string>, std::less<>> given_;  // by declared name
    bool help_ = false;
};

}  // namespace kordon::tool

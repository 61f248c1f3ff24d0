/*
 * Keeps the table of commands and parses a command line against it. Static CommandRegistration
 * objects check each command and append it to the registry; later findCommand picks the command
 * from the leading words, and an Arguments object sorts the rest into operands, option values and
 * the help request. Bad input from the user raises UsageError, while a faulty table, or code that
 * reads an option differently from its declaration, raises std::logic_error. Lookups return
 * pointers into the registry's vector, so they hold only while no further command is registered.
 */
#include "Command.h"

#include <algorithm>
#include <ostream>
#include <sstream>

namespace kordon::tool {

namespace {

// Splits at any run of blanks, so extra spaces in a name add no empty words.
std::vector<std::string> wordsOf(const std::string& name) {
    std::vector<std::string> words;
    std::istringstream in(name);
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

std::string firstWord(const std::string& name) {
    // Without a blank, find gives npos and substr returns the whole name.
    return name.substr(0, name.find(' '));
}

// A lone "--" is excluded by the length check, as it ends the options and names none.
bool looksLikeOption(std::string_view argument) {
    return argument.size() > 2 && argument.starts_with("--");
}

// A blank or "=" is refused inside a name because the parser compares whole arguments: "--out=x"
// would be looked up as it stands and not split.
void checkName(const Command& command, const std::string& name) {
    if (!looksLikeOption(name) || name.find_first_of(" =") != std::string::npos)
        throw std::logic_error("kordon-tool " + command.name + ": the option name \"" + name +
                               "\" is not --word");
    if (name == "--help")
        throw std::logic_error("kordon-tool " + command.name +
                               ": --help is every command's own and cannot be declared");
}

// A table the parser can follow without guessing: names of the form
// "--word", each naming one option of the command.
void checkTable(const Command& command) {
    if (wordsOf(command.name).empty() || command.usage.empty() || command.description.empty() ||
        !command.run)
        throw std::logic_error("kordon-tool " + command.name +
                               ": a command needs a name, a usage line, a description and its "
                               "code");
    // Names and aliases go into one list, so an alias that clashes with another option's name is
    // caught as well. Sorting puts equal names side by side, which is what adjacent_find needs.
    std::vector<std::string> names;
    for (const Option& option : command.options) {
        if (option.text.empty())
            throw std::logic_error("kordon-tool " + command.name + ": " + option.name +
                                   " has no text");
        names.push_back(option.name);
        names.insert(names.end(), option.aliases.begin(), option.aliases.end());
    }
    for (const std::string& name : names)
        checkName(command, name);
    std::sort(names.begin(), names.end());
    const auto twice = std::adjacent_find(names.begin(), names.end());
    if (twice != names.end())
        throw std::logic_error("kordon-tool " + command.name + ": " + *twice +
                               " is declared twice");
    // The new command is not in the registry yet, so it cannot match itself here.
    for (const Command& other : commandRegistry())
        if (other.name == command.name)
            throw std::logic_error("kordon-tool " + command.name + " is registered twice");
}

}  // namespace

const Option* Command::option(std::string_view nameOrAlias) const {
    for (const Option& candidate : options) {
        if (candidate.name == nameOrAlias ||
            std::find(candidate.aliases.begin(), candidate.aliases.end(), nameOrAlias) !=
                candidate.aliases.end())
            return &candidate;
    }
    return nullptr;
}

// The vector is created on the first call, so static registrations in different source files can
// use it in whatever order they are initialized.
std::vector<Command>& commandRegistry() {
    static std::vector<Command> commands;
    return commands;
}

CommandRegistration::CommandRegistration(Command command) {
    // The check comes first, so a refused command never enters the registry.
    checkTable(command);
    commandRegistry().push_back(std::move(command));
}

const Command* findCommand(const std::vector<std::string>& words) {
    const Command* found = nullptr;
    std::size_t foundWords = 0;
    for (const Command& command : commandRegistry()) {
        const std::vector<std::string> name = wordsOf(command.name);
        // Only a strictly longer match replaces the one found. With "epd" and "epd build"
        // registered, the words "epd build x" give "epd build", whichever was registered first.
        // foundWords starts at 0, so a name without words could not match.
        if (name.size() > foundWords && name.size() <= words.size() &&
            std::equal(name.begin(), name.end(), words.begin())) {
            found = &command;
            foundWords = name.size();
        }
    }
    return found;
}

// The group keeps the order of sortedCommands. A command named by the single word `first` belongs
// to it too.
std::vector<const Command*> commandsStartingWith(std::string_view first) {
    std::vector<const Command*> group;
    for (const Command* command : sortedCommands())
        if (firstWord(command->name) == first)
            group.push_back(command);
    return group;
}

std::vector<const Command*> sortedCommands() {
    std::vector<const Command*> commands;
    for (const Command& command : commandRegistry())
        commands.push_back(&command);
    std::sort(commands.begin(), commands.end(),
              [](const Command* a, const Command* b) { return a->name < b->name; });
    return commands;
}

// Keeps a pointer to `command`, which must outlive this object. For an option with a value, "--out
// a b" stores "a" under the declared name, and "b" becomes an operand.
Arguments::Arguments(const Command& command, const std::vector<std::string>& args)
    : command_(&command) {
    bool onlyOperands = false;
    for (std::size_t at = 0; at < args.size(); ++at) {
        const std::string& argument = args[at];
        // An argument with a single dash, such as "-" or "-x", is an operand too.
        if (onlyOperands || !argument.starts_with("--")) {
            operands_.push_back(argument);
            continue;
        }
        if (argument == "--") {
            onlyOperands = true;
            continue;
        }
        if (argument == "--help") {
            help_ = true;
            continue;
        }
        const Option* option = command.option(argument);
        if (option == nullptr)
            throw UsageError("unknown option " + argument);
        // Values are filed under the declared name even when an alias was typed, so giving an
        // option once by name and once by alias counts as twice.
        std::vector<std::string>& values = given_[option->name];
        if (!values.empty() && !option->repeats)
            throw UsageError("option " + option->name + " given more than once");
        if (option->isFlag()) {
            // The empty string records that the flag was given; the check for a repeated option
            // and flag() both depend on the entry.
            values.emplace_back();
            continue;
        }
        // A following "--" argument is never taken as the value, so a forgotten value is reported
        // instead of swallowing the next option.
        if (at + 1 == args.size() || args[at + 1].starts_with("--"))
            throw UsageError("option " + argument + " needs a value " + option->value);
        values.push_back(args[++at]);
    }
}

// An alias is refused here although option() finds it, because given_ is keyed by the declared
// name. `repeats` is not compared for flags, so flag() also works on a repeatable one.
const Option& Arguments::declared(std::string_view name, bool flag, bool repeats) const {
    const Option* option = command_->option(name);
    if (option == nullptr || option->name != name)
        throw std::logic_error("kordon-tool " + command_->name + " reads the option " +
                               std::string(name) + ", which its table does not declare");
    if (option->isFlag() != flag || (!flag && option->repeats != repeats))
        throw std::logic_error("kordon-tool " + command_->name + " reads the option " +
                               std::string(name) + " as another kind than its table declares");
    return *option;
}

std::string Arguments::value(std::string_view name) const {
    const Option& option = declared(name, false, false);
    const auto found = given_.find(option.name);
    // front() is valid because the constructor puts at least one value into each entry it leaves
    // in given_.
    return found == given_.end() ? std::string() : found->second.front();
}

std::vector<std::string> Arguments::values(std::string_view name) const {
    const Option& option = declared(name, false, true);
    const auto found = given_.find(option.name);
    return found == given_.end() ? std::vector<std::string>() : found->second;
}

bool Arguments::flag(std::string_view name) const {
    const Option& option = declared(name, true, false);
    return given_.contains(option.name);
}

// Later usage lines are indented by the seven characters of "usage: ", so the forms line up.
int Arguments::usageError(std::ostream& err, std::string_view problem) const {
    err << "kordon-tool " << command_->name << ": " << problem << "\n";
    for (std::size_t i = 0; i < command_->usage.size(); ++i)
        err << (i == 0 ? "usage: " : "       ") << "kordon-tool " << command_->usage[i] << "\n";
    return kExitUsage;
}

}  // namespace kordon::tool

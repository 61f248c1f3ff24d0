// kordon-tool: the program's core operations on the command line, for
// automation and support. Commands live in command_*.cpp files; the
// command table (Command.h) decides what each accepts.
#include <algorithm>
#include <iostream>
#include <optional>

#include "Command.h"
#include "ToolManual.h"
#include "base/ConsolePrompts.h"
#include "signature/SignedMessage.h"

namespace {

using kordon::tool::Command;

bool isToolOption(const std::string& word, const std::string& name) {
    for (const auto& option : kordon::tool::toolOptions()) {
        if (option.name == name)
            return word == name || std::find(option.aliases.begin(), option.aliases.end(), word) !=
                                       option.aliases.end();
    }
    return false;
}

// kordon-tool's own options, given instead of a command; nullopt for a
// word that is not one of them.
std::optional<int> runToolOption(const std::string& word) {
    if (isToolOption(word, kordon::tool::kHelpOption)) {
        kordon::tool::printHelp(std::cout);
        return kordon::tool::kExitOk;
    }
    if (isToolOption(word, kordon::tool::kManualPageOption)) {
        kordon::tool::printManualPage(std::cout);
        return kordon::tool::kExitOk;
    }
    if (isToolOption(word, kordon::tool::kListOptionsOption)) {
        kordon::tool::printOptionList(std::cout);
        return kordon::tool::kExitOk;
    }
    return std::nullopt;
}

int usageError(const std::string& problem) {
    std::cerr << "kordon-tool: " << problem << "\n";
    kordon::tool::printOverview(std::cerr);
    return kordon::tool::kExitUsage;
}

// A group's first word alone ("epd"): its commands' help, or what it lacks.
int runGroup(const std::string& first, const std::vector<std::string>& words) {
    const std::vector<const Command*> group = kordon::tool::commandsStartingWith(first);
    if (std::find(words.begin(), words.end(), "--help") != words.end()) {
        kordon::tool::printCommandHelp(std::cout, group);
        return kordon::tool::kExitOk;
    }
    std::string problem = "what to do?";
    if (words.size() > 1)
        problem = (words[1].starts_with("-") ? "unknown option " : "unknown command ") + words[1];
    std::cerr << "kordon-tool " << first << ": " << problem << "\nusage:";
    for (const Command* command : group)
        for (const std::string& usage : command->usage)
            std::cerr << "\n  kordon-tool " << usage;
    std::cerr << "\n";
    return kordon::tool::kExitUsage;
}

int runCommand(const Command& command, const std::vector<std::string>& args) {
    try {
        const kordon::tool::Arguments arguments(command, args);
        if (arguments.helpAsked()) {
            kordon::tool::printCommandHelp(std::cout, {&command});
            return kordon::tool::kExitOk;
        }
        return command.run(arguments, std::cout, std::cerr);
    } catch (const kordon::tool::UsageError& error) {
        std::cerr << "kordon-tool " << command.name << ": " << error.what() << "\n(kordon-tool "
                  << command.name << " --help lists its options)\n";
        return kordon::tool::kExitUsage;
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
        return kordon::tool::kExitRefused;
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    const std::vector<std::string> words(argv + 1, argv + argc);
    if (words.empty())
        return usageError("no command");
    if (std::optional<int> done = runToolOption(words.front()))
        return *done;
    // A customs file that is a Base64 signed message opens as its content;
    // what goes wrong with it is said on stderr.
    static kordon::ConsolePrompts messagePrompts(std::cerr);
    kordon::signature::installSignedMessageOpener(messagePrompts);
    const Command* command = kordon::tool::findCommand(words);
    if (command != nullptr) {
        const auto nameWords = static_cast<std::ptrdiff_t>(
            std::count(command->name.begin(), command->name.end(), ' ') + 1);
        return runCommand(*command,
                          std::vector<std::string>(words.begin() + nameWords, words.end()));
    }
    if (!kordon::tool::commandsStartingWith(words.front()).empty())
        return runGroup(words.front(), words);
    if (words.front().starts_with("-"))
        return usageError("unknown option " + words.front());
    return usageError("unknown command " + words.front());
}

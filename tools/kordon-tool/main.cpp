// kordon-tool: the program's core operations on the command line, for
// automation and support. Commands live in command_*.cpp files.
#include <algorithm>
#include <iostream>

#include "Command.h"
#include "CommandHelp.h"
#include "base/ConsolePrompts.h"
#include "signature/SignedMessage.h"

namespace kordon::tool {

std::vector<Command>& commandRegistry() {
    static std::vector<Command> commands;
    return commands;
}

std::string takeOption(std::vector<std::string>& args, const std::string& name) {
    auto it = std::find(args.begin(), args.end(), name);
    if (it == args.end() || it + 1 == args.end())
        return {};
    std::string value = *(it + 1);
    args.erase(it, it + 2);
    return value;
}

bool takeFlag(std::vector<std::string>& args, const std::string& name) {
    auto it = std::find(args.begin(), args.end(), name);
    if (it == args.end())
        return false;
    args.erase(it);
    return true;
}

}  // namespace kordon::tool

namespace {

using kordon::tool::Command;

void printCommand(std::ostream& out, const Command& command) {
    out << "  " << command.usage << "\n";
    for (const auto& help : kordon::tool::optionHelp(command.name))
        out << "      " << help.option << "  " << help.text << "\n";
}

// Every command with its options, sorted by name.
void printAll(std::ostream& out) {
    out << "usage: kordon-tool COMMAND [ARGS]   (kordon-tool COMMAND --help for one command)\n"
           "commands:\n";
    auto commands = kordon::tool::commandRegistry();
    std::sort(commands.begin(), commands.end(),
              [](const auto& a, const auto& b) { return a.name < b.name; });
    for (const auto& command : commands)
        printCommand(out, command);
}

int printUsage(std::ostream& out) {
    printAll(out);
    return kordon::tool::kExitUsage;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 2)
        return printUsage(std::cerr);
    // A customs file that is a Base64 signed message opens as its content;
    // what goes wrong with it is said on stderr.
    static kordon::ConsolePrompts messagePrompts(std::cerr);
    kordon::signature::installSignedMessageOpener(messagePrompts);
    std::string name = argv[1];
    if (name == "--help" || name == "-h" || name == "help") {
        printAll(std::cout);
        return kordon::tool::kExitOk;
    }
    std::vector<std::string> args(argv + 2, argv + argc);
    for (const auto& command : kordon::tool::commandRegistry()) {
        if (command.name != name)
            continue;
        if (std::find(args.begin(), args.end(), "--help") != args.end()) {
            std::cout << "usage:\n";
            printCommand(std::cout, command);
            return kordon::tool::kExitOk;
        }
        const std::vector<std::string> known = kordon::tool::knownOptions(command);
        for (const auto& arg : args) {
            if (arg.size() > 2 && arg.starts_with("--") &&
                std::find(known.begin(), known.end(), arg) == known.end()) {
                std::cerr << "kordon-tool " << name << ": unknown option " << arg << "\n";
                return kordon::tool::kExitRefused;
            }
        }
        try {
            return command.run(args, std::cout, std::cerr);
        } catch (const std::exception& error) {
            std::cerr << error.what() << "\n";
            return kordon::tool::kExitRefused;
        }
    }
    std::cerr << "unknown command: " << name << "\n";
    return printUsage(std::cerr);
}

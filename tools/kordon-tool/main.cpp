// kordon-tool: the program's core operations on the command line, for
// automation and support. Commands live in command_*.cpp files.
#include <algorithm>
#include <iostream>

#include "Command.h"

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

int printUsage(std::ostream& out) {
    out << "usage: kordon-tool COMMAND [ARGS]\ncommands:\n";
    auto commands = kordon::tool::commandRegistry();
    std::sort(commands.begin(), commands.end(),
              [](const auto& a, const auto& b) { return a.name < b.name; });
    for (const auto& command : commands)
        out << "  " << command.usage << "\n";
    return kordon::tool::kExitUsage;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 2)
        return printUsage(std::cerr);
    std::string name = argv[1];
    std::vector<std::string> args(argv + 2, argv + argc);
    for (const auto& command : kordon::tool::commandRegistry()) {
        if (command.name != name)
            continue;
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

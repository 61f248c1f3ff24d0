#include "support/ProgramRun.h"

#include <sys/wait.h>

#include <cstdlib>

namespace kordon::testing {
namespace {

// Single quotes keep every character literal in the shell.
std::string quoted(const std::string& text) {
    std::string result = "'";
    for (char c : text) {
        if (c == '\'') {
            result += "'\\''";
        } else {
            result += c;
        }
    }
    return result + "'";
}

}  // namespace

ProgramRun runProgram(const std::string& executable, const std::vector<std::string>& args,
                      const TemporaryFolder& folder) {
    std::string command = quoted(executable);
    for (const auto& arg : args)
        command += " " + quoted(arg);
    command += " >" + quoted(folder.file("stdout").string()) + " 2>" +
               quoted(folder.file("stderr").string());
    const int status = std::system(command.c_str());
    ProgramRun run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = folder.read("stdout");
    run.err = folder.read("stderr");
    return run;
}

}  // namespace kordon::testing

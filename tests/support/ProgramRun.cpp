/*
 * Runs a program through the shell and waits for it, passing its streams through files in the
 * caller's folder. The file names are fixed, so runs that overlap need separate folders.
 */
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
            // A quote cannot be escaped inside single quotes, so the string is closed, an escaped
            // quote added and the string reopened: it's becomes 'it'\''s'.
            result += "'\\''";
        } else {
            result += c;
        }
    }
    return result + "'";
}

// Runs the shell command line `command` with its output going to files in `folder`.
ProgramRun runCommandLine(std::string command, const TemporaryFolder& folder) {
    command += " >" + quoted(folder.file("stdout").string()) + " 2>" +
               quoted(folder.file("stderr").string());
    const int status = std::system(command.c_str());
    ProgramRun run;
    // The wait status must be decoded before it is an exit code. -1 stands for a shell that did
    // not exit normally; a program the shell cannot find gives 127.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = folder.read("stdout");
    run.err = folder.read("stderr");
    return run;
}

std::string commandLine(const std::string& executable, const std::vector<std::string>& args) {
    std::string command = quoted(executable);
    for (const auto& arg : args)
        command += " " + quoted(arg);
    return command;
}

}  // namespace

ProgramRun runProgram(const std::string& executable, const std::vector<std::string>& args,
                      const TemporaryFolder& folder) {
    return runCommandLine(commandLine(executable, args), folder);
}

ProgramRun runProgram(const std::string& executable, const std::vector<std::string>& args,
                      const TemporaryFolder& folder, const std::string& input) {
    const auto in = folder.write("stdin", input);
    return runCommandLine(commandLine(executable, args) + " <" + quoted(in.string()), folder);
}

}  // namespace kordon::testing

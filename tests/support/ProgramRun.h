#pragma once

#include <string>
#include <vector>

#include "support/TemporaryFolder.h"

namespace kordon::testing {

// What a finished program left: its exit code and both output streams.
struct ProgramRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs `executable` with `args` (each passed as one argument, never
// interpreted by the shell) and collects its output through files in `folder`.
ProgramRun runProgram(const std::string& executable, const std::vector<std::string>& args,
                      const TemporaryFolder& folder);

// The same with `input` as the program's standard input: a file, as a
// script's pipe is, not a terminal.
ProgramRun runProgram(const std::string& executable, const std::vector<std::string>& args,
                      const TemporaryFolder& folder, const std::string& input);

}  // namespace kordon::testing

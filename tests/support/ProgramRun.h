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

}  // namespace kordon::testing

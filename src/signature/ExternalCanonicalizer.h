#pragma once

#include <filesystem>

#include "base/InstallDir.h"
#include "base/Prompts.h"

namespace kordon {

// The outside canonicalizer in the program's own folder: "CanonXmlWF2.exe"
// on Windows, "CanonXmlWF2" elsewhere.
std::filesystem::path externalCanonicalizerPath(const InstallDir& installDir);

// Starts `program` with the input and output file names as its two
// arguments and waits until it ends. Returns true when the output file was
// written. A missing program, a start failure or a run that ends with an
// error or without output is shown as an error through `prompts` and
// returns false; an output file left from an earlier run is removed first,
// so a failed run never leaves old bytes to be digested.
bool runExternalCanonicalizer(const std::filesystem::path& program,
                              const std::filesystem::path& input,
                              const std::filesystem::path& output, Prompts& prompts);

}  // namespace kordon

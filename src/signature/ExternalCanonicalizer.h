#pragma once

#include <filesystem>
#include <string>

#include "base/InstallDir.h"
#include "base/Prompts.h"

namespace kordon::signature {

// The outside canonicalizer in the program's own folder: "CanonXmlWF2.exe"
// on Windows, "CanonXmlWF2" elsewhere.
std::filesystem::path externalCanonicalizerPath(const InstallDir& installDir);

// Starts `program` with the input and output file names as its two
// arguments and waits until it ends. Returns "" when the output file was
// written, else the error box's text: a missing program, a start failure or a
// run that ends with an error or without output. An output file left from an
// earlier run is removed first, so a failed run never leaves old bytes to be
// digested.
std::string externalCanonicalizerFailure(const std::filesystem::path& program,
                                         const std::filesystem::path& input,
                                         const std::filesystem::path& output);

// The same as a command of its own: the failure is shown as an error through
// `prompts`; true when the output file was written.
bool runExternalCanonicalizer(const std::filesystem::path& program,
                              const std::filesystem::path& input,
                              const std::filesystem::path& output, Prompts& prompts);

}  // namespace kordon::signature

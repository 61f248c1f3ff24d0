#pragma once

// Documents the benchmarks make at run time from the test samples.

#include <cstddef>
#include <filesystem>
#include <string>

namespace kordon::bench {

// The folders the build was configured with: the installation's XSD folder
// and the test data (samples in "documents").
std::filesystem::path schemaDir();
std::filesystem::path testDataDir();

// A whole file's bytes; throws std::runtime_error when it cannot be read.
std::string readAll(const std::filesystem::path& path);

// The sample goods declaration grown to at least `size` bytes by repeating
// its first goods item after the last one.
std::string largeDeclaration(std::size_t size);

}  // namespace kordon::bench

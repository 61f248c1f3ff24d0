#pragma once

// Documents the benchmarks make at run time from the shared samples.

#include <cstddef>
#include <filesystem>
#include <string>

namespace kordon::bench {

// The shared data folder: $KORDON_SHARED_DIR, else the one the build names.
std::filesystem::path sharedDir();

// A whole file's bytes; throws std::runtime_error when it cannot be read.
std::string readAll(const std::filesystem::path& path);

// The shared goods declaration grown to at least `size` bytes by repeating
// its first goods item after the last one.
std::string largeDeclaration(std::size_t size);

}  // namespace kordon::bench

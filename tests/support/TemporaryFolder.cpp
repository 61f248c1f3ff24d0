/*
 * Gives a test its own folder on disk. The constructor lets mkdtemp create it under a unique name,
 * reads and writes take names relative to it, and the destructor deletes the tree. The free
 * functions read a file or pass on paths from BuildPaths.
 */
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "support/BuildPaths.h"

namespace kordon::testing {

TemporaryFolder::TemporaryFolder() {
    // mkdtemp replaces the six X characters in place, so the pattern must be a writable string
    // that holds the real name afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "kordon-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
    // With the error_code overload a failed removal does not throw out of the destructor, which
    // would end the test program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TemporaryFolder::write(const std::string& name,
                                             std::string_view bytes) const {
    auto target = path_ / name;
    std::filesystem::create_directories(target.parent_path());
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return target;
}

std::string TemporaryFolder::read(const std::string& name) const {
    return readFileBytes(path_ / name);
}

std::string readFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    // Reading nothing just sets a fail bit on the string stream, so an empty or missing file gives
    // an empty string.
    bytes << in.rdbuf();
    return bytes.str();
}

std::filesystem::path schemaDir() {
    return buildSchemaDir();
}

std::filesystem::path testDataDir() {
    return buildTestDataDir();
}

std::filesystem::path sourceDir() {
    return buildSourceDir();
}

}  // namespace kordon::testing

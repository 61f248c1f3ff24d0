#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/InstallDir.h"

namespace kordon::testing {

// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path file(const std::string& name) const { return path_ / name; }

    // Writes bytes to a file in the folder (creating sub-folders) and returns its path.
    std::filesystem::path write(const std::string& name, std::string_view bytes) const;
    std::string read(const std::string& name) const;

private:
    std::filesystem::path path_;
};

// An installation folder for tests: a temporary folder that pretends to hold
// the executable `executableName`.
class TemporaryInstallDir {
public:
    explicit TemporaryInstallDir(const std::string& executableName = "Kordon")
        : dir_(folder_.path() / executableName) {}

    const InstallDir& installDir() const { return dir_; }
    const TemporaryFolder& folder() const { return folder_; }

private:
    TemporaryFolder folder_;
    InstallDir dir_;
};

// Reads a whole file as bytes; empty when it does not exist.
std::string readFileBytes(const std::filesystem::path& path);

// The XSD folder the installation ships (the repository's data/xsd/XSD unless
// the build was configured with another data folder).
std::filesystem::path schemaDir();

// The test data: "documents" with the sample documents and their INDEX.tsv,
// "stb" with the belt and bign vectors (the repository's tests/data).
std::filesystem::path testDataDir();

// The source tree the tests were built from (its data/ and tests/ folders).
std::filesystem::path sourceDir();

}  // namespace kordon::testing

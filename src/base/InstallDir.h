#pragma once

#include <filesystem>
#include <string>

namespace kordon {

// The installation folder: one self-contained folder holding the executable,
// "Shlagbaum.ini", the reference lists, the sound and "temp". Everything the
// program reads or writes beside itself is found from here.
class InstallDir {
public:
    // `executable` is the full path of the running program.
    explicit InstallDir(std::filesystem::path executable);

    // The folder of the running executable, as found through /proc/self/exe.
    static InstallDir ofRunningProgram();

    const std::filesystem::path& executablePath() const { return executable_; }
    std::filesystem::path folder() const { return executable_.parent_path(); }
    std::string executableName() const { return executable_.filename().string(); }

    // A file beside the executable.
    std::filesystem::path file(const std::string& name) const { return folder() / name; }

    std::filesystem::path settingsFile() const { return file("Shlagbaum.ini"); }
    std::filesystem::path tempFolder() const { return file("temp"); }

    // The suite's root: the executable's folder, or its parent when that
    // folder is the suite's "EXE" folder (named exactly "EXE", in any case).
    std::filesystem::path suiteRoot() const;

    // True when the executable's upper-cased file name contains "KORDON": the
    // product itself, not another program of the suite sharing this code.
    bool isKordonExecutable() const;

private:
    std::filesystem::path executable_;
};

}  // namespace kordon

#include "base/InstallDir.h"

#include "base/TextCase.h"

namespace kordon {

InstallDir::InstallDir(std::filesystem::path executable) : executable_(std::move(executable)) {}

InstallDir InstallDir::ofRunningProgram() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        path = std::filesystem::current_path() / "kordon";
    }
    return InstallDir(path);
}

std::filesystem::path InstallDir::suiteRoot() const {
    // Only a last folder named exactly "EXE" (in any case) is the suite's
    // folder of programs, and then the root is its parent; a path that merely
    // contains those letters ("/home/alexey/...", "/opt/exec") is no such
    // folder and is its own root.
    std::filesystem::path folderPath = folder();
    if (toUpperText(folderPath.filename().string()) == "EXE" && folderPath.has_parent_path())
        return folderPath.parent_path();
    return folderPath;
}

bool InstallDir::isKordonExecutable() const {
    return toUpperText(executableName()).find("KORDON") != std::string::npos;
}

}  // namespace kordon

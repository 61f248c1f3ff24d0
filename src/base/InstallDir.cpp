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
    std::string folderText = folder().string();
    if (toUpperText(folderText).find("EXE") != std::string::npos && folderText.size() >= 4) {
        return std::filesystem::path(folderText.substr(0, folderText.size() - 4));
    }
    return folder();
}

bool InstallDir::isKordonExecutable() const {
    return toUpperText(executableName()).find("KORDON") != std::string::npos;
}

}  // namespace kordon

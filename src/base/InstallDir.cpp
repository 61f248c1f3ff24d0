#include "base/InstallDir.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "base/AtomicFile.h"
#include "base/OwnerFiles.h"
#include "base/TextCase.h"

namespace kordon {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSettingsFileName = "Shlagbaum.ini";
constexpr const char* kProductFolder = "kordon";

// A variable that names an absolute folder; anything else counts as unset,
// as the XDG base directories ask.
std::optional<fs::path> absoluteFolder(const EnvironmentLookup& lookup, const char* name) {
    const char* value = lookup(name);
    if (value == nullptr || *value != '/')
        return std::nullopt;
    return fs::path(value);
}

fs::path homeFolder(const EnvironmentLookup& lookup) {
    if (auto home = absoluteFolder(lookup, "HOME"))
        return *home;
    // No usable HOME: the account's own home folder.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] == '/')
        return fs::path(found->pw_dir);
    return fs::temp_directory_path();
}

// XDG_DOCUMENTS_DIR of "user-dirs.dirs": a quoted "$HOME/..." or absolute path.
std::optional<fs::path> documentsOfUserDirs(const fs::path& file, const fs::path& home) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        const std::string key = "XDG_DOCUMENTS_DIR=";
        std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, key.size(), key) != 0)
            continue;
        std::string value = line.substr(start + key.size());
        while (!value.empty() && (value.back() == '\r' || value.back() == ' '))
            value.pop_back();
        if (value.size() < 2 || value.front() != '"' || value.back() != '"')
            return std::nullopt;
        value = value.substr(1, value.size() - 2);
        if (value == "$HOME" || value == "$HOME/")
            return std::nullopt;  // the home folder itself: no documents folder of its own
        if (value.rfind("$HOME/", 0) == 0)
            return home / value.substr(6);
        if (!value.empty() && value.front() == '/')
            return fs::path(value);
        return std::nullopt;
    }
    return std::nullopt;
}

bool writableFolder(const fs::path& folder) {
    return ::access(folder.c_str(), W_OK | X_OK) == 0;
}

}  // namespace

const char* processEnvironment(const char* name) {
    return std::getenv(name);
}

UserFolders userFoldersOf(const EnvironmentLookup& lookup) {
    const fs::path home = homeFolder(lookup);
    const fs::path configBase =
        absoluteFolder(lookup, "XDG_CONFIG_HOME").value_or(home / ".config");
    const fs::path stateBase =
        absoluteFolder(lookup, "XDG_STATE_HOME").value_or(home / ".local" / "state");
    const fs::path documents =
        documentsOfUserDirs(configBase / "user-dirs.dirs", home).value_or(home / "Documents");
    return UserFolders{.config = configBase / kProductFolder,
                       .state = stateBase / kProductFolder,
                       .documents = documents};
}

InstallDir::InstallDir(fs::path executable) : executable_(std::move(executable)) {}

InstallDir::InstallDir(fs::path executable, UserFolders userFolders)
    : executable_(std::move(executable)), userFolders_(std::move(userFolders)) {}

InstallDir InstallDir::forExecutable(fs::path executable, const EnvironmentLookup& lookup) {
    if (writableFolder(executable.parent_path()))
        return InstallDir(std::move(executable));
    return InstallDir(std::move(executable), userFoldersOf(lookup));
}

InstallDir InstallDir::ofRunningProgram() {
    std::error_code error;
    auto path = fs::read_symlink("/proc/self/exe", error);
    if (error) {
        path = fs::current_path() / "kordon";
    }
    InstallDir dir = forExecutable(path);
    // A folder that cannot be made shows up as the first file that cannot
    // be written there, with that file's own message.
    (void)dir.prepareUserFolders();
    return dir;
}

fs::path InstallDir::settingsFile() const {
    return userFolders_ ? userFolders_->config / kSettingsFileName : file(kSettingsFileName);
}

fs::path InstallDir::stateFolder() const {
    return userFolders_ ? userFolders_->state : folder();
}

fs::path InstallDir::exportFolder(std::string_view besideName) const {
    if (userFolders_)
        return userFolders_->documents;
    return besideName.empty() ? folder() : folder() / fs::path(besideName);
}

std::optional<std::string> InstallDir::prepareUserFolders() const {
    if (!userFolders_)
        return std::nullopt;
    // The user's folders hold credentials and the exchange's records: their
    // owner's alone, as are the folders above them that are made here.
    for (const fs::path& made : {userFolders_->config, userFolders_->state}) {
        if (std::optional<std::string> failure = makeOwnerFolders(made))
            return failure;
        restrictFolderToOwner(made);
    }
    // The settings an administrator left beside the program start the
    // user's own; the user's file, once there, is never replaced.
    std::error_code error;
    const fs::path shipped = file(kSettingsFileName);
    if (!fs::exists(settingsFile(), error) && fs::is_regular_file(shipped, error)) {
        std::ifstream in(shipped, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        if (in.good() || in.eof()) {
            try {
                writeFileAtomically(settingsFile(), bytes.str(), FileAccess::OwnerOnly);
            } catch (const FileWriteError& failure) {
                return failure.what();
            }
        }
    }
    return std::nullopt;
}

fs::path InstallDir::suiteRoot() const {
    // Only a last folder named exactly "EXE" (in any case) is the suite's
    // folder of programs, and then the root is its parent; a path that merely
    // contains those letters ("/home/alexey/...", "/opt/exec") is no such
    // folder and is its own root.
    fs::path folderPath = folder();
    if (toUpperText(folderPath.filename().string()) == "EXE" && folderPath.has_parent_path())
        return folderPath.parent_path();
    return folderPath;
}

bool InstallDir::isKordonExecutable() const {
    return toUpperText(executableName()).find("KORDON") != std::string::npos;
}

}  // namespace kordon

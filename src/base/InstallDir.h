#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kordon {

// The user's own folders, where an installation the user cannot write to
// (a package under /opt) keeps the files the program writes.
struct UserFolders {
    std::filesystem::path config;  // "Shlagbaum.ini": $XDG_CONFIG_HOME/kordon
    std::filesystem::path state;   // "temp", logs, "Ans1Txt.txt", "Norim": $XDG_STATE_HOME/kordon
    std::filesystem::path documents;  // exports: the user's documents folder
};

// Looks up an environment variable: its value, or nullptr when it is unset.
using EnvironmentLookup = std::function<const char*(const char*)>;

// The process's own environment.
const char* processEnvironment(const char* name);

// The user's folders as the XDG base directories name them: $XDG_CONFIG_HOME
// (else ~/.config) and $XDG_STATE_HOME (else ~/.local/state), each with
// "kordon" added; a relative or empty value counts as unset. The documents
// folder is XDG_DOCUMENTS_DIR of "user-dirs.dirs" in the configuration base
// ("$HOME/..." or an absolute path), else ~/Documents. The home folder is
// $HOME, else the account's home folder.
UserFolders userFoldersOf(const EnvironmentLookup& lookup);

// The installation folder: the folder holding the executable, the schemas,
// the reference lists and the sound. The files the program writes go beside
// the executable too while that folder is writable (the layout the suite's
// other programs expect, reading "Shlagbaum.ini" there); an installation the
// user cannot write to sends them to the user's folders instead. Everything
// the program reads or writes is found from here, and no caller decides
// between the two layouts itself.
class InstallDir {
public:
    // `executable` is the full path of the running program; everything is
    // beside it.
    explicit InstallDir(std::filesystem::path executable);
    // The user's files go to `userFolders`; the program's own files stay
    // beside `executable`.
    InstallDir(std::filesystem::path executable, UserFolders userFolders);

    // The layout for `executable`: beside it when its folder is writable by
    // this process, else the user's folders of `lookup`'s environment.
    static InstallDir forExecutable(std::filesystem::path executable,
                                    const EnvironmentLookup& lookup = processEnvironment);

    // The layout of the running executable, as found through /proc/self/exe,
    // with the user's folders made ready (see prepareUserFolders).
    static InstallDir ofRunningProgram();

    const std::filesystem::path& executablePath() const { return executable_; }
    std::filesystem::path folder() const { return executable_.parent_path(); }
    std::string executableName() const { return executable_.filename().string(); }

    // A file shipped beside the executable (read only: the SignedXml
    // component, the sound, the reference lists).
    std::filesystem::path file(const std::string& name) const { return folder() / name; }

    // True when the user's files go beside the executable.
    bool writesBesideExecutable() const { return !userFolders_; }
    const std::optional<UserFolders>& userFolders() const { return userFolders_; }

    // "Shlagbaum.ini": beside the executable, or in the user's configuration folder.
    std::filesystem::path settingsFile() const;
    // The folder of the program's working files ("Ans1Txt.txt", "Norim" with
    // "hist.txt", attribute certificates fetched from the replica): beside
    // the executable, or the user's state folder.
    std::filesystem::path stateFolder() const;
    // "temp" (layouts, the exchange log, the SignedXml component's log) in the
    // state folder.
    std::filesystem::path tempFolder() const { return stateFolder() / "temp"; }
    // Where exports are proposed: `besideName` beside the executable (the
    // executable's folder itself when empty), or the user's documents folder.
    std::filesystem::path exportFolder(std::string_view besideName = {}) const;

    // Makes the user's configuration and state folders (and the missing ones
    // above them) for their owner only, takes everybody else's rights from
    // the two when they had them, and, when the user has no settings file
    // yet but the installation carries one, starts the user's settings from
    // a copy of it that only its owner can read. Nothing to do beside the
    // executable. Returns the reason when a folder cannot be made.
    std::optional<std::string> prepareUserFolders() const;

    // The suite's root: the executable's folder, or its parent when that
    // folder is the suite's "EXE" folder (named exactly "EXE", in any case).
    std::filesystem::path suiteRoot() const;

    // True when the executable's upper-cased file name contains "KORDON": the
    // product itself, not another program of the suite sharing this code.
    bool isKordonExecutable() const;

private:
    std::filesystem::path executable_;
    std::optional<UserFolders> userFolders_;
};

}  // namespace kordon

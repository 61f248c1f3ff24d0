#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <string>

#include "base/IniFile.h"
#include "base/InstallDir.h"
#include "support/TemporaryFolder.h"

namespace kordon {
namespace {

namespace fs = std::filesystem;

// An environment of its own for each case, so the test's process
// environment never leaks in.
struct FakeEnvironment {
    std::map<std::string, std::string> values;
    EnvironmentLookup lookup() const {
        return [this](const char* name) -> const char* {
            auto found = values.find(name);
            return found == values.end() ? nullptr : found->second.c_str();
        };
    }
};

TEST(UserFolders, FollowTheXdgBaseDirectories) {
    testing::TemporaryFolder home;
    home.write("cfg/user-dirs.dirs",
               "# written by xdg-user-dirs-update\n"
               "XDG_DESKTOP_DIR=\"$HOME/Рабочий стол\"\n"
               "XDG_DOCUMENTS_DIR=\"$HOME/Документы\"\n");
    home.write("abs/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"/srv/docs\"\n");
    home.write("own/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/\"\n");
    const std::string h = home.path().string();
    struct Case {
        const char* what;
        std::map<std::string, std::string> environment;
        fs::path config, state, documents;
    } cases[] = {
        {"only HOME",
         {{"HOME", h}},
         home.path() / ".config/kordon",
         home.path() / ".local/state/kordon",
         home.path() / "Documents"},
        {"XDG folders set",
         {{"HOME", h}, {"XDG_CONFIG_HOME", h + "/cfg"}, {"XDG_STATE_HOME", "/var/st"}},
         home.path() / "cfg/kordon",
         "/var/st/kordon",
         home.path() / "Документы"},
        {"relative and empty XDG values count as unset",
         {{"HOME", h}, {"XDG_CONFIG_HOME", "cfg"}, {"XDG_STATE_HOME", ""}},
         home.path() / ".config/kordon",
         home.path() / ".local/state/kordon",
         home.path() / "Documents"},
        {"an absolute documents folder",
         {{"HOME", h}, {"XDG_CONFIG_HOME", h + "/abs"}},
         home.path() / "abs/kordon",
         home.path() / ".local/state/kordon",
         "/srv/docs"},
        {"documents that are the home folder itself",
         {{"HOME", h}, {"XDG_CONFIG_HOME", h + "/own"}},
         home.path() / "own/kordon",
         home.path() / ".local/state/kordon",
         home.path() / "Documents"},
    };
    for (const auto& c : cases) {
        FakeEnvironment environment{c.environment};
        const UserFolders folders = userFoldersOf(environment.lookup());
        EXPECT_EQ(folders.config, c.config) << c.what;
        EXPECT_EQ(folders.state, c.state) << c.what;
        EXPECT_EQ(folders.documents, c.documents) << c.what;
    }
}

TEST(UserFolders, WithoutHomeTheAccountsHomeFolderIsUsed) {
    FakeEnvironment environment{{{"HOME", "relative"}}};
    const UserFolders folders = userFoldersOf(environment.lookup());
    EXPECT_TRUE(folders.config.is_absolute()) << folders.config;
    EXPECT_EQ(folders.config.filename(), "kordon");
    EXPECT_EQ(folders.config.parent_path().filename(), ".config");
}

TEST(InstallDirLayout, TheUsersFilesGoBesideTheProgramOrToTheUsersFolders) {
    const InstallDir beside("/opt/Kordon/Kordon");
    EXPECT_TRUE(beside.writesBesideExecutable());
    EXPECT_EQ(beside.settingsFile(), fs::path("/opt/Kordon/Shlagbaum.ini"));
    EXPECT_EQ(beside.stateFolder(), fs::path("/opt/Kordon"));
    EXPECT_EQ(beside.tempFolder(), fs::path("/opt/Kordon/temp"));
    EXPECT_EQ(beside.exportFolder("Excel"), fs::path("/opt/Kordon/Excel"));
    EXPECT_EQ(beside.exportFolder(), fs::path("/opt/Kordon"));

    const InstallDir user(
        "/opt/kordon/Kordon",
        UserFolders{"/home/u/.config/kordon", "/home/u/.local/state/kordon", "/home/u/Документы"});
    EXPECT_FALSE(user.writesBesideExecutable());
    EXPECT_EQ(user.settingsFile(), fs::path("/home/u/.config/kordon/Shlagbaum.ini"));
    EXPECT_EQ(user.stateFolder(), fs::path("/home/u/.local/state/kordon"));
    EXPECT_EQ(user.tempFolder(), fs::path("/home/u/.local/state/kordon/temp"));
    EXPECT_EQ(user.exportFolder("Excel"), fs::path("/home/u/Документы"));
    // What the program ships is still read beside the executable.
    EXPECT_EQ(user.file("new_message_notice.wav"), fs::path("/opt/kordon/new_message_notice.wav"));
    EXPECT_EQ(user.suiteRoot(), fs::path("/opt/kordon"));
}

TEST(InstallDirLayout, AWritableFolderKeepsTheLayoutBesideTheProgram) {
    testing::TemporaryFolder home;
    testing::TemporaryFolder program;
    FakeEnvironment environment{{{"HOME", home.path().string()}}};

    const InstallDir writable =
        InstallDir::forExecutable(program.file("Kordon"), environment.lookup());
    EXPECT_TRUE(writable.writesBesideExecutable());
    EXPECT_EQ(writable.settingsFile(), program.file("Shlagbaum.ini"));

    // A folder this process cannot write into (here: one that is not there)
    // sends the user's files home.
    const InstallDir missing =
        InstallDir::forExecutable(program.path() / "gone" / "Kordon", environment.lookup());
    EXPECT_FALSE(missing.writesBesideExecutable());
    EXPECT_EQ(missing.settingsFile(), home.path() / ".config/kordon/Shlagbaum.ini");
    EXPECT_EQ(missing.tempFolder(), home.path() / ".local/state/kordon/temp");
}

TEST(InstallDirLayout, PreparingMakesTheFoldersAndStartsFromTheShippedSettings) {
    testing::TemporaryFolder home;
    testing::TemporaryFolder program;
    const UserFolders folders{home.path() / "cfg", home.path() / "state", home.path() / "docs"};
    const InstallDir user(program.file("Kordon"), folders);

    // Nothing shipped: the folders only.
    EXPECT_EQ(user.prepareUserFolders(), std::nullopt);
    EXPECT_TRUE(fs::is_directory(folders.config));
    EXPECT_TRUE(fs::is_directory(folders.state));
    EXPECT_FALSE(fs::exists(user.settingsFile()));

    // An administrator's settings beside the program start the user's own...
    program.write("Shlagbaum.ini", "[Kordon]\r\nWEB_SERVICE_URL=https://gw\r\n");
    EXPECT_EQ(user.prepareUserFolders(), std::nullopt);
    EXPECT_EQ(testing::readFileBytes(user.settingsFile()),
              "[Kordon]\r\nWEB_SERVICE_URL=https://gw\r\n");
    // ...and never replace them once the user has them.
    home.write("cfg/Shlagbaum.ini", "[Kordon]\r\nWEB_SERVICE_URL=https://mine\r\n");
    EXPECT_EQ(user.prepareUserFolders(), std::nullopt);
    EXPECT_EQ(testing::readFileBytes(user.settingsFile()),
              "[Kordon]\r\nWEB_SERVICE_URL=https://mine\r\n");

    // A folder that cannot be made is reported.
    home.write("blocked", "a file where a folder should be");
    const InstallDir blocked(program.file("Kordon"), UserFolders{home.path() / "blocked" / "kordon",
                                                                 folders.state, folders.documents});
    auto failure = blocked.prepareUserFolders();
    ASSERT_TRUE(failure.has_value());
    EXPECT_NE(failure->find("Не удалось создать папку"), std::string::npos) << *failure;

    // Beside the program there is nothing to prepare.
    const InstallDir beside(program.file("Kordon"));
    EXPECT_EQ(beside.prepareUserFolders(), std::nullopt);
}

mode_t modeOf(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

// The umask most accounts have, for as long as it lives: what a file would
// get without asking for less.
class CommonUmask {
public:
    CommonUmask() : saved_(::umask(022)) {}
    ~CommonUmask() { ::umask(saved_); }
    CommonUmask(const CommonUmask&) = delete;
    CommonUmask& operator=(const CommonUmask&) = delete;

private:
    mode_t saved_;
};

// The settings hold the gateway token and the passwords: the first run's copy
// of the shipped file and every later save leave them to their owner alone,
// also a file that had wider permissions; the folders the program makes for
// the user are the owner's too.
TEST(InstallDirLayout, TheUsersFilesAndFoldersAreTheirOwnersAlone) {
    CommonUmask umask;
    testing::TemporaryFolder home;
    testing::TemporaryFolder program;
    const UserFolders folders{home.path() / "config" / "kordon", home.path() / "state" / "kordon",
                              home.path() / "docs"};
    const InstallDir user(program.file("Kordon"), folders);
    program.write("Shlagbaum.ini", "[OAIS]\r\nTokenISZL=secret\r\n");
    fs::permissions(program.file("Shlagbaum.ini"), static_cast<fs::perms>(0644));

    ASSERT_EQ(user.prepareUserFolders(), std::nullopt);
    struct Case {
        fs::path path;
        mode_t mode;
    };
    const Case firstRun[] = {
        {home.path() / "config", 0700}, {folders.config, 0700}, {user.settingsFile(), 0600},
        {home.path() / "state", 0700},  {folders.state, 0700},
    };
    for (const Case& c : firstRun)
        EXPECT_EQ(modeOf(c.path), c.mode) << "after the first run: " << c.path;

    // Every save goes through the settings file's own writer.
    IniFile settings = IniFile::load(user.settingsFile());
    settings.writeString("OAIS", "TokenISZL", "another");
    settings.save(user.settingsFile());
    EXPECT_EQ(modeOf(user.settingsFile()), 0600u) << "after a save";

    // A settings file and folders that an earlier version or the user left
    // open to others are tightened.
    fs::permissions(user.settingsFile(), static_cast<fs::perms>(0644));
    fs::permissions(folders.config, static_cast<fs::perms>(0755));
    fs::permissions(folders.state, static_cast<fs::perms>(0755));
    ASSERT_EQ(user.prepareUserFolders(), std::nullopt);
    settings.save(user.settingsFile());
    const Case tightened[] = {
        {folders.config, 0700},
        {folders.state, 0700},
        {user.settingsFile(), 0600},
    };
    for (const Case& c : tightened)
        EXPECT_EQ(modeOf(c.path), c.mode) << "after a save over wider permissions: " << c.path;
    EXPECT_EQ(testing::readFileBytes(user.settingsFile()), "[OAIS]\r\nTokenISZL=another\r\n");
}

}  // namespace
}  // namespace kordon

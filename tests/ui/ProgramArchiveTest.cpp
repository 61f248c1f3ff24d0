// The archive the program opens at start-up, over a table of damaged files:
// the start-up always goes on, with a new archive and the user told where
// the damaged file went, or without an archive and the user told why.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "base/StreamRead.h"
#include "support/ScriptedPrompts.h"
#include "support/TemporaryFolder.h"
#include "ui/app/core/ProgramArchive.h"

namespace kordon::ui {
namespace {

namespace fs = std::filesystem;
using testing::ManualClock;
using testing::ScriptedPrompts;
using testing::TemporaryFolder;

// The stream is a temporary, so the file is flushed and closed by the end of the statement and can
// be opened by others at once. Earlier contents are replaced, and binary mode keeps the bytes as
// given.
void write(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

// A sound archive with one document, as a previous run left it.
std::string soundArchiveBytes(const fs::path& scratch, const Clock& clock) {
    {
        // The inner block destroys the archive before its file is read back, so the bytes are
        // taken with no archive object still holding the file.
        archive::Archive kept = archive::Archive::open(scratch, clock);
        // What recordSending returns is handed to recordSent, which ties the document to the
        // number 101.
        kept.recordSent(kept.recordSending({.guid = "3f2504e0-4f89-11d3-9a0c-0305e82c3301",
                                            .kind = "ДТ",
                                            .signedBytes = "<Signed/>"}),
                        "101");
    }
    std::ifstream in(scratch, std::ios::binary);
    return readAll(in);
}

TEST(ProgramArchive, ADamagedFileNeverStopsTheStartUp) {
    ManualClock clock{std::chrono::sys_days{std::chrono::year{2026} / 12 / 16}};
    TemporaryFolder scratch;
    const std::string sound = soundArchiveBytes(scratch.file("sound.sqlite"), clock);
    struct Case {
        const char* what;
        std::function<void(const fs::path& file)> prepare;
        // When true, the archive must report a damaged file and the user must get exactly one
        // message; when false, neither may happen.
        bool movedAside;
    };
    // The first three cases do not count as damage: SQLite takes an empty file for a new database,
    // just as it does a missing one. The 100 bytes of "the header alone" are the length of the
    // SQLite file header, with no page content behind it.
    const Case cases[] = {
        {"no file yet", [](const fs::path&) {}, false},
        {"a sound archive", [&](const fs::path& file) { write(file, sound); }, false},
        {"an empty file", [](const fs::path& file) { write(file, ""); }, false},
        {"text", [](const fs::path& file) { write(file, "это не архив\n"); }, true},
        {"the header alone", [&](const fs::path& file) { write(file, sound.substr(0, 100)); },
         true},
        {"cut in the middle",
         [&](const fs::path& file) { write(file, sound.substr(0, sound.size() / 2)); }, true},
        {"its pages overwritten",
         [&](const fs::path& file) {
             // The first 4096 bytes stay as they were, so the file still begins like a sound
             // database and the damage lies further in. From there every seventh byte is replaced
             // by the low byte of i * 31: position 4096 gets 0x00 and position 4103 gets 0xD9.
             std::string broken = sound;
             for (std::size_t i = 4096; i < broken.size(); i += 7)
                 broken[i] = static_cast<char>(i * 31);
             write(file, broken);
         },
         true},
        {"another program's database",
         [](const fs::path& file) {
             // This file is a sound SQLite database, so opening it is not enough to tell it from
             // the archive: only its tables differ.
             sqlite3* db = nullptr;
             sqlite3_open(file.c_str(), &db);
             sqlite3_exec(db, "CREATE TABLE other(x); INSERT INTO other VALUES(1);", nullptr,
                          nullptr, nullptr);
             // The database is closed before the archive is opened, so no lock or open handle
             // affects the result.
             sqlite3_close(db);
         },
         true},
        {"a folder in its place", [](const fs::path& file) { fs::create_directories(file / "x"); },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case has a folder of its own, so a file moved aside in one cannot be met by the
        // next.
        TemporaryFolder folder;
        const fs::path file = folder.file("KordonArchive.sqlite");
        c.prepare(file);
        ScriptedPrompts prompts;
        std::optional<archive::Archive> opened = openProgramArchive(file, clock, prompts);
        // The checks below dereference the result, so a missing archive has to end the test here.
        ASSERT_TRUE(opened);
        EXPECT_EQ(opened->damagedFile().has_value(), c.movedAside);
        if (c.movedAside) {
            ASSERT_EQ(prompts.messageTexts().size(), 1u);
            EXPECT_EQ(prompts.lastMessage().caption, kArchiveCaption);
            // The message must name the file under its new name, or the user could not find it.
            EXPECT_NE(prompts.messageTexts()[0].find(opened->damagedFile()->filename().string()),
                      std::string::npos)
                << prompts.messageTexts()[0];
            // Moving aside must keep the damaged data on disk and not delete it.
            EXPECT_TRUE(fs::exists(*opened->damagedFile()));
        } else {
            EXPECT_TRUE(prompts.messageTexts().empty());
        }
        // The program works on with it.
        opened->recordSent(opened->recordSending({.guid = "a", .kind = "ДТ"}), "102");
        // The number given to recordSent is the one the document is found by. This must work in a
        // new archive and in the sound one that already holds 101.
        EXPECT_TRUE(opened->document("102"));
        EXPECT_TRUE(opened->check().empty());
    }
}

TEST(ProgramArchive, NoArchiveAtAllIsToldAndTheStartUpGoesOn) {
    ManualClock clock{std::chrono::sys_days{std::chrono::year{2026} / 12 / 16}};
    TemporaryFolder folder;
    // Its folder cannot be made: a file stands where it would be.
    write(folder.file("state"), "");
    ScriptedPrompts prompts;
    const std::optional<archive::Archive> opened =
        openProgramArchive(folder.file("state") / "KordonArchive.sqlite", clock, prompts);
    EXPECT_FALSE(opened);
    // Without an archive there is still exactly one message, and its text must contain
    // kWithoutArchive.
    ASSERT_EQ(prompts.messageTexts().size(), 1u);
    EXPECT_NE(prompts.messageTexts()[0].find(kWithoutArchive), std::string::npos)
        << prompts.messageTexts()[0];
}

}  // namespace
}  // namespace kordon::ui

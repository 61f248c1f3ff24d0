// A damaged archive file never stops the start: each kind of damage is moved
// aside untouched with a message, a new archive starts in its place, and the
// rows SQLite can still read come over.
#include <gtest/gtest.h>

#include <fstream>

#include "archive/Archive.h"
#include "support/ScriptedPrompts.h"
#include "support/TemporaryFolder.h"

namespace kordon::archive {
namespace {

using namespace std::chrono_literals;
using testing::ManualClock;
using testing::TemporaryFolder;

const Moment kStart = std::chrono::sys_days{std::chrono::year{2026} / 12 / 16} + 10h;
// 400 documents with 600 signed bytes each make about 240,000 bytes, more than 58 pages, so the
// middle of the file and pages 3 to 5 exist to be damaged.
constexpr int kDocuments = 400;
// The damage is cut to this page size so that whole pages are lost and their neighbours stay
// intact.
constexpr std::size_t kPage = 4096;

std::string guidOf(int n) {
    char text[40];
    // The text is 8 digits and 28 more characters, 36 in all, and fits the buffer with its
    // terminating zero; 7 gives "00000007-0000-...".
    std::snprintf(text, sizeof text, "%08d-0000-0000-0000-000000000000", n);
    return text;
}

// An archive of kDocuments sent documents with a notice each, closed.
void fill(const std::filesystem::path& file, const Clock& clock) {
    // The callers read the file's bytes right after this function, so the archive has to go out of
    // scope here: in WAL mode, commits can sit beside the main file until the last connection
    // closes.
    Archive archive = Archive::open(file, clock);
    for (int n = 1; n <= kDocuments; ++n) {
        const std::int64_t id =
            archive.recordSending({.guid = guidOf(n),
                                   .kind = "ДТ",
                                   .outgoingNumber = "N-" + std::to_string(n),
                                   .fileName = guidOf(n) + ".sgn.xml",
                                   .signedBytes = std::string(600, static_cast<char>('a' + n % 26)),
                                   .url = "",
                                   .customsPost = "06611",
                                   .linkedDeclaration = "",
                                   .epdPackage = false});
        // Request ids run from 1001 to 1400, which leaves "9999" free for the send made after the
        // recovery.
        archive.recordSent(id, std::to_string(1000 + n));
        archive.recordMessage({.requestId = std::to_string(1000 + n),
                               .messageId = std::to_string(n),
                               .type = "2",
                               .date = "2026-12-16T10:00:00",
                               .body = "<Notice n=\"" + std::to_string(n) + "\"/>",
                               .renderedText = "Зарегистрирован номер " + std::to_string(n)});
    }
}

std::string readAll(const std::filesystem::path& file) {
    return testing::readFileBytes(file);
}

void writeAll(const std::filesystem::path& file, const std::string& bytes) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the archive opens the file.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

struct Damage {
    const char* name;
    // Takes the sound file's bytes and returns the damaged ones; the length may change.
    std::function<std::string(std::string)> apply;
    bool someRecovered;  // rows of the old file come over
};

TEST(ArchiveDamage, EachDamagedFileIsMovedAsideAndANewArchiveStarts) {
    const std::vector<Damage> damages = {
        {"truncated to half",
         [](std::string bytes) {
             // Half the size is rounded down to a page boundary: 101 pages are 413696 bytes, half
             // is 206848, and 50 whole pages or 204800 bytes stay.
             bytes.resize(bytes.size() / 2 / kPage * kPage);
             return bytes;
         },
         true},
        {"truncated inside its header", [](std::string bytes) { return bytes.substr(0, 50); },
         false},
        {"a garbage header",
         [](std::string bytes) {
             // SQLite's file header is 100 bytes long, so this destroys it whole while the pages'
             // remaining bytes stay as they were. Even so, no rows are expected back.
             for (std::size_t i = 0; i < 100; ++i)
                 bytes[i] = static_cast<char>(0x5A ^ i);
             return bytes;
         },
         false},
        {"a page zeroed",
         [](std::string bytes) {
             // A zero-based page from the middle, so the header in page 0 survives: with 101 pages
             // it is page 50, bytes 204800 to 208895. The replacement has the same length, so
             // later pages keep their places.
             const std::size_t page = bytes.size() / kPage / 2;
             bytes.replace(page * kPage, kPage, kPage, '\0');
             return bytes;
         },
         true},
        {"pages of garbage",
         [](std::string bytes) {
             // Overwrites bytes 12288 to 24575 and leaves the first three pages alone. The pattern
             // is computed, so a failure repeats exactly.
             for (std::size_t i = 3 * kPage; i < 6 * kPage && i < bytes.size(); ++i)
                 bytes[i] = static_cast<char>(i * 7919 % 251);
             return bytes;
         },
         true},
        {"not a database at all",
         [](std::string) { return std::string("Kordon archive? No, a shopping list.\n"); }, false},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        // A new folder for each damage keeps files moved aside earlier out of the next case.
        TemporaryFolder folder;
        ManualClock clock{kStart};
        const std::filesystem::path file = folder.file("KordonArchive.sqlite");
        fill(file, clock);
        // Kept in memory as the reference for the byte comparison with the file moved aside.
        const std::string damaged = damage.apply(readAll(file));
        writeAll(file, damaged);

        // The hour separates the time of the damage from the time of the sends, so the file name
        // below must come from the clock at opening.
        clock.advance(1h);
        Archive archive = Archive::open(file, clock);
        // Both optionals are dereferenced below, so the test has to stop here if either is empty.
        ASSERT_TRUE(archive.damageNotice());
        ASSERT_TRUE(archive.damagedFile());
        const std::string notice = *archive.damageNotice();
        EXPECT_NE(notice.find("Файл архива " + file.string() + " повреждён"), std::string::npos)
            << notice;
        EXPECT_NE(notice.find("перенесён в " + archive.damagedFile()->string()), std::string::npos)
            << notice;
        // The name puts the date year first: a moment text reading 16.12.2026 11:00 becomes
        // 20261216-110000. The seconds are a plain "00" because the clock stands on a full minute.
        EXPECT_EQ(archive.damagedFile()->filename().string(),
                  "KordonArchive.sqlite.damaged-" +
                      std::string(momentText(kStart + 1h).substr(6, 4)) +
                      std::string(momentText(kStart + 1h).substr(3, 2)) +
                      std::string(momentText(kStart + 1h).substr(0, 2)) + "-" +
                      std::string(momentText(kStart + 1h).substr(11, 2)) +
                      std::string(momentText(kStart + 1h).substr(14, 2)) + "00");
        // The damaged file is kept byte for byte.
        EXPECT_EQ(readAll(*archive.damagedFile()), damaged);

        const std::size_t recovered = archive.find({}).size();
        if (damage.someRecovered) {
            EXPECT_GT(recovered, 0u);
            // The count told to the user must equal the number of documents the search returns.
            EXPECT_NE(notice.find("документов: " + std::to_string(recovered)), std::string::npos)
                << notice;
        } else {
            EXPECT_EQ(recovered, 0u);
            EXPECT_NE(notice.find("восстановлено ничего"), std::string::npos) << notice;
        }
        // A recovery that brought a row over twice could exceed the number written.
        EXPECT_LE(recovered, static_cast<std::size_t>(kDocuments));
        // What came over is whole: each document recovered with its notice is found by its words.
        for (const DocumentRow& row : archive.find({.limit = 5})) {
            const DocumentFile whole = archive.documentFile(row.id);
            // A document can come over while its notice was lost with a damaged page; then there
            // is no word to look for.
            if (!whole.messages.empty()) {
                // The rendered text ends with the message id as a separate word, "Зарегистрирован
                // номер 7" for message 7, so a hit shows that the recovered notice was put into
                // the text index too.
                EXPECT_FALSE(archive.find({.word = whole.messages[0].messageId}).empty())
                    << row.guid;
            }
        }
        // Comparing with an empty list, and not just asking for emptiness, prints the problems
        // when the check finds some.
        EXPECT_EQ(archive.check(), std::vector<std::string>{});

        // The new archive takes the next send and opens again without a word.
        archive.recordSent(archive.recordSending({.guid = guidOf(9999),
                                                  .kind = "ДТ",
                                                  .outgoingNumber = "",
                                                  .fileName = "",
                                                  .signedBytes = "<x/>",
                                                  .url = "",
                                                  .customsPost = "",
                                                  .linkedDeclaration = "",
                                                  .epdPackage = false}),
                           "9999");
        // The first archive object is still alive, so this is a second opening of the same file
        // alongside it.
        Archive again = Archive::open(file, clock);
        EXPECT_FALSE(again.damageNotice());
        EXPECT_TRUE(again.document("9999"));
        // The recovered documents and the one just sent: nothing is lost or recovered again by the
        // second opening.
        EXPECT_EQ(again.find({}).size(), recovered + 1);
    }
}

TEST(ArchiveDamage, AnEmptyFileOrAnInterruptedFirstStartIsANewArchive) {
    TemporaryFolder folder;
    ManualClock clock{kStart};
    const std::filesystem::path file = folder.file("KordonArchive.sqlite");
    // SQLite takes a file of zero bytes for a new, empty database, so this must not count as
    // damage.
    writeAll(file, "");
    Archive archive = Archive::open(file, clock);
    EXPECT_FALSE(archive.damageNotice());
    EXPECT_TRUE(archive.find({}).empty());
    EXPECT_TRUE(archive.check().empty());
}

TEST(ArchiveDamage, AnotherProgramsDatabaseIsMovedAsideUntouched) {
    TemporaryFolder folder;
    ManualClock clock{kStart};
    const std::filesystem::path file = folder.file("KordonArchive.sqlite");
    fill(folder.file("other.sqlite"), clock);
    {
        // Not an archive: a database whose header carries another mark.
        std::string bytes = readAll(folder.file("other.sqlite"));
        // Offset 68 is where the application id begins in SQLite's header. Only this byte changes,
        // so the tables stay readable and the file is turned away for its mark alone.
        bytes[68] = 'X';
        writeAll(file, bytes);
    }
    Archive archive = Archive::open(file, clock);
    ASSERT_TRUE(archive.damageNotice());
    EXPECT_NE(archive.damageNotice()->find("файл не является архивом программы"), std::string::npos)
        << *archive.damageNotice();
}

}  // namespace
}  // namespace kordon::archive

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "TransportTestSupport.h"
#include "base/TextCodec.h"
#include "transport/TransportLog.h"

namespace kordon::transport {
namespace {

using testing::localMoment;
using testing::ManualClock;
using testing::TemporaryInstallDir;

std::string header(const std::string& created) {
    return std::string(kLogSeparator) + "\r\nThis Logfile was created on " + created + "\r\n" +
           std::string(kLogSeparator) + "\r\n\r\n";
}

TEST(TransportLog, FileLivesInTempNamedAfterTheProgram) {
    TemporaryInstallDir install("Kordon.exe");
    EXPECT_EQ(TransportLog::fileOf(install.installDir()),
              install.folder().path() / "temp" / "Kordon.log");
}

TEST(TransportLog, NewFileGetsItsHeaderAndEntriesAreAppendedTheSameDay) {
    TemporaryInstallDir install;
    ManualClock clock(localMoment(2026, 12, 16, 9, 5, 7));
    TransportLog log(TransportLog::fileOf(install.installDir()), clock);
    log.writeTransportLog("первая");
    clock.advance(std::chrono::hours(14));  // 23:05:07, same day
    log.writeTransportLog("two\r\nlines");
    EXPECT_EQ(testing::readFileBytes(log.file()),
              header("16122026 09:05:07") + "16122026 9:05:07: " + utf8ToWindows1251("первая") +
                  "\r\n" + "16122026 23:05:07: two\r\nlines\r\n");
}

TEST(TransportLog, FirstEntryOfALaterDayOrOnADamagedFileStartsItAnew) {
    struct Case {
        std::string existing;
        bool keptOld;
    };
    const Case cases[] = {
        {header("15122026 23:59:59") + "15122026 23:59:59: yesterday\r\n", false},
        {header("16122025 10:00:00") + "16122025 10:00:00: a year ago\r\n", false},
        {header("16122026 00:00:01") + "16122026 0:00:01: today\r\n", true},
        {std::string(kLogSeparator) +
             "\r\nThis Logfile was created on 99999999 00:00:00\r\nold\r\n",
         false},
        {std::string(kLogSeparator) + "\r\nshort\r\nold\r\n", false},
        {std::string(kLogSeparator) + "\r\n", false},
        {"", false},
    };
    for (const auto& c : cases) {
        TemporaryInstallDir install;
        ManualClock clock(localMoment(2026, 12, 16, 8, 0, 0));
        auto file = TransportLog::fileOf(install.installDir());
        std::filesystem::create_directories(file.parent_path());
        install.folder().write("temp/Kordon.log", c.existing);
        TransportLog log(file, clock);
        log.writeTransportLog("new");
        std::string expected = c.keptOld
                                   ? c.existing + "16122026 8:00:00: new\r\n"
                                   : header("16122026 08:00:00") + "16122026 8:00:00: new\r\n";
        EXPECT_EQ(testing::readFileBytes(file), expected) << c.existing;
    }
}

TEST(TransportLog, SecretsAndCredentialsAreMasked) {
    struct Case {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"Authorization: Bearer abc.def", "Authorization: Bearer ***"},
        {"authorization:abc", "authorization:***"},
        {"Proxy-Authorization: Basic dXNlcjpwYXNz", "Proxy-Authorization: Basic ***"},
        {"x\nAuthorization: Bearer t1\ny", "x\nAuthorization: Bearer ***\ny"},
        {"GET https://user:pw@host:8080/path", "GET https://user:***@host:8080/path"},
        {"https://host/path?a=b@c", "https://host/path?a=b@c"},
        {"UserId: 0A1B", "UserId: 0A1B"},
        {"the token s3cr3t-value came back", "the token *** came back"},
    };
    TemporaryInstallDir install;
    ManualClock clock(localMoment(2026, 12, 16, 8, 0, 0));
    TransportLog log(TransportLog::fileOf(install.installDir()), clock);
    log.addSecret("s3cr3t-value");
    for (const auto& c : cases)
        EXPECT_EQ(log.masked(c.text), c.expected) << c.text;
}

mode_t modeOf(const std::filesystem::path& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

// The log holds the exchange's addresses and answers: it and the folder made
// for it are their owner's alone, also a log an earlier version left open to
// others, whatever the umask would let a new file have.
TEST(TransportLog, TheFileAndItsFolderAreTheirOwnersAlone) {
    const mode_t savedUmask = ::umask(022);
    TemporaryInstallDir install;
    ManualClock clock(localMoment(2026, 12, 16, 8, 0, 0));
    TransportLog log(TransportLog::fileOf(install.installDir()), clock);
    EXPECT_EQ(log.writeTransportLog("first"), std::nullopt);
    EXPECT_EQ(modeOf(log.file()), 0600u);
    EXPECT_EQ(modeOf(log.file().parent_path()), 0700u);

    std::filesystem::permissions(log.file(), static_cast<std::filesystem::perms>(0644));
    EXPECT_EQ(log.writeTransportLog("second"), std::nullopt);
    EXPECT_EQ(modeOf(log.file()), 0600u) << "an open log is tightened";
    EXPECT_EQ(testing::readFileBytes(log.file()), header("16122026 08:00:00") +
                                                      "16122026 8:00:00: first\r\n" +
                                                      "16122026 8:00:00: second\r\n");
    ::umask(savedUmask);
}

// Whatever somebody planted at the log's place (a link to a file of the
// user's, a link to nowhere, a named pipe) is left as it is: nothing is
// written through it and the writer says why.
TEST(TransportLog, ALinkOrAnythingButAFileAtItsPlaceIsNeverWrittenThrough) {
    const std::string linkRefusal =
        "на его месте символическая ссылка, запись через неё не выполняется";
    struct Case {
        std::string planted;
        std::string reason;
    };
    const Case cases[] = {
        {"link to a file", linkRefusal},
        {"link to nowhere", linkRefusal},
        {"named pipe", "на его месте не файл"},
    };
    for (const Case& c : cases) {
        TemporaryInstallDir install;
        testing::TemporaryFolder elsewhere;
        ManualClock clock(localMoment(2026, 12, 16, 8, 0, 0));
        const auto file = TransportLog::fileOf(install.installDir());
        std::filesystem::create_directories(file.parent_path());
        const auto target = elsewhere.file("Shlagbaum.ini");
        if (c.planted == "link to a file") {
            elsewhere.write("Shlagbaum.ini", "[OAIS]\r\n");
            std::filesystem::create_symlink(target, file);
        } else if (c.planted == "link to nowhere") {
            std::filesystem::create_symlink(target, file);
        } else {
            ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
        }
        TransportLog log(file, clock);
        EXPECT_EQ(log.writeTransportLog("Запрос: https://gw/"),
                  "Журнал " + file.string() + " не записан: " + c.reason)
            << c.planted;
        if (c.planted == "link to a file")
            EXPECT_EQ(testing::readFileBytes(target), "[OAIS]\r\n");
        else
            EXPECT_FALSE(std::filesystem::exists(target)) << c.planted;
        EXPECT_TRUE(std::filesystem::is_symlink(file) ||
                    std::filesystem::is_fifo(std::filesystem::symlink_status(file)))
            << c.planted;
    }
}

}  // namespace
}  // namespace kordon::transport

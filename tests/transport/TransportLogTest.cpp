#include <gtest/gtest.h>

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

}  // namespace
}  // namespace kordon::transport

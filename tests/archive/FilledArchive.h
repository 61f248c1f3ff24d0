/*
 * Fills an archive file in a temporary folder through the archive's own recording calls, so tests
 * start from known ids, dates and texts. The manual clock is moved on between sendings to spread
 * them over three days. For a finished sending, the id from recordSending goes to recordSent with
 * a request id, and the statuses and notices then name that request id.
 */
#pragma once
// An archive of three documents, as the archive's tests and kordon-tool's
// archive tests start from.

#include <chrono>
#include <string>

#include "archive/Archive.h"
#include "support/ScriptedPrompts.h"
#include "support/TemporaryFolder.h"

namespace kordon::testing {

// 10:00 UTC; two steps of 24 hours put the sendings on the 16th, 17th and 18th, which the tool's
// date filter tests count on.
inline const archive::Moment kStart =
    std::chrono::sys_days{std::chrono::year{2026} / 12 / 16} + std::chrono::hours(10);

inline constexpr const char* kGuidA = "11111111-2222-3333-4444-555555555555";
inline constexpr const char* kGuidB = "aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee";
inline constexpr const char* kGuidC = "99999999-8888-7777-6666-555555555555";

inline archive::Outgoing outgoing(const std::string& guid, const std::string& number) {
    // The signed bytes mix CR LF, control bytes and 0xff, which is not valid UTF-8, so a text
    // conversion on the way through the archive shows up in a byte comparison.
    return {.guid = guid,
            .kind = "ДТ",
            .outgoingNumber = number,
            .fileName = guid + ".sgn.xml",
            .signedBytes = "<Signed guid=\"" + guid + "\">\r\n\x01\x02\xff</Signed>",
            .url = "http://127.0.0.1/send/" + guid,
            .customsPost = "06611",
            .linkedDeclaration = "",
            .epdPackage = false};
}

// The kind differs from the one in outgoing() and the outgoing number is empty. The listing test
// expects the values that were sent, so a status must not overwrite them.
inline archive::Status status(const std::string& requestId, const std::string& guid, int id,
                              const std::string& name, const std::string& regNo = "",
                              const std::string& appNo = "") {
    return {.requestId = requestId,
            .guid = guid,
            .statusId = id,
            .statusName = name,
            .registrationNumber = regNo,
            .releaseNumber = appNo,
            .kind = "ГТД",
            .outgoingNumber = "",
            .declarationGuid = "",
            .customsPost = "06611",
            .dateOf = "2026-12-16T10:00:00",
            .dateUpdate = "2026-12-16T10:05:00",
            .dateRegistration = "",
            .dateRelease = ""};
}

// An archive of three documents sent a day apart: A registered and released
// with two notices, B refused with one, C still being sent when the program died.
struct FilledArchive {
    TemporaryFolder folder;
    ManualClock clock{kStart};
    // Needs the folder and the clock, so it is declared after them and destroyed before them.
    archive::Archive archive = archive::Archive::open(folder.file("a.sqlite"), clock);

    FilledArchive() {
        const std::int64_t a = archive.recordSending(outgoing(kGuidA, "2407-0153"));
        archive.recordSent(a, "101");
        clock.advance(std::chrono::hours(24));
        const std::int64_t b = archive.recordSending(outgoing(kGuidB, "2407-0154"));
        archive.recordSent(b, "102");
        clock.advance(std::chrono::hours(24));
        // The returned id is dropped and recordSent is not called, so C lists with an empty
        // request id.
        archive.recordSending(outgoing(kGuidC, "2407-0155"));
        archive.recordStatuses({status("101", kGuidA, 3, "Зарегистрирован", "06611/161226/0000001"),
                                status("102", kGuidB, 5, "Отказ")});
        // The list shows this later status for A, while show still prints the earlier one.
        archive.recordStatuses({status("101", kGuidA, 4, "Выпуск разрешён", "06611/161226/0000001",
                                       "06611/161226/В000007")});
        archive.recordMessage({.requestId = "101",
                               .messageId = "7",
                               .type = "2",
                               .date = "2026-12-16T10:01:00",
                               .body = "<Registered/>",
                               .renderedText = "Декларация зарегистрирована инспектором Петровым"});
        archive.recordMessage({.requestId = "101",
                               .messageId = "9",
                               .type = "4",
                               .date = "2026-12-16T11:00:00",
                               .body = "<Released/>",
                               .renderedText = "Выпуск товаров разрешён"});
        // A's texts have товаров but not товара, so a search for товара finds B alone.
        archive.recordMessage({.requestId = "102",
                               .messageId = "8",
                               .type = "5",
                               .date = "2026-12-17T10:01:00",
                               .body = "<Refused/>",
                               .renderedText = "Отказ: неверный код товара"});
    }
};

}  // namespace kordon::testing

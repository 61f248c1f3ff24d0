/*
 * Turns what the sending code and the journal know into archive records, and an archived document
 * back into a journal row. For one send, beforePost stores the signed bytes and keeps the record's
 * id in current_; accepted or refused then uses that id up to close the record, so the calls come
 * in that order, one document at a time. The writing functions turn ArchiveError into a returned
 * reason, and an empty optional means the write went through or there was nothing to write.
 */
#include "journal/ArchiveRecorder.h"

#include <fstream>
#include <utility>

#include "base/StreamRead.h"
#include "journal/SendingRules.h"

namespace kordon::journal {

std::string archiveRefusalText(const std::string& reason) {
    return "Документ не записан в архив, он не отправлен: " + reason;
}

std::string archiveAnswerFailureText(const std::string& reason) {
    return "Ответ шлюза не записан в архив: " + reason;
}

std::optional<std::string> ArchiveRecorder::beforePost(const PostedDocument& document) {
    // Cleared first, so that if this document is not recorded, a later accepted or refused cannot
    // close the record of the one before it.
    current_.reset();
    std::ifstream in(document.signedFile, std::ios::binary);
    std::string bytes = readAll(in);
    // Checked after the read, so one test covers a file that never opened and a read that broke
    // off; the archive must not get partial bytes.
    if (!in.is_open() || in.bad())
        return "файл " + document.signedFile.string() + " не прочитан";
    try {
        current_ = archive_.recordSending({
            .guid = document.guid,
            .kind = documents::documentKindName(document.kind),
            .outgoingNumber = document.outgoingNumber,
            .fileName = document.signedFile.filename().string(),
            .signedBytes = std::move(bytes),
            .url = document.url,
            .customsPost = document.customsPost,
            .linkedDeclaration = document.linkedDeclaration,
            .epdPackage = rules::isEpd(document.kind),
        });
    } catch (const archive::ArchiveError& error) {
        return std::string(error.what());
    }
    return std::nullopt;
}

std::optional<std::string> ArchiveRecorder::accepted(const std::string& requestId) {
    if (!current_)
        return std::nullopt;
    try {
        // std::exchange empties current_ before recordSent runs, so the id is spent even when the
        // write throws, and a second answer for the same send does nothing.
        archive_.recordSent(*std::exchange(current_, std::nullopt), rules::trimmed(requestId));
    } catch (const archive::ArchiveError& error) {
        return std::string(error.what());
    }
    return std::nullopt;
}

std::optional<std::string> ArchiveRecorder::refused(const std::string& reason) {
    // Without a record from beforePost there is nothing to mark failed, and that is not an error.
    if (!current_)
        return std::nullopt;
    try {
        archive_.recordFailed(*std::exchange(current_, std::nullopt), reason);
    } catch (const archive::ArchiveError& error) {
        return std::string(error.what());
    }
    return std::nullopt;
}

archive::Status archiveStatusOf(const JournalRecord& row) {
    using rules::trimmed;
    return {.requestId = trimmed(row.id),
            .guid = trimmed(row.file_guid),
            .statusId = row.status_id,
            .statusName = trimmed(row.status_name),
            .registrationNumber = trimmed(row.reg_no),
            .releaseNumber = trimmed(row.app_no),
            .kind = trimmed(row.tipdoc),
            .outgoingNumber = trimmed(row.remark),
            .declarationGuid = trimmed(row.doc_guid),
            .customsPost = trimmed(row.pto_code),
            .dateOf = trimmed(row.date_of),
            .dateUpdate = trimmed(row.date_update),
            .dateRegistration = trimmed(row.date_reg),
            .dateRelease = trimmed(row.date_app)};
}

std::optional<std::string> archiveJournalRows(archive::Archive& archive,
                                              const std::vector<JournalRecord>& rows) {
    std::vector<archive::Status> statuses;
    statuses.reserve(rows.size());
    for (const JournalRecord& row : rows)
        statuses.push_back(archiveStatusOf(row));
    try {
        // The rows go over in one recordStatuses call, so one ArchiveError gives one reason for
        // the whole answer.
        archive.recordStatuses(statuses);
    } catch (const archive::ArchiveError& error) {
        return std::string(error.what());
    }
    return std::nullopt;
}

std::optional<std::string> archiveBuiltPackage(archive::Archive& archive,
                                               const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes = readAll(in);
    if (!in.is_open() || in.bad())
        return "файл " + file.string() + " не прочитан";
    try {
        // substr starts at 0, so a name shorter than 36 characters does not throw and is taken
        // whole as the GUID.
        archive.recordEpdPackage({.guid = file.filename().string().substr(0, 36),
                                  .linkedDeclaration = {},
                                  .name = file.filename().string(),
                                  .bytes = std::move(bytes),
                                  .event = archive::PackageEvent::Built});
    } catch (const archive::ArchiveError& failure) {
        return failure.what();
    }
    return std::nullopt;
}

std::string archivePackageFailureText(const std::string& reason) {
    return "Пакет ЭПД не записан в архив: " + reason;
}

JournalRecord journalRowOf(const archive::DocumentRow& document) {
    JournalRecord row;
    row.id = document.requestId;
    // A document without a gateway status gets status 0 and, as its status name, the text of its
    // archive state, so the grid still shows how far it got.
    row.status_id = document.statusId.value_or(0);
    row.status_name =
        document.statusId ? document.statusName : std::string(archive::stateText(document.state));
    row.reg_no = document.registrationNumber;
    row.app_no = document.releaseNumber;
    row.date_update = document.dateUpdate;
    row.date_app = document.dateRelease;
    row.file_guid = document.guid;
    row.tipdoc = document.kind;
    row.date_of = document.dateOf;
    row.remark = document.outgoingNumber;
    row.doc_guid = document.declarationGuid;
    row.pto_code = document.customsPost;
    return row;
}

}  // namespace kordon::journal

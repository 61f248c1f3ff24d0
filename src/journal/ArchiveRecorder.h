#pragma once
// The archive as the journal layer feeds it: the send hook over an open
// archive, and the journal's rows and the message list of a request turned
// into the archive's records.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "archive/Archive.h"
#include "journal/JournalTable.h"
#include "journal/SendArchive.h"

namespace kordon::journal {

class ArchiveRecorder final : public SendArchive {
public:
    explicit ArchiveRecorder(archive::Archive& archive) : archive_(archive) {}

    std::optional<std::string> beforePost(const PostedDocument& document) override;
    std::optional<std::string> accepted(const std::string& requestId) override;
    std::optional<std::string> refused(const std::string& reason) override;

private:
    archive::Archive& archive_;
    std::optional<std::int64_t> current_;
};

// A journal row as the archive keeps its status.
archive::Status archiveStatusOf(const JournalRecord& row);

// The rows of one journal answer into the archive; the reason when they
// could not be written.
std::optional<std::string> archiveJournalRows(archive::Archive& archive,
                                              const std::vector<JournalRecord>& rows);

// An ЭПД package the builder wrote, kept as built: its bytes, its name and
// its GUID (the first 36 characters of the name, as a send takes it). The
// reason when it could not be kept.
std::optional<std::string> archiveBuiltPackage(archive::Archive& archive,
                                               const std::filesystem::path& file);

// "Пакет ЭПД не записан в архив: <reason>".
std::string archivePackageFailureText(const std::string& reason);

// A document of the archive as a journal row, for the grid when the gateway
// cannot be reached.
JournalRecord journalRowOf(const archive::DocumentRow& document);

}  // namespace kordon::journal

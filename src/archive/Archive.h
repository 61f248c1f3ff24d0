#pragma once
// The local archive: every document the program sends (the signed bytes
// exactly as posted), every status the journal shows, every customs message
// fetched and every ЭПД package built or sent, in one SQLite file in WAL
// mode. Each event is one transaction, committed before the caller reports
// the event to the user; nothing is deleted unless the user asks. The text
// of every notice is indexed (FTS5), so any word of it finds its document.
//
// A file that SQLite cannot read as an archive is moved aside, a new archive
// is started in its place, and the rows SQLite can still read of the old
// one are copied into the new one; damageNotice() says so.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/Clock.h"

struct sqlite3;

namespace kordon {
class InstallDir;
}

namespace kordon::archive {

// A failure to read or write the archive: "Архив: <what>: <SQLite's reason>".
class ArchiveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using Moment = std::chrono::system_clock::time_point;

// The archive file of an installation: "KordonArchive.sqlite" in its state
// folder (beside the program while that folder is writable).
std::filesystem::path archiveFileOf(const InstallDir& install);

// A document as it goes to the gateway, recorded before it is posted.
struct Outgoing {
    std::string guid{};
    std::string kind;              // the kind's name as the send box shows it ("ДТ")
    std::string outgoingNumber{};  // "Исх.№"
    std::string fileName{};        // the signed file's name
    std::string signedBytes{};     // exactly the bytes posted
    std::string url{};
    std::string customsPost{};
    std::string linkedDeclaration{};  // the declaration a ДТС or an ЭПД belongs to
    bool epdPackage = false;          // an ЭПД: its bytes are kept as a package too
};

enum class DocumentState {
    Sending,  // recorded before the post; the answer never came
    Sent,     // the gateway gave it a request id
    Failed,   // the gateway refused it
    Seen,     // known only from the journal: sent from elsewhere
};

// "отправляется", "отправлен", "не принят", "из журнала".
std::string_view stateText(DocumentState state);

// One row of the journal as the gateway lists it.
struct Status {
    std::string requestId{};
    std::string guid{};  // file_guid
    int statusId = 0;
    std::string statusName{};
    std::string registrationNumber{};  // reg_no
    std::string releaseNumber{};       // app_no
    std::string kind{};                // tipdoc
    std::string outgoingNumber{};      // remark
    std::string declarationGuid{};     // doc_guid
    std::string customsPost{};         // pto_code
    std::string dateOf{};
    std::string dateUpdate{};
    std::string dateRegistration{};
    std::string dateRelease{};
};

// One customs message of a request: its row of the message list and, once
// fetched, its body as received and its text as the message window renders it.
struct Message {
    std::string requestId{};
    std::string messageId{};  // ln_id
    std::string type{};       // ln_type
    std::string date{};
    std::optional<std::string> body{};
    std::string renderedText{};
};

enum class PackageEvent { Built, Sent };

struct EpdPackage {
    std::string guid{};               // the package's own GUID
    std::string linkedDeclaration{};  // the declaration it belongs to, if any
    std::string name{};               // its file name
    std::string bytes{};
    PackageEvent event = PackageEvent::Built;
};

struct DocumentRow {
    std::int64_t id = 0;
    std::string requestId{};
    std::string guid{};
    std::string kind{};
    std::string outgoingNumber{};
    std::string registrationNumber{};
    std::string releaseNumber{};
    std::string customsPost{};
    std::string linkedDeclaration{};
    std::string declarationGuid{};
    std::string fileName{};
    std::string url{};
    std::string answer{};  // the gateway's refusal, for a failed send
    DocumentState state = DocumentState::Seen;
    Moment recordedAt{};  // sent, or first seen
    std::optional<int> statusId{};
    std::string statusName{};
    std::string dateOf{};
    std::string dateUpdate{};
    std::string dateRelease{};
    Moment statusAt{};
    bool hasSignedBytes = false;
};

struct StatusRow {
    int statusId = 0;
    std::string statusName{};
    std::string registrationNumber{};
    std::string releaseNumber{};
    std::string dateUpdate{};
    Moment seenAt{};
};

struct MessageRow {
    std::string messageId{};
    std::string type{};
    std::string date{};
    std::optional<std::string> body{};
    std::string renderedText{};
    Moment fetchedAt{};
};

struct PackageRow {
    std::string guid{};
    std::string name{};
    std::string bytes{};
    PackageEvent event = PackageEvent::Built;
    Moment at{};
};

// A document's whole file: the signed document, its statuses and notices in
// order, and its ЭПД packages (its own, and those sent for it).
struct DocumentFile {
    DocumentRow document;
    std::string signedBytes{};
    std::vector<StatusRow> statuses{};
    std::vector<MessageRow> messages{};
    std::vector<PackageRow> packages{};
};

// What a search asks; every criterion given must hold. Numbers and GUIDs
// compare whole, GUIDs and numbers without regard to letter case; `word` is
// any word of a notice's rendered text; the dates bound the moment the
// document was sent (or first seen), `to` excluded. Documents come newest
// first: by that moment, or with a word by their newest notice that has it.
struct Search {
    std::string registrationNumber{};
    std::string releaseNumber{};
    std::string outgoingNumber{};
    std::string guid{};
    std::string requestId{};
    std::string word{};
    std::optional<Moment> from{};
    std::optional<Moment> to{};
    std::size_t limit = 0;  // 0: every match
};

class Archive {
public:
    // Opens the archive file, making it (and its folder) when missing; owner
    // only (0600). A damaged file is moved aside and a new one started, see
    // damageNotice(). Throws ArchiveError only when no archive can be made
    // there at all.
    static Archive open(const std::filesystem::path& file, const Clock& clock);

    Archive(Archive&&) noexcept;
    Archive& operator=(Archive&&) noexcept;
    ~Archive();

    const std::filesystem::path& file() const { return file_; }
    // The message for the user when the file found was damaged: where it was
    // moved and what was recovered of it.
    const std::optional<std::string>& damageNotice() const { return damageNotice_; }
    // Where the damaged file went.
    const std::optional<std::filesystem::path>& damagedFile() const { return damagedFile_; }

    // A document about to be posted: its row, in state Sending. Returns its id.
    std::int64_t recordSending(const Outgoing& document);
    // The gateway accepted it under this request id.
    void recordSent(std::int64_t document, const std::string& requestId);
    // The gateway refused it (or could not be reached): the reason.
    void recordFailed(std::int64_t document, const std::string& reason);
    // The rows of one journal answer, in one transaction: each status that
    // differs from the last one seen is kept with the moment; a row of a
    // document sent from elsewhere makes its document; a document recorded
    // as sending whose GUID the journal lists gets its request id here.
    // Marks the moment of the last successful refresh.
    void recordStatuses(const std::vector<Status>& rows);
    // A message of a request, listed or fetched; a body once kept stays.
    void recordMessage(const Message& message);
    void recordEpdPackage(const EpdPackage& package);

    // Many events in one transaction (an import, a benchmark's filling): all
    // of them are kept or, when `events` throws, none.
    void inOneTransaction(const std::function<void()>& events);

    std::vector<DocumentRow> find(const Search& search) const;
    // The document of a request id, else of a GUID (any case).
    std::optional<DocumentRow> document(std::string_view requestIdOrGuid) const;
    DocumentFile documentFile(std::int64_t document) const;
    // The messages of a request as the archive keeps them, in order.
    std::vector<MessageRow> messagesOf(const std::string& requestId) const;
    // The moment the journal last answered.
    std::optional<Moment> lastRefresh() const;

    // Runs SQLite's integrity check, the text index's check and the archive's
    // own (each kept byte string against its SHA-256, every row's document):
    // one line per problem; empty when the archive is sound.
    std::vector<std::string> check() const;

    // The user's removal of one document with everything of it; false when
    // there is no such document.
    bool removeDocument(std::int64_t document);

private:
    Archive(std::filesystem::path file, const Clock& clock);

    std::filesystem::path file_{};
    const Clock* clock_ = nullptr;
    sqlite3* db_ = nullptr;
    std::optional<std::string> damageNotice_{};
    std::optional<std::filesystem::path> damagedFile_{};
};

// Writes a document's whole file as one zip: the signed document under its
// file name, "statuses.txt", each notice as "notices/NN_<id>_<type>.xml" with
// its rendered text beside it as ".txt", each package under "epd/". Throws
// ArchiveError; a failure leaves no half-written zip.
void exportZip(const DocumentFile& file, const std::filesystem::path& target);

// The name of a local moment as the archive shows it: "16.12.2026 10:00:05".
std::string momentText(Moment moment);

}  // namespace kordon::archive

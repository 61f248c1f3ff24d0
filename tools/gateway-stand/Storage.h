#pragma once
// The stand's database: one SQLite file in WAL mode holding every request,
// its messages (the source document byte for byte and each notice) and every
// status change. Every statement binds its values; no SQL is built from input.
// One connection serialised by a mutex: requests of all threads see one order.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "gateway-stand/Records.h"

struct sqlite3;

namespace kordon::stand {

class StorageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The user has already sent a document with this GUID.
class DuplicateDocument : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ListFilter {
    enum class Kind {
        BySendingDate,   // newest first, with offset
        ChangedSince,    // date_update >= from
        ChangedBetween,  // from <= date_update <= to
        RegistrationNumber,
        ReleaseNumber,
        FileGuid,
        GoodsDeclarations,  // the user's goods declarations, with offset
    };
    Kind kind = Kind::BySendingDate;
    std::string value;  // number or GUID searched; first moment
    std::string to;     // last moment
    int offset = 0;
    int limit = 20;
};

struct Notice {
    int lnType = 0;
    std::string body;
};

class Storage {
public:
    explicit Storage(const std::filesystem::path& file);
    ~Storage();
    Storage(const Storage&) = delete;
    Storage& operator=(const Storage&) = delete;

    // Stores a new request and its source document (message type 0) in one
    // transaction and fills `record.id`; durable when it returns.
    void addRequest(RequestRecord& record, const std::string& body);

    std::vector<RequestRecord> listRequests(const std::string& userId, const ListFilter& filter);
    std::optional<RequestRecord> findRequest(const std::string& userId, std::int64_t id);
    std::optional<RequestRecord> findRequest(std::int64_t id);
    // Whether the user has a goods declaration named by `guid`: its НАСТД
    // identifier (doc_guid) or, before customs has given it one, its own file
    // GUID; any case.
    bool hasGoodsDeclaration(const std::string& userId, const std::string& guid);
    // nullopt when the request is not the user's
    std::optional<std::vector<MessageRecord>> listMessages(const std::string& userId,
                                                           std::int64_t requestId);
    std::optional<MessageRecord> findMessage(const std::string& userId, std::int64_t lnId);
    std::optional<std::string> sourceDocument(std::int64_t requestId);

    std::vector<std::int64_t> dueRequests(std::int64_t now);
    // The stand time of the next pending step, if any.
    std::optional<std::int64_t> earliestStep();
    // Writes the request's new state, the notice (if any) and a history line in
    // one transaction; fills the notice's number into `lnId` when given.
    void applyChange(const RequestRecord& updated, const std::optional<Notice>& notice,
                     std::int64_t* lnId = nullptr);
    // The next value of a named counter (registration numbers and the like), from 1.
    std::int64_t nextNumber(const std::string& counter);

    std::int64_t countRequests();
    std::vector<std::pair<int, std::string>> statusHistory(std::int64_t requestId);

private:
    void execute(const char* sql);
    RequestRecord readRequest(void* statement);

    std::mutex mutex_;
    sqlite3* db_ = nullptr;
};

}  // namespace kordon::stand

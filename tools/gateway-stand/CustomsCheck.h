#pragma once
// The check customs makes of a received document before accepting it: the
// signature and the signer's certificate, then the structure against the XSD
// schema of its kind where the stand's schema folder holds one. Each problem
// becomes one entry of the format-and-logic control protocol.

#include <libxml/xmlschemas.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "base/Bytes.h"
#include "gateway-stand/NoticeBuilder.h"

namespace kordon::stand {

// Parsed schemas, kept for the life of the stand (parsing R.055 takes a while).
class SchemaCache {
public:
    explicit SchemaCache(std::filesystem::path folder) : folder_(std::move(folder)) {}
    ~SchemaCache();
    SchemaCache(const SchemaCache&) = delete;
    SchemaCache& operator=(const SchemaCache&) = delete;

    const std::filesystem::path& folder() const { return folder_; }
    // Null with `error` empty when the file is not there; null with `error` set
    // when it does not load.
    xmlSchemaPtr get(const std::string& relativePath, std::string& error);

private:
    std::filesystem::path folder_;
    std::mutex mutex_;
    std::map<std::string, xmlSchemaPtr> schemas_;
};

struct CheckInput {
    std::string body;  // as received
    bool isCms = false;
    std::string userUnp;
    const std::vector<Bytes>* trustedAuthorities = nullptr;
    SchemaCache* schemas = nullptr;
    std::chrono::system_clock::time_point now;
};

// The protocol entries; none means the document passed.
std::vector<ControlEntry> customsCheck(const CheckInput& input);

}  // namespace kordon::stand

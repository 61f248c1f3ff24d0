#pragma once
// kordon-tool sign and send over several files or a folder: one password for
// the batch (a ContainerPassword, as for one file), one result line per
// document on stdout and a summary last; exit 0 only when every document was
// signed (or sent, or skipped as sent before). The options come resolved:
// the provider root and the schema folder with their defaults applied.

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

#include "journal/SendArchive.h"
#include "settings/Settings.h"

namespace kordon::tool {

// More than one name, or a folder: the command runs as a batch.
bool isBatchArguments(const std::vector<std::string>& names);

struct SignBatchOptions {
    std::vector<std::string> names;
    std::filesystem::path providerRoot;
    std::string serial;
    settings::SigningMode mode = settings::SigningMode::Norim;
    std::filesystem::path xsd;
    std::string service;
    std::string card;
    bool structureControl = true;
};
int runSignBatch(const SignBatchOptions& options, std::ostream& out, std::ostream& err);

struct SendBatchOptions {
    std::vector<std::string> names;
    std::string post;
    std::string dtGuid;
    std::string ini;
    std::filesystem::path providerRoot;
    std::filesystem::path xsd;
    bool structureControl = true;
    bool sendAgain = false;
    journal::SendArchive* archive = nullptr;  // keeps what is sent
};
int runSendBatch(const SendBatchOptions& options, std::ostream& out, std::ostream& err);

}  // namespace kordon::tool

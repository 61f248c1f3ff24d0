#pragma once
// The archive's hook in a send: a single send and a batch tell it of each
// document before it is posted and of the gateway's answer after, before the
// user is told. The window and kordon-tool give the same recorder
// (ArchiveRecorder.h); without one nothing is archived.

#include <filesystem>
#include <optional>
#include <string>

#include "documents/DocumentKind.h"

namespace kordon::journal {

// A document about to be posted.
struct PostedDocument {
    std::filesystem::path signedFile;  // its bytes are what is posted
    std::string guid;
    documents::DocumentKind kind = documents::DocumentKind::NotRecognised;
    std::string outgoingNumber{};
    std::string url{};
    std::string customsPost{};
    std::string linkedDeclaration{};
};

class SendArchive {
public:
    virtual ~SendArchive() = default;
    // Keeps the document before it goes; the reason when it cannot, and then
    // the document is not sent.
    virtual std::optional<std::string> beforePost(const PostedDocument& document) = 0;
    // The answer to the document of the last beforePost(): its request id
    // ("" when the answer named none), or the refusal.
    virtual std::optional<std::string> accepted(const std::string& requestId) = 0;
    virtual std::optional<std::string> refused(const std::string& reason) = 0;
};

// "Документ не записан в архив, он не отправлен: <reason>".
std::string archiveRefusalText(const std::string& reason);
// "Ответ шлюза не записан в архив: <reason>".
std::string archiveAnswerFailureText(const std::string& reason);

}  // namespace kordon::journal

#pragma once

// Sending several documents to the gateway in one go from the send box: the
// user confirms once for the batch, each unsigned document is signed (with
// the batch's one password) and sent, a signed copy made by the program is
// sent as it is, a ДТС goes after its declaration when both are in the
// batch, and a document the journal already holds is not sent again unless
// the user asks for it. A failure is listed and the batch goes on.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/Prompts.h"
#include "documents/BatchReport.h"
#include "journal/SendArchive.h"
#include "transport/GatewayClient.h"

namespace kordon::journal {

// Signs one document of the batch (with the batch's one password): the row
// holds the signed file when its outcome is Signed, else the reason.
using BatchSigningFunction =
    std::function<documents::BatchRow(const std::filesystem::path& source)>;

struct BatchSendEnvironment {
    Prompts& prompts;
    transport::GatewayClient& client;
    std::string baseUrl;                // WEB_SERVICE_URL
    bool deleteSourceAfterSend = true;  // FileIn_Del
    BatchSigningFunction sign;
    documents::BatchControl control;
    // Keeps each document posted and the gateway's answer; none: nothing is kept.
    SendArchive* archive = nullptr;
};

struct BatchSendOptions {
    std::string
        customsPost;  // the send box's "ПТО" (a statistical declaration and an ЭПИ take their own)
    std::string linkedDeclaration{};  // the send box's "Идентификатор ДТ в НАСТД", for a ДТС
    bool sendAgain = false;  // send documents the journal already holds
};

// "Отправить N документов в НАСТД?"
std::string batchConfirmText(std::size_t count);

inline constexpr std::string_view kBatchRevocationMessage =
    "Запрос на отзыв отправляется отдельно, из строки журнала";
inline constexpr std::string_view kBatchDeclarationNotSentMessage =
    "ДТ, к которой привязана ДТС, в этом пакете не отправлена";

// Whether a file is a signed copy the program made (".sgn.xml", ".sgn.sig"):
// the batch sends it as it is.
bool isProgramSignedCopy(const std::filesystem::path& file);

// The order a batch goes in: as chosen, except that every ДТС goes after the
// goods declarations of the batch.
std::vector<std::filesystem::path> batchSendOrder(const std::vector<std::filesystem::path>& files);

// Sends the batch. Asks once (ConfirmSend); No sends nothing and every row
// says "Действие отменено".
documents::BatchReport sendBatch(const std::vector<std::filesystem::path>& files,
                                 const BatchSendOptions& options,
                                 BatchSendEnvironment& environment);

}  // namespace kordon::journal

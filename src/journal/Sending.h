#pragma once
// The send box of the main window ("Передача ЭТД"): one customs XML file is
// signed and submitted to the gateway, addressed to a customs post; a ДТС
// names its goods declaration; a sent document is revoked by a revocation
// request sent the same way.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "base/Clipboard.h"
#include "base/IniFile.h"
#include "base/Prompts.h"
#include "documents/DocumentKind.h"
#include "journal/JournalTable.h"
#include "journal/RefreshCountdown.h"
#include "journal/SendArchive.h"
#include "transport/GatewayClient.h"
#include "transport/JsonAnswers.h"

namespace kordon::journal {

// What the send box shows.
struct SendBoxState {
    std::string file;               // "Укажите файл для передачи (*.xml):"
    std::string customsPost;        // "ПТО"
    std::string linkedDeclaration;  // "Идентификатор ДТ в НАСТД"
    std::string linkedDeclarationFile;  // "Декларация на товары (ДТ), к которой привязана ДТС:"
    bool linkedDeclarationEditable = false;  // "Редактирование"
    std::string kindLabel;
    std::string signatureLabel;
    std::string urlPreview;
    bool declarationPanelVisible = false;   // the ДТС panel
    bool chooseFromJournalVisible = false;  // "Выбор ДТ для ДТС"
};

enum class SendOutcome {
    Refused,     // a check failed; nothing was signed or sent
    NotSigned,   // the signing run made no signed file
    Cancelled,   // No at the confirmation
    HttpFailed,  // an answer other than 200 (or the body could not be read)
    Sent,
};

struct SendResult {
    SendOutcome outcome = SendOutcome::Refused;
    std::string url;
    std::string requestId;  // from the send answer
    std::string comment;
    // Command-line mode: the program ends with this code here (nullopt: it goes on).
    std::optional<int> exitCode;
};

// The signing run on a file: the signed file, or nothing (it reported why).
using SigningFunction = std::function<std::optional<std::filesystem::path>(const std::string&)>;

struct SendEnvironment {
    Prompts& prompts;
    Clipboard& clipboard;
    transport::GatewayClient& client;
    RefreshCountdown& countdown;
    std::string baseUrl;                // WEB_SERVICE_URL
    bool deleteSourceAfterSend = true;  // FileIn_Del
    bool commandLineMode = false;
    SigningFunction sign;
    std::function<void()> refreshJournal;  // sbRefresh
    // The journal's current row. A revocation goes only when that row is the
    // document the request names. Without a journal (the command line) this
    // is empty and the request is found by the document's GUID alone.
    std::function<const JournalRecord*()> currentRow;
    // Keeps each document posted and the gateway's answer; none: nothing is kept.
    SendArchive* archive = nullptr;
};

inline constexpr std::string_view kNoFileMessage = "Не указан документ для отправки";
inline constexpr std::string_view kNoPostMessage = "Не указано ПТО для отправки";
inline constexpr std::string_view kNoDeclarationMessage = "Не указана ДТ, к которой привязана ДТС";
inline constexpr std::string_view kPostNotDigitsMessage =
    "Код ПТО указывается только цифрами (например, 06611): ";
inline constexpr std::string_view kRevocationWithoutDocumentMessage =
    "В запросе на отзыв не указан идентификатор отзываемого документа (DocumentID)";
inline constexpr std::string_view kRevokedDocumentNotFoundPrefix = "Документ ";
inline constexpr std::string_view kRevokedDocumentNotFoundSuffix =
    ", отзыв которого запрошен, не найден в журнале. Запрос на отзыв не отправлен.";
inline constexpr std::string_view kRevocationRowMismatchMessage =
    "Запрос на отзыв относится к другому документу, чем выбранная строка журнала.\r\n"
    "Выберите в журнале отзываемый документ и отправьте запрос снова.";
// A signed file that does not load is never sent (a signed message whose
// signature does not verify would otherwise go out as plain XML); the
// reader's reason follows.
inline constexpr std::string_view kUnreadableSignedFileMessage =
    "Подписанный файл не прочитан, документ не отправлен: ";
inline constexpr std::string_view kAlreadySignedMessage =
    "! ИСХОДНЫЙ ДОКУМЕНТ НЕ ДОЛЖЕН\r\nИМЕТЬ ЭЦП !";
inline constexpr std::string_view kConfirmSendMessage = "Отправить документ\r\nв НАСТД?";
inline constexpr std::string_view kCancelledMessage = "Действие отменено";
inline constexpr std::string_view kRevocationSentMessage = "ОТЗЫВ ЭТД ОТПРАВЛЕН!";
inline constexpr std::string_view kNotDeclarationMessage = "Тип документа не ДТ!";
inline constexpr std::string_view kMissingFilePrefix = "Файл для отправки не найден: ";
inline constexpr std::string_view kSignedLabel = "Документ подписан ЭЦП.";
inline constexpr std::string_view kSourceSignedLabel = "Исходный документ с ЭЦП!";

// The query parameters of an ЭПД send ("pto_id=99999" on the test stand,
// "dt_guid", "remark"), joined by "&"; the remark must be encoded already.
std::string epdParameters(const transport::GatewayUrls& urls, const std::string& dtGuid,
                          const std::string& encodedRemark);

class SendBox {
public:
    explicit SendBox(SendEnvironment environment) : env_(std::move(environment)) {}

    SendBoxState& state() { return state_; }
    const SendBoxState& state() const { return state_; }
    // WEB_SERVICE_URL and FileIn_Del as the settings hold them now.
    void setBaseUrl(std::string baseUrl) { env_.baseUrl = std::move(baseUrl); }
    void setDeleteSourceAfterSend(bool on) { env_.deleteSourceAfterSend = on; }
    // A send of the command line: its result may end the program.
    void setCommandLineMode(bool on) { env_.commandLineMode = on; }

    // The file box changed (typed, chosen, or set by the revocation).
    void setFile(const std::string& file);
    // ac_Post_OAIS.
    SendResult post();
    // "X" of the send box.
    void clear();

    // "Выбор ДТ для ДТС": the journal's current row, when it is a declaration.
    bool chooseDeclarationFromJournal(const JournalRecord* row);
    // "Выбор " of the declaration picker.
    void chooseDeclaration(const JournalRecord& row);

    // The last answer text and parse trace.
    const std::string& answerText() const { return answerText_; }

private:
    // What post() learns while it checks the box before signing.
    struct Checked {
        documents::DocumentKind kind = documents::DocumentKind::NotRecognised;
        std::string dtGuid;         // the declaration a ДТС or ЭПД is linked to
        std::int64_t revokeId = 0;  // the request a revocation revokes
    };
    // The box post() shows when it refuses before signing; nothing when it may sign.
    std::optional<PromptMessage> refusalBeforeSigning(const std::string& source, Checked& checked);
    void clearBox();
    void hideDeclarationPanel();
    // Finds the request a revocation file revokes into requestId: the one of
    // the document its DocumentID names, found by a journal query by that GUID
    // (and, with a journal, the current row's). The refusal to show when it is
    // not found or the current row is another document; nothing when found.
    std::optional<PromptMessage> revokedRequest(const std::string& source, std::int64_t& requestId);

    SendEnvironment env_;
    SendBoxState state_;
    std::string answerText_;
    transport::ParseTrace trace_;
};

// The revocation request.
struct RevocationRequest {
    std::string requestGuid;   // ID of RequestInfo, upper case
    std::string text;          // the file's bytes (UTF-8, CR LF)
    bool reasonSplit = false;  // the reason held "]]>" and its CDATA section was split
    std::string fileName() const { return requestGuid + "_RV.xml"; }
};

// The namespace of the revocation request: "RevocationNamespace" of section
// "OAIS", else the customs service's host-based URI.
inline constexpr std::string_view kDefaultRevocationNamespace =
    "http://www.customs.gov.by/ServiceISZL";
std::string revocationNamespace(const IniFile& settings);

RevocationRequest buildRevocationRequest(const std::string& fileGuid, const std::string& reason,
                                         const std::string& namespaceUri,
                                         const std::string& requestGuid);

struct RevokeEnvironment {
    Prompts& prompts;
    std::string namespaceUri;
    std::string sourceFolder;  // setting IN of section FILE
    std::function<std::string()> newGuid;
};

// sbRevoke: asks the reason, writes the request file for the current row and
// puts it into the send box. Returns the written file.
std::optional<std::filesystem::path> revokeCurrentRow(const JournalRecord* row, SendBox& box,
                                                      const RevokeEnvironment& environment);

// Whether "Отзыв ЭТД" is enabled for a row.
bool revocationAllowed(const JournalRecord* row);

inline constexpr std::string_view kRevocationReasonLabel = "Введите причину отзыва:";

}  // namespace kordon::journal

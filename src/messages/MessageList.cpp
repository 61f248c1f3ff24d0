/*
 * Backs the message window of one request: it loads the list, opens or saves single messages, and
 * pauses background activity while the window is up. Opening a list fills two parallel vectors,
 * the raw descriptors for the archive and the display rows, and later calls address both by one
 * index. Viewing and saving share one fetch step, which applies the access check first, then tries
 * the archive, then the gateway. A list must therefore be opened before a message is viewed or
 * saved.
 */
#include "messages/MessageList.h"

#include <filesystem>

#include "base/AtomicFile.h"
#include "base/TextCodec.h"
#include "crypto/CryptoErrors.h"
#include "journal/OfflineJournal.h"
#include "journal/Workbook.h"
#include "messages/MessageArchiving.h"
#include "transport/HttpTransport.h"

namespace kordon::messages {

namespace {

namespace fs = std::filesystem;

// Writes a file the user chose; false after the error box when it fails.
bool writeChosenFile(Prompts& prompts, const std::string& file, std::string_view text) {
    // Any standard exception becomes an error box and false, so a caller can hold back its success
    // message.
    try {
        writeFileAtomically(fs::path(file), text, FileAccess::OwnerOnly);
        return true;
    } catch (const std::exception& error) {
        prompts.inform(error.what(), std::string(certificates::kErrorCaption), PromptIcon::Error);
        return false;
    }
}

}  // namespace

SourceDocumentAccess::SourceDocumentAccess(Environment environment)
    : env_(std::move(environment)) {}

SourceDocumentAccess::~SourceDocumentAccess() = default;

// Passes at once in ID card mode or when the selected certificate's container is already open.
// Otherwise it opens the container and reads its public key, and only a full success is
// remembered, so a failed check starts afresh next time.
bool SourceDocumentAccess::check() {
    if (env_.idCardMode && env_.idCardMode())
        return true;
    const auto& key = env_.certificate.keyData;
    // A provider type of 0 counts as no certificate, the same as missing key data.
    if (!key || key->providerType == 0) {
        env_.prompts.inform(std::string(kNoCertificateMessage),
                            std::string(certificates::kErrorCaption), PromptIcon::Error);
        return false;
    }
    // Selecting a certificate with another container makes the names differ, so the new container
    // is opened instead of relying on the old one.
    if (opened_ && openedContainer_ == key->containerName)
        return true;
    // The raiser is on only around the opening, when the provider may ask for a password. It is
    // switched off before the error box below.
    if (env_.raiser)
        env_.raiser(true);
    std::uint32_t code = 0;
    try {
        opened_ =
            env_.provider.acquireContainer(key->containerName, key->providerType, env_.prompts);
    } catch (const crypto::CryptoError& error) {
        code = error.code();
        // Drops a container held from an earlier certificate, otherwise the test below would take
        // it for the new one.
        opened_.reset();
    }
    if (env_.raiser)
        env_.raiser(false);
    if (!opened_) {
        // The code is still 0 when the provider returned nothing without throwing; the bad keyset
        // text is shown then.
        env_.prompts.inform(
            certificates::containerOpenErrorText(code ? code : crypto::error::kBadKeyset),
            std::string(certificates::kErrorCaption), PromptIcon::Error);
        return false;
    }
    // A container can open and yet hold no usable key, so reading the public key is the actual
    // test.
    try {
        (void)opened_->publicKey();
    } catch (const crypto::CryptoError&) {
        opened_.reset();
        env_.prompts.inform(std::string(kNoKeyMessage), std::string(certificates::kErrorCaption),
                            PromptIcon::Error);
        return false;
    }
    openedContainer_ = key->containerName;
    return true;
}

// The identifier "12-34/5" gives "12345.xml", and one without digits gives "message.xml". With an
// empty folder the bare file name is returned.
std::string messageFileName(const std::string& inputFolder, const std::string& ln_id) {
    std::string digits;
    for (char c : ln_id)
        if (c >= '0' && c <= '9')
            digits += c;
    if (digits.empty())
        digits = "message";
    std::string folder = inputFolder;
    if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/'))
        folder.pop_back();
    if (folder.empty())
        return digits + ".xml";
    return (fs::path(folder) / (digits + ".xml")).string();
}

// CR, LF and CR LF each end a line, so "a", LF, "b" becomes two lines that both end with CR LF. A
// last line without an ending gets one, and empty input stays empty.
std::string messageFileText(std::string_view received) {
    std::string text;
    text.reserve(received.size() + received.size() / 32 + 2);
    std::size_t start = 0;
    while (start < received.size()) {
        std::size_t end = received.find_first_of("\r\n", start);
        if (end == std::string_view::npos)
            end = received.size();
        text.append(received.substr(start, end - start));
        text += "\r\n";
        // Steps over the LF of a CR LF pair, which would otherwise be written as an extra blank
        // line.
        if (end < received.size() && received[end] == '\r' && end + 1 < received.size() &&
            received[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
    return text;
}

MessageList::MessageList(MessageListEnvironment environment) : env_(std::move(environment)) {}

bool MessageList::open(const std::string& requestId) {
    // The previous list goes first, so a failed opening leaves no rows of another request behind.
    rows_.clear();
    files_.clear();
    caption_.clear();
    requestId_ = requestId;
    MessageFetch fetch(env_.client, env_.baseUrl, env_.prompts);
    FilesList files = fetch.list(requestId, true);
    const transport::HttpAnswer& answer = env_.client.transport().lastAnswer();
    // The archive steps in only when the gateway was unreachable and gave no rows.
    if (env_.archive && files.rows.empty() && journal::gatewayUnreachable(answer)) {
        // The gateway gone: the list the archive keeps, without a word.
        try {
            files.rows = archivedMessageList(*env_.archive, requestId);
        } catch (const archive::ArchiveError& failure) {
            env_.prompts.inform(failure.what(), "Сообщение", PromptIcon::Warning);
        }
        // Rows from the archive replace the gateway's failure; with none found, the failure is
        // still shown below.
        if (!files.rows.empty())
            files.failure.reset();
    }
    if (files.failure)
        env_.prompts.show(*files.failure);
    // An answer that has text but no rows still opens the window, with an empty list.
    if (answer.HTTP_DocumentCoding.empty() && files.rows.empty())
        return false;
    files_ = files.rows;
    rows_ = messageRows(files.rows);
    caption_ = std::string(kListCaptionPrefix) + requestId;
    // Only rows of a 200 answer are recorded. The body is absent here because the list carries
    // descriptors alone.
    if (answer.ResultCode == 200)
        for (std::size_t i = 0; i < files_.size(); ++i)
            keepInArchive(i, std::nullopt);
    return true;
}

// A row of the list, with its body once fetched, into the archive; a failure
// to write is told and the message is still shown.
void MessageList::keepInArchive(std::size_t row, const std::optional<std::string>& body) {
    if (!env_.archive || row >= files_.size())
        return;
    if (std::optional<std::string> failure =
            archiveMessage(*env_.archive, requestId_, files_[row], body))
        env_.prompts.inform(*failure, "Сообщение", PromptIcon::Warning);
}

// The caller must have checked the index. True means that access was granted, not that the gateway
// answered 200.
bool MessageList::fetch(std::size_t index, std::string& received) {
    const MessageRow& row = rows_[index];
    // This stands before the archive lookup, so a source document kept locally needs the same
    // right. Without an access callback it is refused.
    if (row.ln_type == "0" && (!env_.sourceDocumentAccess || !env_.sourceDocumentAccess()))
        return false;
    // A message fetched once opens from the archive, the gateway not asked.
    if (env_.archive) {
        std::optional<std::string> kept;
        try {
            kept = archivedMessageBody(*env_.archive, requestId_, row.ln_id);
        } catch (const archive::ArchiveError&) {
            // Fetched from the gateway as if it had never been kept.
        }
        if (kept) {
            received = std::move(*kept);
            return true;
        }
    }
    transport::GatewayUrls urls(env_.baseUrl);
    const transport::HttpAnswer answer =
        env_.client.sendGatewayRequest(urls.file(row.ln_id), transport::GatewayRequestKind::Get);
    received = answer.HTTP_Document;
    // Only a 200 body is kept, since a kept body is opened later without asking the gateway and an
    // error answer would stay in its place.
    if (answer.ResultCode == 200)
        keepInArchive(index, received);
    return true;
}

MessageView MessageList::view(std::size_t index) {
    MessageView shown;
    if (index >= rows_.size())
        return shown;
    const MessageRow& row = rows_[index];
    std::string received;
    if (!fetch(index, received)) {
        shown.xmlPage = kNoRightLine;
        // The notice is filled by hand because nothing was rendered. Only type "0" can be refused,
        // hence the source document mark.
        shown.notice.heading = messageTypeName(row.ln_type);
        shown.notice.sourceDocument = true;
        return shown;
    }
    shown.fetched = true;
    // A body in the suite's code page is shown readable, never as nothing.
    shown.xmlPage =
        isValidUtf8(received) ? received : decodeToUtf8Lenient(received, CodePage::Windows1251);
    // The reader takes the encoding from the body's own declaration.
    shown.notice = renderNotice(row.ln_type, received);
    if (!shown.notice.error.empty())
        env_.prompts.inform(shown.notice.error, std::string(certificates::kErrorCaption),
                            PromptIcon::Error);
    return shown;
}

// Saves the received bytes with only the line ends changed, not the converted text of the view, so
// the encoding named in the XML still fits.
void MessageList::saveXml(std::size_t index) {
    if (index >= rows_.size())
        return;
    std::string received;
    if (!fetch(index, received))
        return;
    std::string folder = env_.inputFolder;
    if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/'))
        folder.pop_back();
    std::error_code ignored;
    // A missing folder is reported, but the save dialog still opens and the user can choose
    // another place.
    if (!folder.empty() && !fs::is_directory(fs::path(folder), ignored))
        transport::showPlainMessage(env_.prompts, std::string(kInputFolderMissing) + folder);
    const auto file = env_.prompts.chooseSaveFile(
        {"", folder, "All file|*.*|Extensible markup language|*.xml;",
         messageFileName(env_.inputFolder, rows_[index].ln_id), "xml", 1});
    if (!file)
        return;
    const std::string target = withDefaultSuffix(*file, "xml");
    if (writeChosenFile(env_.prompts, target, messageFileText(received)))
        transport::showPlainMessage(env_.prompts, std::string(kSavedMessage) + target);
}

void MessageList::saveText(const std::string& text) {
    const auto file =
        env_.prompts.chooseSaveFile({"", "", "Text file|*.txt|All file|*.*", "", "txt", 0});
    if (file)
        writeChosenFile(env_.prompts, withDefaultSuffix(*file, "txt"), text);
}

void MessageList::saveProtocol(const ProtocolGrid& grid) {
    const auto chosen =
        env_.prompts.chooseSaveFile({"", "", "Excel|*.xlsx|All file|*.*", "", "xlsx", 0});
    if (!chosen)
        return;
    // The workbook is of the modern format, whatever extension was typed.
    const fs::path file = fs::path(*chosen).replace_extension(".xlsx");
    try {
        // A row with fewer cells than the header is filled up with empty texts, which also keeps
        // the index within the row.
        journal::writeWorkbook(file, kProtocolSheet, grid.header, grid.rows.size(),
                               [&](std::size_t row, std::size_t column) {
                                   return column < grid.rows[row].size() ? grid.rows[row][column]
                                                                         : std::string();
                               });
    } catch (const journal::WorkbookError& error) {
        env_.prompts.inform(journal::workbookFailureText(error.what()),
                            std::string(journal::kWorkbookFailureCaption), PromptIcon::Warning,
                            true);
    }
}

// Each callback may be empty, and its step is then skipped. The states of the notifications and
// the new data window are read before they are changed, so what was off or hidden beforehand stays
// so afterwards.
void runPaused(const ModalPause& pause,
               const std::function<void(std::function<void()> shown)>& modal) {
    if (pause.stopRefresh)
        pause.stopRefresh();
    const bool notifications = pause.notificationsOn && pause.notificationsOn();
    if (notifications && pause.switchNotifications)
        pause.switchNotifications(false);
    const bool newData = pause.newDataWindowVisible && pause.newDataWindowVisible();
    if (newData && pause.showNewDataWindow)
        pause.showNewDataWindow(false);
    // Lets the window be shown again once, though the modal code may call the function and it is
    // called again below.
    bool reshown = false;
    // Captures local variables by reference, so the modal code must not keep it for use after this
    // function returns.
    auto shown = [&] {
        if (newData && !reshown && pause.showNewDataWindow) {
            reshown = true;
            pause.showNewDataWindow(true);
        }
    };
    modal(shown);
    // Covers modal code that ended without calling it.
    shown();
    if (pause.restartRefresh)
        pause.restartRefresh();
    if (notifications && pause.switchNotifications)
        pause.switchNotifications(true);
}

}  // namespace kordon::messages

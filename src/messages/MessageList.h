#pragma once
// The message list of one journal record, decided without a window: the
// list query, viewing one message (the source document only after the access
// check), saving the message as received, the rendered text and the control
// protocol, and what is paused while the list is open.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/Prompts.h"
#include "certificates/CertificateSelection.h"
#include "messages/MessageFetch.h"
#include "messages/NoticeRenderer.h"
#include "transport/GatewayClient.h"

namespace kordon::archive {
class Archive;
}

namespace kordon::messages {

inline constexpr std::string_view kListCaptionPrefix = "СПИСОК СООБЩЕНИЙ по документу ";
inline constexpr std::string_view kNoRightLine = "Нет права на просмотр и сохранение информации.";
inline constexpr std::string_view kNoCertificateMessage = "Не выбран сертификат для работы";
inline constexpr std::string_view kNoKeyMessage = "Ключ не определен";
inline constexpr std::string_view kInputFolderMissing =
    "УКАЗАННЫЙ ПУТЬ К *.XML ФАЙЛАМ  НЕ СУЩЕСТВУЕТ \r\n";
inline constexpr std::string_view kSavedMessage = "Выгрузка завершена\r\n";
inline constexpr std::string_view kProtocolSheet = "ControlLog";

// The source document access check: the user's signing certificate must be
// usable on this machine. With the ID card signing mode it passes at once;
// otherwise the certificate's key container is opened (the provider may ask
// for its password) and kept open for the rest of the session.
class SourceDocumentAccess {
public:
    struct Environment {
        crypto::CryptoProvider& provider;
        Prompts& prompts;
        const certificates::SigningCertificate& certificate;
        std::function<bool()> idCardMode;
        // Switches the provider window raiser on (true) and off (false).
        std::function<void(bool)> raiser;
    };
    explicit SourceDocumentAccess(Environment environment);
    ~SourceDocumentAccess();

    // Shows its own error box and returns false when the check fails.
    bool check();

private:
    Environment env_;
    std::unique_ptr<crypto::KeyContext> opened_;
    std::string openedContainer_;
};

struct MessageListEnvironment {
    Prompts& prompts;
    transport::GatewayClient& client;
    std::string baseUrl;      // WEB_SERVICE_URL
    std::string inputFolder;  // IN of section FILE
    std::function<bool()> sourceDocumentAccess;
    // The local archive: the list and each body fetched are kept in it, a
    // body kept there opens without the gateway, and when the gateway cannot
    // be reached the list is the archive's.
    archive::Archive* archive = nullptr;
};

// What the window shows of one message.
struct MessageView {
    bool fetched = false;  // false: the access check failed, nothing was asked
    std::string xmlPage;   // the body as UTF-8 text, or kNoRightLine
    RenderedNotice notice;
};

// The saved message's proposed file: the input folder and the message's
// identifier kept to its digits, so no answer can steer the path.
std::string messageFileName(const std::string& inputFolder, const std::string& ln_id);

// The text written for "Выгрузить XML": the body's lines, each ended with CR LF.
std::string messageFileText(std::string_view received);

class MessageList {
public:
    explicit MessageList(MessageListEnvironment environment);

    // WEB_SERVICE_URL and the input folder changed (the settings dialog).
    void setFolders(std::string baseUrl, std::string inputFolder) {
        env_.baseUrl = std::move(baseUrl);
        env_.inputFolder = std::move(inputFolder);
    }

    // "files/<id>" of the record; false (after "ОПИСАНИЕ ОШИБКИ ОТСУТСТВУЕТ.")
    // when the answer has no text and the window is not to be shown. Invalid
    // answers show their messages and keep the rows read before the fault.
    bool open(const std::string& requestId);
    const std::string& caption() const { return caption_; }
    const std::vector<MessageRow>& rows() const { return rows_; }

    // "Просмотр сообщения", Enter or a double click: fetches the row's message
    // and renders it. XML that does not read is reported once.
    MessageView view(std::size_t row);

    // "Выгрузить XML": the message as received into a file the user chooses.
    void saveXml(std::size_t row);
    // "Сохранить" of the text page.
    void saveText(const std::string& text);
    // "Сохранить" of the protocol page: the grid as the sheet "ControlLog".
    void saveProtocol(const ProtocolGrid& grid);

private:
    // The message's body as received; false when the access check refused it.
    bool fetch(std::size_t row, std::string& received);
    void keepInArchive(std::size_t row, const std::optional<std::string>& body);

    MessageListEnvironment env_;
    std::string caption_;
    std::string requestId_;
    std::vector<TJsonResponseFiles> files_;
    std::vector<MessageRow> rows_;
};

// What is paused while the modal list is open: the journal's refresh timer
// and countdown, and the update notifications (switched off and back on).
struct ModalPause {
    std::function<void()> stopRefresh;     // the timer stops
    std::function<void()> restartRefresh;  // the countdown from zero, the timer runs
    std::function<bool()> notificationsOn;
    std::function<void(bool)> switchNotifications;
    std::function<bool()> newDataWindowVisible;
    std::function<void(bool)> showNewDataWindow;
};

// Runs `modal` with everything of ModalPause paused around it; a notification
// window that was visible is shown again on top once `shown` is called by
// the modal window (or when it ends).
void runPaused(const ModalPause& pause,
               const std::function<void(std::function<void()> shown)>& modal);

}  // namespace kordon::messages

#pragma once
// The message list of a request as the gateway gives it ("files/<id>"), the
// names of the message types, and the two fetches other operations use: the
// first message of a type (the source document is type "0") and the
// annulment details of a cancelled request.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Prompts.h"
#include "transport/GatewayClient.h"
#include "transport/JsonAnswers.h"

namespace kordon::messages {

// The box shown for a message list answer without text.
inline constexpr std::string_view kEmptyAnswerMessage = "ОПИСАНИЕ ОШИБКИ ОТСУТСТВУЕТ.";

// One message descriptor of a "files/<id>" answer, each member as text.
struct TJsonResponseFiles {
    std::string ln_id;
    std::string date_of;
    std::string ln_type;
};

// One row of the message list window: the descriptor with its moment in
// display form and the name of its type.
struct MessageRow {
    std::string ln_id;
    std::string date_of;  // "18.12.2019 17:04"
    std::string ln_type;
    std::string ln_type_name;  // at most 100 characters; "*" for a type without a name
};

// The name of a message type ("Исходный документ" for 0); "*" for a type
// without a name (a code that is not a whole number included).
std::string messageTypeName(const std::string& typeCode);

// The list rows of the descriptors, in the gateway's order.
std::vector<MessageRow> messageRows(const std::vector<TJsonResponseFiles>& files);

// Reads a "files" answer. Shows the message of the first fault (not a JSON
// object, a missing member) and keeps the descriptors read before it; an
// object without "files" (or with a "files" that is not a list) gives an
// empty list. Member values are kept as text whatever their JSON type.
// A read that stops on a fault carries the message to show for it.
struct FilesList {
    std::vector<TJsonResponseFiles> rows;
    std::optional<PromptMessage> failure = std::nullopt;
};
FilesList readFilesList(std::string_view text);

class MessageFetch {
public:
    MessageFetch(transport::GatewayClient& client, std::string baseUrl, Prompts& prompts)
        : client_(client), baseUrl_(std::move(baseUrl)), prompts_(prompts) {}

    // The body, as received, of the first message whose type text begins with
    // `typeCode`; empty when there is none.
    std::string firstMessageOfType(const std::string& requestId, const std::string& typeCode);

    // The annulment number and moment of a cancelled request; nullopt when
    // the request has no cancellation notice.
    std::optional<transport::CancellationDetails> cancellationDetails(const std::string& requestId);

    // The message list of a request; empty when the answer's text is empty
    // (its failure then "ОПИСАНИЕ ОШИБКИ ОТСУТСТВУЕТ." when `reportEmpty`).
    // The caller shows the failure.
    FilesList list(const std::string& requestId, bool reportEmpty);

    // As a lookup for the list readers.
    transport::CancellationLookup lookup() {
        return [this](const std::string& id) { return cancellationDetails(id); };
    }

private:
    transport::GatewayClient& client_;
    std::string baseUrl_;
    Prompts& prompts_;
};

// The annulment details in a cancellation notice (s:Body /
// DocumentCancellationNotice / NoticeInfo, found as the notice renderer
// finds them); nullopt when the text is not such a notice.
std::optional<transport::CancellationDetails> readCancellationNotice(std::string_view xml);

}  // namespace kordon::messages

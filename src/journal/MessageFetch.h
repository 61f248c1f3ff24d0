#pragma once
// The two fetches of a request's messages that other operations use: the
// first message of a type (the source document is type "0") and the
// annulment details of a cancelled request.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Prompts.h"
#include "transport/GatewayClient.h"
#include "transport/JsonAnswers.h"

namespace kordon::journal {

// One message descriptor of a "files/<id>" answer, each member as text.
struct TJsonResponseFiles {
    std::string ln_id;
    std::string date_of;
    std::string ln_type;
};

// The name of a message type ("Исходный документ" for 0); "*" for a type
// without a name.
std::string messageTypeName(const std::string& typeCode);

// Reads a "files" answer. Shows the message of the first fault (not a JSON
// object, a missing member) and keeps the descriptors read before it; an
// object without "files" gives an empty list.
std::vector<TJsonResponseFiles> readFilesList(std::string_view text, Prompts& prompts);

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

    // As a lookup for the list readers.
    transport::CancellationLookup lookup() {
        return [this](const std::string& id) { return cancellationDetails(id); };
    }

private:
    std::vector<TJsonResponseFiles> list(const std::string& requestId, bool reportEmpty);

    transport::GatewayClient& client_;
    std::string baseUrl_;
    Prompts& prompts_;
};

// The annulment details in a cancellation notice (s:Body /
// DocumentCancellationNotice / NoticeInfo); nullopt when the text is not
// such a notice.
std::optional<transport::CancellationDetails> readCancellationNotice(std::string_view xml);

}  // namespace kordon::journal

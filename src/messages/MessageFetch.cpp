/*
 * Fetches the message list of a request from the gateway, turns its JSON into descriptors and
 * display rows, and picks single messages out of it. MessageFetch::list does the request and
 * leaves parsing to readFilesList; a fault travels back inside FilesList instead of being thrown
 * or shown. firstMessageOfType and cancellationDetails build on list, show that fault themselves,
 * still search the rows read before it, and fetch the first match with a second request. A
 * cancellation notice then goes through readCancellationNotice, which reads the XML.
 */
#include "messages/MessageFetch.h"

#include <nlohmann/json.hpp>

#include "base/DateText.h"
#include "documents/CustomsDocument.h"
#include "transport/TextHelpers.h"

namespace kordon::messages {

namespace {

// A string is taken without its JSON quotes and other values as their JSON text, so both "5" and 5
// give 5, and null gives the word null.
std::string memberText(const nlohmann::json& value) {
    return value.is_string() ? value.get<std::string>() : value.dump();
}

}  // namespace

std::string messageTypeName(const std::string& typeCode) {
    static const std::pair<const char*, const char*> kNames[] = {
        {"0", "Исходный документ"},
        {"2", "Извещение об отказе в принятии документа в ИСТО"},
        {"3", "Извещение о принятии документа в ИСТО"},
        {"4", "Извещение об отказе в регистрации документа"},
        {"5", "Извещение о номере регистрации документа"},
        {"6", "Исполнение требований"},
        {"7", "Извещение об отказе выдачи разрешения/свидетельства"},
        {"8", "Извещение о выдаче разрешения/свидетельства"},
        {"9", "Извещение об ошибке обработки документа"},
        {"12", "Извещение о выдаче разрешения (отказа) на проведение операций с товарами"},
        {"15", "Извещение об отказе в регистрации (возврате) документа"},
        {"18", "Извещение об отзыве ЭТД"},
        {"20", "Извещение об аннулировании документа"},
        {"23", "Уведомление о промежуточном решении таможенного органа"},
        {"27", "Извещение о результатах рассмотрения ЭПИ уполномоченными органами"},
    };
    long long code = 0;
    if (!transport::parseWholeNumber(typeCode, code))
        return "*";
    // The parsed number is printed again and compared with the table, so the match depends on the
    // value and not on how the code was spelled.
    for (const auto& [known, name] : kNames)
        if (std::to_string(code) == known)
            return name;
    return "*";
}

std::vector<MessageRow> messageRows(const std::vector<TJsonResponseFiles>& files) {
    std::vector<MessageRow> rows;
    rows.reserve(files.size());
    for (const auto& file : files)
        rows.push_back({file.ln_id, formatGatewayDate(file.date_of), file.ln_type,
                        messageTypeName(file.ln_type)});
    return rows;
}

FilesList readFilesList(std::string_view text) {
    FilesList read;
    // Returns a copy of the result so far, so the rows already read travel with the failure.
    const auto failure = [&read](std::string message) {
        read.failure = PromptMessage{.text = std::move(message), .caption = "Kordon"};
        return read;
    };
    // With exceptions turned off, malformed text yields a discarded value, which is not an object
    // and so falls into the same failure as a JSON array or number.
    nlohmann::json root = nlohmann::json::parse(text, nullptr, false);
    if (!root.is_object())
        return failure(std::string(transport::kJsonObjectFailure));
    auto files = root.find("files");
    if (files == root.end() || !files->is_array())
        return read;
    // A row is added only when its three members were found. If the second item lacks date_of, the
    // result holds the first row and a failure naming date_of; later items are not read.
    for (const auto& item : *files) {
        TJsonResponseFiles row;
        for (auto [name, target] :
             {std::pair{"ln_id", &row.ln_id}, std::pair{"date_of", &row.date_of},
              std::pair{"ln_type", &row.ln_type}}) {
            auto member = item.is_object() ? item.find(name) : item.end();
            if (!item.is_object() || member == item.end())
                return failure(std::string(transport::kMissingFieldPrefix) + name);
            *target = memberText(*member);
        }
        read.rows.push_back(std::move(row));
    }
    return read;
}

FilesList MessageFetch::list(const std::string& requestId, bool reportEmpty) {
    transport::GatewayUrls urls(baseUrl_);
    transport::HttpAnswer answer =
        client_.sendGatewayRequest(urls.files(requestId), transport::GatewayRequestKind::Get);
    // An empty text never reaches the JSON reader, which would report it as a malformed answer;
    // the caller decides through reportEmpty whether it counts as a failure.
    if (answer.HTTP_DocumentCoding.empty()) {
        FilesList empty;
        if (reportEmpty)
            empty.failure = PromptMessage{.text = std::string(kEmptyAnswerMessage),
                                          .caption = "Сообщение",
                                          .icon = PromptIcon::Warning,
                                          .topmost = true};
        return empty;
    }
    return readFilesList(answer.HTTP_DocumentCoding);
}

std::string MessageFetch::firstMessageOfType(const std::string& requestId,
                                             const std::string& typeCode) {
    // An empty list answer passes silently here, unlike in cancellationDetails: the caller just
    // gets an empty body.
    const FilesList files = list(requestId, false);
    if (files.failure)
        prompts_.show(*files.failure);
    for (const auto& row : files.rows) {
        // Tests only the beginning of the type text, so the code "2" also accepts "20" or "23";
        // the first match in the gateway's order wins.
        if (row.ln_type.rfind(typeCode, 0) == 0) {
            transport::GatewayUrls urls(baseUrl_);
            return client_
                .sendGatewayRequest(urls.file(row.ln_id), transport::GatewayRequestKind::Get)
                .HTTP_Document;
        }
    }
    return {};
}

std::optional<transport::CancellationDetails> MessageFetch::cancellationDetails(
    const std::string& requestId) {
    const FilesList files = list(requestId, true);
    if (files.failure)
        prompts_.show(*files.failure);
    for (const auto& row : files.rows) {
        if (row.ln_type.rfind("20", 0) == 0) {
            transport::GatewayUrls urls(baseUrl_);
            transport::HttpAnswer answer = client_.sendGatewayRequest(
                urls.file(row.ln_id), transport::GatewayRequestKind::Get);
            // The first matching row decides: if its notice cannot be read, the result is nullopt
            // and later rows are not tried.
            return readCancellationNotice(answer.HTTP_DocumentCoding);
        }
    }
    return std::nullopt;
}

std::optional<transport::CancellationDetails> readCancellationNotice(std::string_view xml) {
    // Kept outside the try block because the nodes found below belong to this document and must
    // not outlive it.
    std::optional<documents::CustomsDocument> document;
    try {
        document.emplace(documents::parseCustomsDocument(xml, "", false));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const xmlNode* body = documents::findElementByName(document->root(), "s:Body");
    // Without an s:Body element the search for the notice starts at the document root, so a bare
    // notice is read as well.
    const xmlNode* notice =
        documents::findElementByName(body ? body : document->root(), "DocumentCancellationNotice");
    const xmlNode* info = notice ? documents::findElementByName(notice, "NoticeInfo") : nullptr;
    if (!info)
        return std::nullopt;
    transport::CancellationDetails details;
    // Only direct children of NoticeInfo count, and whitespace nodes between them are skipped. If
    // an element is repeated the last one wins; a missing one leaves its field unset while the
    // details are still returned.
    for (const xmlNode* child = info->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE)
            continue;
        const std::string name = documents::qualifiedName(child);
        if (name == "DateCancelled")
            details.dateCancelled = documents::elementText(child);
        else if (name == "CancelledNumber")
            details.cancelledNumber = documents::elementText(child);
    }
    return details;
}

}  // namespace kordon::messages

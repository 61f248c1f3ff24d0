/*
 * Asks the gateway for the message descriptors of a request, picks the first whose type text
 * begins with a given code and downloads that message by its ln_id. Both lookups go through list,
 * which sends the request and leaves the JSON to readFilesList. The source message is returned as
 * text, while a cancellation notice is parsed with libxml2 into its number and date. A search that
 * finds nothing ends in an empty string or nullopt.
 */
#include "journal/MessageFetch.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>

#include "transport/HttpTransport.h"

namespace kordon::journal {

namespace {

std::string memberText(const nlohmann::json& value) {
    // dump would put quotes round a string, so strings are taken directly; a number 5 becomes "5"
    // and null becomes "null".
    return value.is_string() ? value.get<std::string>() : value.dump();
}

// The qualified name of an element, "prefix:name" or "name".
std::string qualifiedName(const xmlNode* node) {
    std::string name = reinterpret_cast<const char*>(node->name);
    if (node->ns && node->ns->prefix)
        return reinterpret_cast<const char*>(node->ns->prefix) + (":" + name);
    return name;
}

// The first element below `from` (depth first) with this name: a name with
// a prefix matches the qualified name, one without matches the local name.
xmlNode* findBelow(xmlNode* from, const std::string& name) {
    // A null start gives nullptr, which lets calls be chained without a check between them.
    for (xmlNode* child = from ? from->children : nullptr; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE)
            continue;
        // The prefix is compared as the document spells it, not by its namespace address: "s:Body"
        // needs the prefix s, while "NoticeInfo" matches under any prefix.
        bool match =
            name.find(':') != std::string::npos
                ? qualifiedName(child) == name
                : std::strcmp(reinterpret_cast<const char*>(child->name), name.c_str()) == 0;
        if (match)
            return child;
        // The whole subtree of a child is searched before its next sibling, so matches come in
        // document order.
        if (xmlNode* deeper = findBelow(child, name))
            return deeper;
    }
    return nullptr;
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
    // The whole text must equal the code: "20" has a name, but "20" followed by more text gives
    // "*".
    for (const auto& [code, name] : kNames)
        if (typeCode == code)
            return name;
    return "*";
}

std::vector<TJsonResponseFiles> readFilesList(std::string_view text, Prompts& prompts) {
    std::vector<TJsonResponseFiles> rows;
    // The false turns parse exceptions off; broken text then yields a discarded value, which is
    // not an object and takes the branch below.
    nlohmann::json root = nlohmann::json::parse(text, nullptr, false);
    if (!root.is_object()) {
        transport::showPlainMessage(prompts, std::string(transport::kJsonObjectFailure));
        return rows;
    }
    auto files = root.find("files");
    if (files == root.end() || !files->is_array())
        return rows;
    for (const auto& item : *files) {
        TJsonResponseFiles row;
        for (auto [name, target] :
             {std::pair{"ln_id", &row.ln_id}, std::pair{"date_of", &row.date_of},
              std::pair{"ln_type", &row.ln_type}}) {
            // An item that is not an object counts as lacking its first member, so ln_id is the
            // one reported.
            auto member = item.is_object() ? item.find(name) : item.end();
            if (!item.is_object() || member == item.end()) {
                transport::showPlainMessage(prompts,
                                            std::string(transport::kMissingFieldPrefix) + name);
                // The row is added only after all three members are read, so a half-filled one is
                // dropped here.
                return rows;
            }
            *target = memberText(*member);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<TJsonResponseFiles> MessageFetch::list(const std::string& requestId, bool reportEmpty) {
    transport::GatewayUrls urls(baseUrl_);
    transport::HttpAnswer answer =
        client_.sendGatewayRequest(urls.files(requestId), transport::GatewayRequestKind::Get);
    if (answer.HTTP_DocumentCoding.empty()) {
        // cancellationDetails asks for this warning; firstMessageOfType stays silent and just
        // returns an empty text.
        if (reportEmpty)
            prompts_.inform("ОПИСАНИЕ ОШИБКИ ОТСУТСТВУЕТ.", "Сообщение", PromptIcon::Warning, true);
        return {};
    }
    return readFilesList(answer.HTTP_DocumentCoding, prompts_);
}

std::string MessageFetch::firstMessageOfType(const std::string& requestId,
                                             const std::string& typeCode) {
    for (const auto& row : list(requestId, false)) {
        // rfind from position 0 can match only at the start: code "0" accepts "0" and "0 text",
        // but not "20".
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
    for (const auto& row : list(requestId, true)) {
        if (row.ln_type.rfind("20", 0) == 0) {
            transport::GatewayUrls urls(baseUrl_);
            transport::HttpAnswer answer = client_.sendGatewayRequest(
                urls.file(row.ln_id), transport::GatewayRequestKind::Get);
            // The first notice decides: if it can't be read the result is nullopt, and later rows
            // are not tried.
            return readCancellationNotice(answer.HTTP_DocumentCoding);
        }
    }
    return std::nullopt;
}

std::optional<transport::CancellationDetails> readCancellationNotice(std::string_view xml) {
    // The limit of 67108864 bytes also keeps the cast to int below in range.
    if (xml.empty() || xml.size() > 64 * 1024 * 1024)
        return std::nullopt;
    // The given encoding takes precedence over the one the XML declares. NONET forbids network
    // access while parsing, and the other two flags keep libxml2 from printing its messages.
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
        xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, "UTF-8",
                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
        &xmlFreeDoc);
    if (!doc)
        return std::nullopt;
    xmlNode* root = xmlDocGetRootElement(doc.get());
    // The search starts at the document, so the root itself may be s:Body.
    xmlNode top{};
    // findBelow reads only the children of its start node, so this is all top needs. The document
    // does not know of top, and freeing it leaves top alone.
    top.children = root;
    // Each search runs inside the element found before it; a miss passes null down the chain, so
    // the one check of info covers all three.
    xmlNode* body = findBelow(&top, "s:Body");
    xmlNode* notice = findBelow(body, "DocumentCancellationNotice");
    xmlNode* info = findBelow(notice, "NoticeInfo");
    if (!info)
        return std::nullopt;
    transport::CancellationDetails details;
    for (xmlNode* child = info->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE)
            continue;
        // libxml2 returns a copy that the caller must release with xmlFree; the text is copied
        // into a string before that happens.
        std::unique_ptr<xmlChar, decltype(xmlFree)> content(xmlNodeGetContent(child), xmlFree);
        std::string text = content ? reinterpret_cast<const char*>(content.get()) : "";
        // Names are compared without prefix. If an element is repeated the last one wins, and a
        // missing one leaves its field as it was constructed.
        if (std::strcmp(reinterpret_cast<const char*>(child->name), "DateCancelled") == 0)
            details.dateCancelled = text;
        else if (std::strcmp(reinterpret_cast<const char*>(child->name), "CancelledNumber") == 0)
            details.cancelledNumber = text;
    }
    return details;
}

}  // namespace kordon::journal

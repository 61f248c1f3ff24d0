#include <algorithm>
#include <cctype>

#include "base/Guid.h"
#include "gateway-stand/DocumentInspector.h"
#include "gateway-stand/JsonAnswers.h"
#include "gateway-stand/Routes.h"
#include "gateway-stand/XmlTools.h"

namespace kordon::stand {

bool isGuid(const std::string& text) {
    if (text.size() != 36)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i])))
            return false;
    }
    return true;
}

bool readId(const std::string& text, std::int64_t& id) {
    if (text.empty() || text.size() > 18 ||
        !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); }))
        return false;
    id = std::stoll(text);
    return true;
}

namespace {

std::string queryText(const StandRequest& request, const char* name) {
    const std::string* value = request.queryValue(name);
    if (!value)
        return {};
    std::string text = *value;
    auto blank = [](unsigned char c) { return c == ' ' || c == '\t'; };
    text.erase(text.begin(), std::find_if_not(text.begin(), text.end(), blank));
    text.erase(std::find_if_not(text.rbegin(), text.rend(), blank).base(), text.end());
    return text;
}

bool cmsHeader(const StandRequest& request) {
    const std::string* line = request.header("isCMS");
    if (!line)
        return false;
    std::string value;
    for (char c : *line)
        if (c != ' ' && c != '\t')
            value += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return value == "true";
}

bool isPostCode(const std::string& text) {
    return !text.empty() && text.size() <= 10 &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

StandAnswer badRequest(const std::string& description) {
    return errorAnswer(400, 400, description);
}

StandAnswer storeRequest(StandContext& context, RequestRecord& record, const std::string& body) {
    try {
        context.storage.addRequest(record, body);
    } catch (const DuplicateDocument&) {
        return badRequest("Документ с идентификатором " + record.fileGuid + " уже был отправлен");
    } catch (const StorageError&) {
        return errorAnswer(500, 500, "Ошибка сохранения документа на шлюзе");
    }
    return jsonAnswer(sendAnswerJson(record));
}

RequestRecord newRecord(StandContext& context, const StandUser& user, const std::string& guid,
                        const DocumentFacts& facts, bool isCms) {
    RequestRecord r;
    r.userId = user.userId;
    r.fileGuid = guid;
    r.kind = facts.kind;
    r.edType = facts.edType;
    r.statusId = 0;
    r.dateOf = r.dateUpdate = gatewayMoment(context.clock.now());
    r.g05 = facts.goodsCount;
    r.isCms = isCms;
    r.stage = LifeStage::Received;
    r.nextStepAt = context.clock.nowSeconds() + context.config.timing.checkSeconds;
    return r;
}

}  // namespace

StandAnswer acceptDocument(StandContext& context, const StandUser& user,
                           const StandRequest& request, const std::string& guid, bool prechecked) {
    if (!isGuid(guid))
        return errorAnswer(406, 406, "Неверная структура имени файла.");
    if (request.body.empty())
        return badRequest("Не передан документ");
    const bool isCms = cmsHeader(request);
    DocumentFacts facts = inspectDocument(request.body, isCms);
    if (!facts.readable)
        return badRequest(facts.problem);
    if (facts.kind == kRevocationRequest)
        return badRequest("Запрос на отзыв документа направляется методом revoke");

    std::string post = queryText(request, "pto_id");
    if (post.empty() && kindNeedsCustomsPost(facts.kind))
        return badRequest("Не указан код таможенного поста (pto_id)");
    if (!post.empty()) {
        if (!isPostCode(post))
            return badRequest("Неверный код таможенного поста: " + post);
        const auto& posts = context.config.customsPosts;
        if (!posts.empty() && std::find(posts.begin(), posts.end(), post) == posts.end())
            return badRequest("Таможенный пост " + post + " не обслуживается шлюзом");
    }
    std::string dtGuid = queryText(request, "dt_guid");
    if ((facts.kind == kValueDeclarationForm1 || facts.kind == kValueDeclarationForm2) &&
        dtGuid.empty())
        return badRequest("Для ДТС не указана декларация на товары (dt_guid)");
    if (!dtGuid.empty() && !isGuid(dtGuid))
        return badRequest("Неверный идентификатор декларации на товары (dt_guid): " + dtGuid);
    // The remark is the outgoing number as the declarant wrote it, blanks included.
    const std::string* remarkValue = request.queryValue("remark");
    std::string remark = remarkValue ? *remarkValue : std::string();
    if (remark.size() > 200)
        return badRequest("Слишком длинное примечание (remark)");

    RequestRecord record = newRecord(context, user, guid, facts, isCms);
    record.ptoCode = post;
    record.dtGuid = dtGuid;
    record.remark = remark;
    record.precheckedByAdmin = prechecked;
    return storeRequest(context, record, request.body);
}

StandAnswer acceptRevocation(StandContext& context, const StandUser& user,
                             const StandRequest& request, const std::string& targetId,
                             bool prechecked) {
    std::int64_t id = 0;
    if (!readId(targetId, id))
        return badRequest("Неверный идентификатор запроса: " + targetId);
    auto target = context.storage.findRequest(user.userId, id);
    if (!target)
        return errorAnswer(404, 404, "Запрос " + targetId + " не найден");
    if (request.body.empty())
        return badRequest("Не передан запрос на отзыв");
    const bool isCms = cmsHeader(request);
    DocumentFacts facts = inspectDocument(request.body, isCms);
    if (!facts.readable)
        return badRequest(facts.problem);
    if (facts.kind != kRevocationRequest)
        return badRequest("Документ не является запросом на отзыв (DocumentRevocationRequest)");
    // The revocation request is known by the ID of its RequestInfo.
    std::string guid;
    std::string error;
    if (auto doc = parseXml(facts.xml, error)) {
        if (xmlNode* info = findElementByName(xmlDocGetRootElement(doc.get()), "RequestInfo")) {
            xmlChar* value = xmlGetNoNsProp(info, reinterpret_cast<const xmlChar*>("ID"));
            guid = value ? reinterpret_cast<const char*>(value) : "";
            xmlFree(value);
        }
    }
    if (!isGuid(guid))
        guid = newGuid();
    RequestRecord record = newRecord(context, user, guid, facts, isCms);
    record.targetId = target->id;
    record.ptoCode = target->ptoCode;
    record.precheckedByAdmin = prechecked;
    return storeRequest(context, record, request.body);
}

void registerDocumentRoutes(Router& router, StandContext& context) {
    const std::string base = kBasePath;
    router.add("POST", base + "request/{}", [&context](const StandRequest& request) {
        auto access = context.access.gatewayUser(request);
        if (access.refusal)
            return *access.refusal;
        return acceptDocument(context, *access.user, request, request.pathParts.at(0), false);
    });

    router.add("POST", base + "revoke/{}", [&context](const StandRequest& request) {
        auto access = context.access.gatewayUser(request);
        if (access.refusal)
            return *access.refusal;
        return acceptRevocation(context, *access.user, request, request.pathParts.at(0), false);
    });
}

}  // namespace kordon::stand

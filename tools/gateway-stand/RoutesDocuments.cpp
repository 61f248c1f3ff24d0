#include <algorithm>
#include <cctype>

#include "base/Guid.h"
#include "gateway-stand/DocumentInspector.h"
#include "gateway-stand/JsonAnswers.h"
#include "gateway-stand/Routes.h"

namespace kordon::stand {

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

bool sameGuidText(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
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

// The body of a send or a revocation read; the answer to send instead when
// there is none or it cannot be read.
std::optional<StandAnswer> readBody(const StandRequest& request, const char* missing,
                                    DocumentFacts& facts) {
    if (request.body.empty())
        return badRequest(missing);
    facts = inspectDocument(request.body, cmsHeader(request));
    if (!facts.readable)
        return badRequest(facts.problem);
    return std::nullopt;
}

RequestRecord newRecord(StandContext& context, const StandUser& user, const std::string& guid,
                        const DocumentFacts& facts) {
    RequestRecord r;
    r.userId = user.userId;
    r.fileGuid = guid;
    r.kind = facts.kind;
    r.edType = facts.edType;
    r.statusId = 0;
    r.dateOf = r.dateUpdate = gatewayMoment(context.clock.now());
    r.g05 = facts.goodsCount;
    r.isCms = facts.cmsMessage;
    r.stage = LifeStage::Received;
    r.nextStepAt = context.clock.nowSeconds() + context.config.timing.checkSeconds;
    return r;
}

}  // namespace

StandAnswer acceptDocument(StandContext& context, const StandUser& user,
                           const StandRequest& request, const std::string& guid, bool prechecked) {
    if (!isGuid(guid))
        return errorAnswer(406, 406, "Неверная структура имени файла.");
    DocumentFacts facts;
    if (auto refusal = readBody(request, "Не передан документ", facts))
        return *refusal;
    if (facts.kind == documents::DocumentKind::RevocationRequest)
        return badRequest("Запрос на отзыв документа направляется методом revoke");
    // A signed document is known by the identifier its signature names; sent
    // under another GUID it would be registered as a document it is not.
    if (!facts.signedId.empty() && !sameGuidText(facts.signedId, guid))
        return errorAnswer(406, 406,
                           "Неверная структура имени файла. GUID в адресе запроса (" + guid +
                               ") не совпадает с идентификатором документа (" + facts.signedId +
                               ")");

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
    if (isValueDeclaration(facts.kind) && dtGuid.empty())
        return badRequest("Для ДТС не указана декларация на товары (dt_guid)");
    if (!dtGuid.empty() && !isGuid(dtGuid))
        return badRequest("Неверный идентификатор декларации на товары (dt_guid): " + dtGuid);
    if (!dtGuid.empty()) {
        bool known = false;
        try {
            known = context.storage.hasGoodsDeclaration(user.userId, dtGuid);
        } catch (const StorageError&) {
            return errorAnswer(500, 500, "Ошибка чтения списка деклараций");
        }
        if (!known)
            return badRequest("Декларация на товары (dt_guid) " + dtGuid +
                              " не найдена среди деклараций пользователя");
    }
    // The remark is the outgoing number as the declarant wrote it, blanks included.
    const std::string* remarkValue = request.queryValue("remark");
    std::string remark = remarkValue ? *remarkValue : std::string();
    if (remark.size() > 200)
        return badRequest("Слишком длинное примечание (remark)");

    RequestRecord record = newRecord(context, user, guid, facts);
    record.ptoCode = post;
    record.dtGuid = dtGuid;
    record.remark = remark;
    record.precheckedByAdmin = prechecked;
    return storeRequest(context, record, request.body);
}

StandAnswer acceptRevocation(StandContext& context, const StandUser& user,
                             const StandRequest& request, const std::string& targetId,
                             bool prechecked) {
    auto [target, unknownTarget] = findUserRequest(context, user, targetId);
    if (unknownTarget)
        return *unknownTarget;
    DocumentFacts facts;
    if (auto refusal = readBody(request, "Не передан запрос на отзыв", facts))
        return *refusal;
    if (facts.kind != documents::DocumentKind::RevocationRequest)
        return badRequest("Документ не является запросом на отзыв (DocumentRevocationRequest)");
    // The revocation request is known by the ID of its RequestInfo.
    std::string guid = facts.revocationId;
    if (!isGuid(guid))
        guid = newGuid();
    RequestRecord record = newRecord(context, user, guid, facts);
    record.targetId = target->id;
    record.ptoCode = target->ptoCode;
    record.precheckedByAdmin = prechecked;
    return storeRequest(context, record, request.body);
}

void registerDocumentRoutes(Router& router, StandContext& context) {
    const std::string base = kBasePath;
    addUserRoute(router, context, "POST", base + "request/{}",
                 [&context](const StandRequest& request, const StandUser& user) {
                     return acceptDocument(context, user, request, request.pathParts.at(0), false);
                 });

    addUserRoute(router, context, "POST", base + "revoke/{}",
                 [&context](const StandRequest& request, const StandUser& user) {
                     return acceptRevocation(context, user, request, request.pathParts.at(0),
                                             false);
                 });
}

}  // namespace kordon::stand

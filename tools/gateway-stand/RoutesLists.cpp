#include "gateway-stand/JsonAnswers.h"
#include "gateway-stand/Routes.h"

namespace kordon::stand {

namespace {

constexpr int kDefaultLimit = 20;
constexpr int kMaxLimit = 1000;

StandAnswer badRequest(const std::string& description) {
    return errorAnswer(400, 400, description);
}

// Reads a non-negative whole number parameter; false when present but not one.
bool numberParameter(const StandRequest& request, const char* name, int fallback, int maximum,
                     int& value) {
    value = fallback;
    const std::string* text = request.queryValue(name);
    if (!text)
        return true;
    std::int64_t number = 0;
    if (!readId(*text, number) || number > maximum)
        return false;
    value = static_cast<int>(number);
    return true;
}

bool momentParameter(const StandRequest& request, const char* name, std::string& value) {
    const std::string* text = request.queryValue(name);
    return text && readGatewayMoment(*text, value);
}

// The page of a list (limit, offset); an answer to send instead when it is wrong.
std::optional<StandAnswer> readPage(const StandRequest& request, ListFilter& filter) {
    if (!numberParameter(request, "limit", kDefaultLimit, kMaxLimit, filter.limit) ||
        filter.limit == 0)
        return badRequest("Неверное значение параметра limit (от 1 до " +
                          std::to_string(kMaxLimit) + ")");
    if (!numberParameter(request, "offset", 0, 100000000, filter.offset))
        return badRequest("Неверное значение параметра offset");
    return std::nullopt;
}

}  // namespace

std::optional<StandAnswer> readListFilter(const StandRequest& request, ListFilter& filter) {
    if (auto refusal = readPage(request, filter))
        return refusal;
    using Kind = ListFilter::Kind;
    if (request.queryValue("date_update")) {
        filter.kind = Kind::ChangedSince;
        if (!momentParameter(request, "date_update", filter.value))
            return badRequest(
                "Неверный формат даты в параметре date_update (ожидается ГГГГ-ММ-ДДTчч:мм:сс)");
    } else if (request.queryValue("date_from") || request.queryValue("date_to")) {
        filter.kind = Kind::ChangedBetween;
        if (!momentParameter(request, "date_from", filter.value))
            return badRequest(
                "Неверный формат даты в параметре date_from (ожидается ГГГГ-ММ-ДДTчч:мм:сс)");
        if (!momentParameter(request, "date_to", filter.to))
            return badRequest(
                "Неверный формат даты в параметре date_to (ожидается ГГГГ-ММ-ДДTчч:мм:сс)");
    } else if (const std::string* regNo = request.queryValue("reg_no")) {
        // An empty number would list every document not registered yet.
        if (regNo->empty())
            return badRequest("Не указан регистрационный номер (reg_no)");
        filter.kind = Kind::RegistrationNumber;
        filter.value = *regNo;
    } else if (const std::string* appNo = request.queryValue("app_no")) {
        if (appNo->empty())
            return badRequest("Не указан номер выпуска (app_no)");
        filter.kind = Kind::ReleaseNumber;
        filter.value = *appNo;
    } else if (const std::string* guid = request.queryValue("file_guid")) {
        if (guid->empty())
            return badRequest("Не указан идентификатор документа (file_guid)");
        filter.kind = Kind::FileGuid;
        filter.value = *guid;
    } else {
        filter.kind = Kind::BySendingDate;
    }
    return std::nullopt;
}

namespace {

bool wantsDecisions(const StandRequest& request) {
    const std::string* value = request.queryValue("reqDecisions");
    return value && *value == "true";
}

}  // namespace

void registerListRoutes(Router& router, StandContext& context) {
    const std::string base = kBasePath;
    addUserRoute(router, context, "GET", base + "requests",
                 [&context](const StandRequest& request, const StandUser& user) {
                     ListFilter filter;
                     if (auto refusal = readListFilter(request, filter))
                         return *refusal;
                     try {
                         auto rows = context.storage.listRequests(user.userId, filter);
                         // Asked what changed since a moment, the gateway
                         // answers 200 only when something did.
                         if (rows.empty() && filter.kind == ListFilter::Kind::ChangedSince)
                             return errorAnswer(404, 404,
                                                "Нет документов, измененных после " + filter.value);
                         return jsonAnswer(requestListJson(rows, wantsDecisions(request)));
                     } catch (const StorageError&) {
                         return errorAnswer(500, 500, "Ошибка чтения списка документов");
                     }
                 });

    addUserRoute(router, context, "GET", base + "request/{}",
                 [&context](const StandRequest& request, const StandUser& user) {
                     auto [row, refusal] = findUserRequest(context, user, request.pathParts.at(0));
                     return refusal ? *refusal : jsonAnswer(singleRequestJson(*row));
                 });

    addUserRoute(router, context, "GET", base + "dt",
                 [&context](const StandRequest& request, const StandUser& user) {
                     ListFilter filter;
                     if (auto refusal = readPage(request, filter))
                         return *refusal;
                     filter.kind = ListFilter::Kind::GoodsDeclarations;
                     try {
                         return jsonAnswer(requestListJson(
                             context.storage.listRequests(user.userId, filter), false));
                     } catch (const StorageError&) {
                         return errorAnswer(500, 500, "Ошибка чтения списка деклараций");
                     }
                 });
}

}  // namespace kordon::stand

#include "gateway-stand/Routes.h"

#include <algorithm>
#include <cctype>

#include "gateway-stand/JsonAnswers.h"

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

void addUserRoute(Router& router, StandContext& context, const std::string& method,
                  const std::string& pattern, UserRouteHandler handler) {
    router.add(method, pattern,
               [&context, handler = std::move(handler)](const StandRequest& request) {
                   auto access = context.access.gatewayUser(request);
                   if (access.refusal)
                       return *access.refusal;
                   return handler(request, *access.user);
               });
}

RequestLookup findUserRequest(StandContext& context, const StandUser& user,
                              const std::string& idText) {
    RequestLookup lookup;
    std::int64_t id = 0;
    if (!readId(idText, id))
        lookup.refusal = errorAnswer(400, 400, "Неверный идентификатор запроса: " + idText);
    else if (!(lookup.record = context.storage.findRequest(user.userId, id)))
        lookup.refusal = errorAnswer(404, 404, "Запрос " + idText + " не найден");
    return lookup;
}

}  // namespace kordon::stand

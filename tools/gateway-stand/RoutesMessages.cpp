#include "gateway-stand/JsonAnswers.h"
#include "gateway-stand/Routes.h"

namespace kordon::stand {

void registerMessageRoutes(Router& router, StandContext& context) {
    const std::string base = kBasePath;
    addUserRoute(router, context, "GET", base + "files/{}",
                 [&context](const StandRequest& request, const StandUser& user) {
                     auto [row, refusal] = findUserRequest(context, user, request.pathParts.at(0));
                     if (refusal)
                         return *refusal;
                     auto rows = context.storage.listMessages(user.userId, row->id);
                     if (!rows)
                         return errorAnswer(404, 404,
                                            "Запрос " + request.pathParts.at(0) + " не найден");
                     return jsonAnswer(messageListJson(*rows));
                 });

    addUserRoute(
        router, context, "GET", base + "file/{}",
        [&context](const StandRequest& request, const StandUser& user) {
            std::int64_t lnId = 0;
            if (!readId(request.pathParts.at(0), lnId))
                return errorAnswer(400, 400,
                                   "Неверный идентификатор сообщения: " + request.pathParts.at(0));
            auto message = context.storage.findMessage(user.userId, lnId);
            if (!message)
                return errorAnswer(404, 404,
                                   "Сообщение " + request.pathParts.at(0) + " не найдено");
            // The source document goes back byte for byte; a CMS message is Base64 text.
            bool xml = !message->body.empty() && message->body.find('<') != std::string::npos;
            return StandAnswer{200,
                               xml ? "application/xml; charset=utf-8" : "text/plain; charset=utf-8",
                               message->body};
        });
}

}  // namespace kordon::stand

#include <algorithm>
#include <iterator>
#include <nlohmann/json.hpp>

#include "gateway-stand/JsonAnswers.h"
#include "gateway-stand/Routes.h"

namespace kordon::stand {

namespace {

bool fromLoopback(const StandRequest& request) {
    const auto& a = request.remoteAddress;
    return a == "127.0.0.1" || a == "::1" || a == "::ffff:127.0.0.1";
}

std::optional<StandAnswer> adminRefusal(StandContext& context, const StandRequest& request) {
    if (!fromLoopback(request))
        return errorAnswer(403, 403, "Управление стендом доступно только с этого компьютера");
    return context.access.checkServiceToken(request, context.config.adminTokenSha256);
}

// Moves the stand clock forward by `seconds`, running every step at the moment
// it falls due, so that a document's notices carry the times of its life.
int advanceClock(StandContext& context, std::int64_t seconds) {
    const std::int64_t end = context.clock.nowSeconds() + seconds;
    int steps = 0;
    for (int guard = 0; guard < 100000; ++guard) {
        auto next = context.storage.earliestStep();
        if (!next || *next > end)
            break;
        if (*next > context.clock.nowSeconds())
            context.clock.advance(*next - context.clock.nowSeconds());
        int ran = context.life.runDueSteps();
        steps += ran;
        if (ran == 0)
            break;
    }
    if (end > context.clock.nowSeconds())
        context.clock.advance(end - context.clock.nowSeconds());
    steps += context.life.runDueSteps();
    return steps;
}

}  // namespace

void registerAdminRoutes(Router& router, StandContext& context) {
    router.add("POST", "/StandAdmin/clock/advance", [&context](const StandRequest& request) {
        if (auto refusal = adminRefusal(context, request))
            return *refusal;
        const std::string* text = request.queryValue("seconds");
        std::int64_t seconds = 0;
        if (!text || !readId(*text, seconds) || seconds > 10LL * 365 * 24 * 3600)
            return errorAnswer(400, 400, "Неверное значение параметра seconds");
        int steps = advanceClock(context, seconds);
        nlohmann::ordered_json answer;
        answer["now"] = gatewayMoment(context.clock.now());
        answer["steps"] = steps;
        return jsonAnswer(answer.dump());
    });

    // The update site: "version", "notice" and "failures" (the number of
    // 503 answers before the file is served again), each optional; answers
    // the site's state with the number of GETs of the file so far.
    router.add("POST", "/StandAdmin/update", [&context](const StandRequest& request) {
        if (auto refusal = adminRefusal(context, request))
            return *refusal;
        std::int64_t failures = -1;
        const std::string* failuresText = request.queryValue("failures");
        if (failuresText && (!readId(*failuresText, failures) || failures > 100))
            return errorAnswer(400, 400, "Неверное значение параметра failures");
        UpdateSite& site = context.updateSite;
        std::lock_guard lock(site.mutex);
        if (const std::string* version = request.queryValue("version"))
            site.version = *version;
        if (const std::string* notice = request.queryValue("notice"))
            site.notice = *notice;
        if (failuresText)
            site.failuresLeft = static_cast<int>(failures);
        nlohmann::ordered_json answer;
        answer["version"] = site.version;
        answer["notice"] = site.notice;
        answer["failures"] = site.failuresLeft;
        answer["requests"] = site.requests;
        return jsonAnswer(answer.dump());
    });

    router.add(
        "POST", "/StandAdmin/requests/{}/events/{}", [&context](const StandRequest& request) {
            if (auto refusal = adminRefusal(context, request))
                return *refusal;
            std::int64_t id = 0, type = 0;
            if (!readId(request.pathParts.at(0), id) || !readId(request.pathParts.at(1), type))
                return errorAnswer(400, 400, "Неверный идентификатор запроса или тип события");
            static const int known[] = {6, 7, 9, 11, 20, 23, 27};
            if (std::find(std::begin(known), std::end(known), type) == std::end(known))
                return errorAnswer(400, 400, "Неизвестный тип события " + request.pathParts.at(1));
            const std::string* text = request.queryValue("text");
            auto error = context.life.trigger(id, static_cast<InspectorEvent>(type),
                                              text ? *text : std::string());
            if (error)
                return errorAnswer(409, 409, *error);
            auto row = context.storage.findRequest(id);
            return jsonAnswer(singleRequestJson(*row));
        });

    // Stores a document as if it had passed the customs check (demos, and
    // tests of the customs life that need no signed document).
    router.add("POST", "/StandAdmin/users/{}/request/{}", [&context](const StandRequest& request) {
        if (auto refusal = adminRefusal(context, request))
            return *refusal;
        const StandUser* user = nullptr;
        for (const auto& candidate : context.config.users)
            if (candidate.userId == request.pathParts.at(0))
                user = &candidate;
        if (!user)
            return errorAnswer(404, 404, "Пользователь " + request.pathParts.at(0) + " не найден");
        return acceptDocument(context, *user, request, request.pathParts.at(1), true);
    });

    router.add("POST", "/StandAdmin/users/{}/revoke/{}", [&context](const StandRequest& request) {
        if (auto refusal = adminRefusal(context, request))
            return *refusal;
        for (const auto& user : context.config.users)
            if (user.userId == request.pathParts.at(0))
                return acceptRevocation(context, user, request, request.pathParts.at(1), true);
        return errorAnswer(404, 404, "Пользователь " + request.pathParts.at(0) + " не найден");
    });

    router.add("GET", "/StandAdmin/requests/{}/history", [&context](const StandRequest& request) {
        if (auto refusal = adminRefusal(context, request))
            return *refusal;
        std::int64_t id = 0;
        if (!readId(request.pathParts.at(0), id))
            return errorAnswer(400, 400, "Неверный идентификатор запроса");
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const auto& [status, at] : context.storage.statusHistory(id))
            list.push_back({{"status_id", status}, {"at", at}});
        return jsonAnswer(list.dump());
    });
}

}  // namespace kordon::stand

#include "transport/JsonAnswers.h"

#include <chrono>
#include <cstdio>
#include <limits>
#include <nlohmann/json.hpp>

#include "base/DateText.h"
#include "transport/GatewayClient.h"
#include "transport/HttpTransport.h"
#include "transport/StatusTable.h"
#include "transport/TextHelpers.h"

namespace kordon::transport {
namespace {

using nlohmann::json;

// A member's value as text: a string unchanged, a number in decimal, null as
// the empty text.
std::string valueText(const json& value) {
    switch (value.type()) {
        case json::value_t::string:
            return value.get<std::string>();
        case json::value_t::null:
            return {};
        case json::value_t::boolean:
            return value.get<bool>() ? "true" : "false";
        default:
            return value.dump();
    }
}

std::optional<std::int32_t> wholeNumber(const json& value) {
    long long number = 0;
    if (value.is_number_integer()) {
        if (value.is_number_unsigned()) {
            auto unsignedValue = value.get<unsigned long long>();
            if (unsignedValue >
                static_cast<unsigned long long>(std::numeric_limits<std::int32_t>::max())) {
                return std::nullopt;
            }
            number = static_cast<long long>(unsignedValue);
        } else {
            number = value.get<long long>();
        }
    } else if (value.is_number_float()) {
        double d = value.get<double>();
        if (!(d >= std::numeric_limits<std::int32_t>::min() &&
              d <= std::numeric_limits<std::int32_t>::max())) {
            return std::nullopt;
        }
        number = static_cast<long long>(d);
    } else if (value.is_string()) {
        if (!parseWholeNumber(value.get<std::string>(), number))
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    if (number < std::numeric_limits<std::int32_t>::min() ||
        number > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(number);
}

enum class Conversion { Text, Status, GatewayDate, Goods };

struct MemberRule {
    const char* member;
    std::string JournalRecord::*field;  // nullptr for status and g05
    Conversion conversion;
};

const MemberRule kMembers[] = {
    {"id", &JournalRecord::id, Conversion::Text},
    {"status_id", nullptr, Conversion::Status},
    {"reg_no", &JournalRecord::reg_no, Conversion::Text},
    {"app_no", &JournalRecord::app_no, Conversion::Text},
    {"date_update", &JournalRecord::date_update, Conversion::Text},
    {"date_reg", &JournalRecord::date_reg, Conversion::Text},
    {"date_app", &JournalRecord::date_app, Conversion::Text},
    {"date_arrival", &JournalRecord::date_arrival, Conversion::GatewayDate},
    {"date_storage", &JournalRecord::date_storage, Conversion::GatewayDate},
    {"storage_no", &JournalRecord::storage_no, Conversion::Text},
    {"date_vehicleReg", &JournalRecord::date_vehicleReg, Conversion::GatewayDate},
    {"vehicleReg_no", &JournalRecord::vehicleReg_no, Conversion::Text},
    {"file_guid", &JournalRecord::file_guid, Conversion::Text},
    {"ed_type", &JournalRecord::tipdoc, Conversion::Text},
    {"date_of", &JournalRecord::date_of, Conversion::Text},
    {"remark", &JournalRecord::remark, Conversion::Text},
    {"doc_guid", &JournalRecord::doc_guid, Conversion::Text},
    {"pto_code", &JournalRecord::pto_code, Conversion::Text},
    {"g05", nullptr, Conversion::Goods},
    {"lnp", &JournalRecord::lnp, Conversion::Text},
};

void missing(Prompts& prompts, std::string_view member) {
    showPlainMessage(prompts, std::string(kMissingFieldPrefix) + std::string(member));
}

// The trace of a list of decision texts.
void traceDecisions(const json& element, const char* member, ParseTrace& trace) {
    auto list = element.find(member);
    size_t count = list != element.end() && list->is_array() ? list->size() : 0;
    trace.push_back(std::string(member) + ".Count = " + std::to_string(count));
    if (count == 0)
        return;
    for (const auto& decision : *list)
        trace.push_back(valueText(decision));
}

std::string memberText(const json& element, const char* member) {
    if (!element.is_object())
        return {};
    auto found = element.find(member);
    return found == element.end() ? std::string() : valueText(*found);
}

// Writes the decisions of one request to the trace; false when the required
// list of authorized bodies is missing.
bool traceDecisionsInfo(const json& decisions, ParseTrace& trace, Prompts& prompts) {
    trace.push_back("----- decisions_info.Count = " + std::to_string(decisions.size()) + " -----");
    trace.push_back("------------decisions_info[ 0 }------------ ");
    auto bodies = decisions.find("authorized_body");
    if (bodies == decisions.end() || !bodies->is_array()) {
        missing(prompts, "authorized_body");
        return false;
    }
    for (const auto& body : *bodies)
        trace.push_back("Name  => " + memberText(body, "name"));
    if (auto tsmp = decisions.find("tsmp_info"); tsmp != decisions.end() && tsmp->is_array()) {
        trace.push_back("-----  tsmp_info.Count = " + std::to_string(tsmp->size()) + " -----");
        for (const auto& element : *tsmp) {
            trace.push_back("tsmp_regNo => " + memberText(element, "tsmp_regNo"));
            traceDecisions(element, "tsmp_decisions", trace);
        }
    }
    if (auto goods = decisions.find("goods_info"); goods != decisions.end() && goods->is_array()) {
        trace.push_back("----- goods_info.Count = " + std::to_string(goods->size()));
        for (const auto& element : *goods) {
            trace.push_back("transp_no => " + memberText(element, "transp_no"));
            trace.push_back("date_transp => " + memberText(element, "date_transp"));
            traceDecisions(element, "goods_decisions", trace);
        }
    }
    return true;
}

json parseObject(std::string_view text) {
    json parsed = json::parse(text, nullptr, false);
    if (parsed.is_discarded())
        return json(json::value_t::discarded);
    return parsed;
}

}  // namespace

std::string annulmentMoment(std::string_view dateCancelled) {
    int year = 0;
    unsigned month = 0, day = 0, hour = 0, minute = 0;
    std::string text(dateCancelled);
    char tail = 0;
    if (text.size() < 16 ||
        std::sscanf(text.c_str(), "%4d-%2u-%2uT%2u:%2u%c", &year, &month, &day, &hour, &minute,
                    &tail) < 5 ||
        text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':') {
        return text;
    }
    std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(month),
                                     std::chrono::day(day)};
    if (!date.ok() || hour > 23 || minute > 59)
        return text;
    auto moment =
        std::chrono::sys_days(date) + std::chrono::hours(hour + 3) + std::chrono::minutes(minute);
    auto days = std::chrono::floor<std::chrono::days>(moment);
    std::chrono::year_month_day shifted(days);
    auto time = std::chrono::hh_mm_ss(moment - days);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d",
                  static_cast<int>(shifted.year()), static_cast<unsigned>(shifted.month()),
                  static_cast<unsigned>(shifted.day()), static_cast<int>(time.hours().count()),
                  static_cast<int>(time.minutes().count()));
    return buffer;
}

ListReadResult readRequestList(std::string_view text, std::vector<JournalRecord>& table,
                               ParseTrace& trace, Prompts& prompts,
                               const CancellationLookup& cancellation) {
    table.clear();
    trace.clear();
    json root = parseObject(text);
    if (root.is_discarded()) {
        showPlainMessage(prompts, std::string(kItemNotAssigned));
        return ListReadResult::NotJson;
    }
    if (!root.is_object()) {
        showPlainMessage(prompts, std::string(kJsonObjectFailure));
        return ListReadResult::NotJson;
    }
    trace.push_back("js.Count = " + std::to_string(root.size()));
    auto requests = root.find("requests");
    if (requests == root.end() || requests->is_null())
        return ListReadResult::Complete;
    if (!requests->is_array()) {
        showPlainMessage(prompts, std::string(kJsonObjectFailure));
        return ListReadResult::NotJson;
    }
    for (const auto& element : *requests) {
        JournalRecord record;
        record.g05 = 0;
        for (const auto& rule : kMembers) {
            auto found = element.is_object() ? element.find(rule.member) : element.end();
            if (!element.is_object() || found == element.end()) {
                if (rule.conversion == Conversion::Text && rule.field == &JournalRecord::id) {
                    missing(prompts, rule.member);
                    return ListReadResult::Stopped;
                }
                continue;
            }
            const json& value = *found;
            trace.push_back(std::string(rule.member) + " => " + valueText(value));
            switch (rule.conversion) {
                case Conversion::Text:
                    record.*rule.field = valueText(value);
                    break;
                case Conversion::GatewayDate:
                    record.*rule.field = formatGatewayDate(valueText(value));
                    break;
                case Conversion::Status:
                    record.status_id = wholeNumber(value).value_or(0);
                    break;
                case Conversion::Goods:
                    record.g05 = value.is_null() ? std::nullopt : wholeNumber(value);
                    break;
            }
        }
        if (record.status_id == kStatusAnnulled && cancellation) {
            if (auto details = cancellation(record.id)) {
                if (details->cancelledNumber)
                    record.app_no = *details->cancelledNumber;
                if (details->dateCancelled)
                    record.date_app = annulmentMoment(*details->dateCancelled);
            }
        }
        record.status_name = statusName(record.status_id);
        table.push_back(std::move(record));

        auto decisions = element.find("decisions_info");
        if (decisions != element.end() && decisions->is_object()) {
            if (!traceDecisionsInfo(*decisions, trace, prompts))
                return ListReadResult::Stopped;
        }
    }
    return ListReadResult::Complete;
}

std::string reshapeSingleRequest(std::string_view text) {
    size_t first = text.find('{');
    size_t second = first == std::string_view::npos ? first : text.find('{', first + 1);
    size_t last = text.rfind('}');
    if (second == std::string_view::npos || last == std::string_view::npos || last < second) {
        return std::string(text);  // no object inside: read as it is (and refused)
    }
    std::string out(text.substr(0, second));
    out += "[{";
    out += text.substr(second + 1, last - second - 1);
    out += "]}";
    return out;
}

ListReadResult readSingleRequest(std::string_view text, std::vector<JournalRecord>& table,
                                 ParseTrace& trace, Prompts& prompts,
                                 const CancellationLookup& cancellation) {
    return readRequestList(reshapeSingleRequest(text), table, trace, prompts, cancellation);
}

TJsonResponse3_1 readSendAnswer(std::string_view text, ParseTrace& trace, Prompts& prompts) {
    trace.clear();
    json root = parseObject(text);
    if (root.is_discarded() || !root.is_object()) {
        showPlainMessage(prompts, std::string(kJsonObjectFailure));
        return {};
    }
    trace.push_back("parent self-type name: jsObject");
    trace.push_back("js.Count = " + std::to_string(root.size()));
    auto list = root.find("request");
    if (list == root.end() || !list->is_array() || list->empty() || !list->front().is_object()) {
        showPlainMessage(prompts, std::string(kJsonObjectFailure));
        return {};
    }
    const json& first = list->front();
    TJsonResponse3_1 out;
    struct Member {
        const char* name;
        std::string TJsonResponse3_1::*field;
        bool required;
    };
    static const Member members[] = {{"id", &TJsonResponse3_1::id, true},
                                     {"status_id", &TJsonResponse3_1::status_id, true},
                                     {"date_update", &TJsonResponse3_1::date_update, true},
                                     {"comment", &TJsonResponse3_1::comment, false}};
    for (const auto& member : members) {
        auto found = first.find(member.name);
        if (found == first.end()) {
            if (!member.required)
                continue;
            missing(prompts, member.name);
            return {};
        }
        out.*member.field = valueText(*found);
        trace.push_back(std::string(member.name) + " => " + out.*member.field);
    }
    return out;
}

TISZL_user_info readUserInfo(int code, std::string_view text, const std::string& userId,
                             Prompts& prompts) {
    TISZL_user_info info;
    info.code = code;
    if (code != 200) {
        info.rawText = std::string(text);
        return info;
    }
    json root = parseObject(text);
    if (root.is_discarded() || !root.is_object()) {
        prompts.inform(
            "Отсутствует информация по указанному идентификатору пользователя!\r\n" + userId,
            "Информация", PromptIcon::Information, true);
        return info;
    }
    for (auto [name, field] :
         {std::pair{"name", &TISZL_user_info::name}, std::pair{"unp", &TISZL_user_info::unp},
          std::pair{"org", &TISZL_user_info::org}}) {
        auto found = root.find(name);
        if (found == root.end()) {
            missing(prompts, name);
        } else {
            info.*field = valueText(*found);
        }
    }
    info.read = true;
    return info;
}

}  // namespace kordon::transport

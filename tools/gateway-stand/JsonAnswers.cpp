#include "gateway-stand/JsonAnswers.h"

#include <nlohmann/json.hpp>

namespace kordon::stand {

using json = nlohmann::ordered_json;

namespace {

json textOrNull(const std::string& text) {
    return text.empty() ? json(nullptr) : json(text);
}

json requestObject(const RequestRecord& r, bool withDecisions) {
    // The members in the order the client reads them.
    json o = json::object();
    o["id"] = r.id;
    o["status_id"] = r.statusId;
    o["reg_no"] = textOrNull(r.regNo);
    o["app_no"] = textOrNull(r.appNo);
    o["date_update"] = textOrNull(r.dateUpdate);
    o["date_reg"] = textOrNull(r.dateReg);
    o["date_app"] = textOrNull(r.dateApp);
    o["date_arrival"] = nullptr;
    o["date_storage"] = nullptr;
    o["storage_no"] = nullptr;
    o["date_vehicleReg"] = nullptr;
    o["vehicleReg_no"] = nullptr;
    o["file_guid"] = r.fileGuid;
    o["ed_type"] = r.edType;
    o["date_of"] = r.dateOf;
    o["remark"] = r.remark;
    o["doc_guid"] = r.docGuid;
    o["pto_code"] = r.ptoCode;
    o["g05"] = r.g05 ? json(*r.g05) : json(nullptr);
    o["lnp"] = r.lnp;
    if (withDecisions) {
        json decisions = nullptr;
        if (!r.decisionsJson.empty()) {
            decisions = json::parse(r.decisionsJson, nullptr, false);
            if (decisions.is_discarded())
                decisions = nullptr;
        }
        o["decisions_info"] = decisions;
    }
    return o;
}

// Keeps members in insertion order, as the gateway writes them.
std::string dump(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

std::string requestListJson(const std::vector<RequestRecord>& rows, bool withDecisions) {
    json list = json::array();
    for (const auto& r : rows)
        list.push_back(requestObject(r, withDecisions));
    json root = json::object();
    root["requests"] = std::move(list);
    return dump(root);
}

std::string singleRequestJson(const RequestRecord& row) {
    json root = json::object();
    root["requests"] = requestObject(row, true);
    return dump(root);
}

std::string sendAnswerJson(const RequestRecord& row, const std::string& comment) {
    json item = json::object();
    item["id"] = row.id;
    item["status_id"] = row.statusId;
    item["date_update"] = row.dateUpdate;
    if (!comment.empty())
        item["comment"] = comment;
    item["rq_id"] = row.id;
    json root = json::object();
    root["request"] = json::array({item});
    return dump(root);
}

std::string messageListJson(const std::vector<MessageRecord>& rows) {
    json list = json::array();
    for (const auto& m : rows) {
        json item = json::object();
        item["ln_id"] = m.lnId;
        item["date_of"] = m.dateOf;
        item["ln_type"] = m.lnType;
        list.push_back(std::move(item));
    }
    json root = json::object();
    root["files"] = std::move(list);
    return dump(root);
}

std::string userInfoJson(const StandUser& user) {
    json root = json::object();
    root["name"] = user.name;
    root["unp"] = user.unp;
    root["org"] = user.org;
    return dump(root);
}

std::string errorJson(int errId, const std::string& description) {
    json root = json::object();
    root["errId"] = errId;
    root["errDescr"] = description;
    return dump(root);
}

StandAnswer errorAnswer(int httpStatus, int errId, const std::string& description) {
    return {httpStatus, "application/json; charset=utf-8", errorJson(errId, description)};
}

StandAnswer jsonAnswer(std::string body) {
    return {200, "application/json; charset=utf-8", std::move(body)};
}

}  // namespace kordon::stand

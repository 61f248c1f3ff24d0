#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kordon::transport {

// One row of the journal of sent documents (and of the list of goods
// declarations for linking, which has the same shape). Fields in table order;
// an empty optional is a null cell.
struct JournalRecord {
    std::string id;
    std::int32_t status_id = 0;
    std::string reg_no;       // width 30
    std::string app_no;       // width 30; the annulment number for status 20
    std::string date_update;  // "2019-12-20T14:07:08"
    std::string date_reg;
    std::string date_app;      // the annulment moment for status 20
    std::string date_arrival;  // display form "20.12.2019 14:07"
    std::string date_storage;  // display form
    std::string storage_no;
    std::string date_vehicleReg;  // display form
    std::string vehicleReg_no;
    std::string decisions_info;          // not filled
    std::string file_guid;               // width 40
    std::string pto_kod;                 // not filled
    std::string pto_name;                // not filled
    std::string status_name;             // width 100
    std::string tipdoc;                  // the gateway's "ed_type"
    std::optional<std::int32_t> koltov;  // not filled
    std::string date_of;
    std::string revoke;               // not filled
    std::optional<bool> fl_transit;   // not filled
    std::optional<bool> fl_restrict;  // not filled
    std::string remark;               // width 30: the document's outgoing number
    std::string doc_guid;             // width 36
    std::string pto_code;             // width 10
    std::optional<std::int32_t> g05;  // number of goods; null when the gateway sends null
    std::string lnp;
};

inline constexpr int kJournalFieldCount = 28;

}  // namespace kordon::transport

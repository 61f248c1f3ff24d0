#pragma once
// Everything the routes share: the configuration, the database, the clock,
// access control and the customs life.

#include <memory>
#include <mutex>
#include <string>

#include "gateway-stand/AccessControl.h"
#include "gateway-stand/CustomsCheck.h"
#include "gateway-stand/CustomsLife.h"
#include "gateway-stand/StandClock.h"
#include "gateway-stand/StandConfig.h"
#include "gateway-stand/Storage.h"

namespace kordon::stand {

// The update site's version file ("kordonvers.txt"): the newest version and
// the notice, from the configuration, changeable on loopback so that tests
// and demos can offer a newer version or let the site fail for a while.
struct UpdateSite {
    std::mutex mutex;
    std::string version;
    std::string notice;
    int failuresLeft = 0;  // answers 503 while above zero
    int requests = 0;      // GETs of the file so far
};

struct StandContext {
    explicit StandContext(StandConfig configuration);

    StandConfig config;
    UpdateSite updateSite;
    StandClock clock;
    Storage storage;
    AccessControl access;
    SchemaCache schemas;
    CustomsLife life;
};

// The trusted authorities' certificates named in the configuration, as DER;
// throws ConfigError for a file that is missing or not a certificate file.
std::vector<Bytes> loadTrustedAuthorities(const StandConfig& config);

}  // namespace kordon::stand

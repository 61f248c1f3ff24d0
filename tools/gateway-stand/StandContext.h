#pragma once
// Everything the routes share: the configuration, the database, the clock,
// access control and the customs life.

#include <memory>

#include "gateway-stand/AccessControl.h"
#include "gateway-stand/CustomsCheck.h"
#include "gateway-stand/CustomsLife.h"
#include "gateway-stand/StandClock.h"
#include "gateway-stand/StandConfig.h"
#include "gateway-stand/Storage.h"

namespace kordon::stand {

struct StandContext {
    explicit StandContext(StandConfig configuration);

    StandConfig config;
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

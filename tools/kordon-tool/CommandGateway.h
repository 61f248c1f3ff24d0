#pragma once
// What the commands that talk to the gateway share: the program's gateway
// side over a settings file, and the SignedXml component the signing
// commands load.

#include <filesystem>

#include "base/Clock.h"
#include "base/InstallDir.h"
#include "base/Prompts.h"
#include "journal/RefreshCountdown.h"
#include "settings/Settings.h"
#include "transport/GatewayClient.h"
#include "transport/HttpTransport.h"
#include "transport/TransportLog.h"

namespace kordon::tool {

// The gateway side of the program over a settings file: its settings, the
// transport log beside kordon-tool (the token masked), the HTTP transport
// with the file's transport options and the gateway client.
struct Gateway {
    Gateway(const std::filesystem::path& ini, Prompts& prompts);

    SystemClock clock;
    InstallDir install;
    settings::SettingsForm form;
    settings::TSettings settings;
    transport::TransportLog log;
    transport::HttpTransport http;
    journal::RefreshCountdown countdown;
    transport::GatewayClient client;
};

// The SignedXml component beside the program, or in the build tree's tools folder.
std::filesystem::path componentPath(const InstallDir& install);

}  // namespace kordon::tool

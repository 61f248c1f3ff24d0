/*
 * Wires settings, log, HTTP transport and gateway client into one object for the commands, and
 * finds the signing component's library.
 */
#include "CommandGateway.h"

#include "base/IniFile.h"
#include "signature/SignedXmlComponent.h"

namespace kordon::tool {

namespace fs = std::filesystem;

Gateway::Gateway(const fs::path& ini, Prompts& prompts)
    : install(InstallDir::ofRunningProgram()),
      log(transport::TransportLog::fileOf(install), clock),
      http(log, prompts, transport::readTransportOptions(IniFile::load(ini), install.folder())),
      client(
          http,
          [this] {
              // The credentials are read from `settings` when the client asks, since the settings
              // are loaded only in the constructor body. Both lambdas hold `this`, so the object
              // must stay where it was built.
              return transport::GatewayCredentials{settings.token, settings.userId};
          },
          transport::GatewayHooks{nullptr, [this] { countdown.pause(); }}) {
    settings::loadSettings(ini, settings::SettingsEnvironment{}, form, settings);
    log.addSecret(settings.token);
}

fs::path componentPath(const InstallDir& install) {
    fs::path beside = signature::signedXmlLibraryPath(install);
    std::error_code ignored;
    if (fs::exists(beside, ignored))
        return beside;
    return install.folder().parent_path() / "signedxml" / signature::kSignedXmlLibraryName;
}

}  // namespace kordon::tool

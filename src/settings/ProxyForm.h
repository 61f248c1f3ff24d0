#pragma once

#include <filesystem>
#include <string>

#include "base/Prompts.h"
#include "settings/Settings.h"

namespace kordon::settings {

// The proxy dialog's four fields, as text.
struct ProxyFormFields {
    std::string server;
    std::string port;
    std::string username;
    std::string password;
};

// The fields as the dialog shows them when it opens: section "PROXY" as text.
ProxyFormFields readProxyForm(const std::filesystem::path& settingsFile);

enum class ProxyFormAction { Save, Clear };

// "Сохранить" stores the fields; "Очистить" empties them first. The port
// must be an integer (an empty one stores 0); a port that is not one is
// refused with a message before anything is written. On success the fields
// go into `proxy` and the file, and the user is told. Returns false when
// nothing was stored.
bool storeProxyForm(const std::filesystem::path& settingsFile, ProxyFormAction action,
                    ProxyFormFields& fields, TProxySettings& proxy, Prompts& prompts);

}  // namespace kordon::settings

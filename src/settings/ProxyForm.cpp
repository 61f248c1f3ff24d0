/*
 * Moves the proxy dialog's four fields between plain text and section "PROXY" of the settings
 * file. Reading keeps the port as text; storing converts it to an integer first, then writes the
 * file, and updates the in-memory proxy last, so a refused port or an IniError leaves that object
 * as it was.
 */
#include "settings/ProxyForm.h"

#include <climits>

#include "base/IniFile.h"
#include "base/TextCase.h"

namespace kordon::settings {
namespace {

// An integer the way the dialog's conversion reads it: optional sign, decimal digits.
std::optional<int> portNumber(std::string_view text) {
    std::string_view digits = trimBlanks(text);
    bool negative = !digits.empty() && digits.front() == '-';
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+'))
        digits.remove_prefix(1);
    // Ten digits are enough for INT_MAX (2147483647) and cannot overflow the long long below.
    // Leading zeros count too, so "00000000080" is refused.
    if (digits.empty() || digits.size() > 10)
        return std::nullopt;
    long long value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (negative)
        value = -value;
    // Checked after the sign is applied: -2147483648 passes, 2147483648 does not.
    if (value > INT_MAX || value < INT_MIN)
        return std::nullopt;
    return static_cast<int>(value);
}

}  // namespace

ProxyFormFields readProxyForm(const std::filesystem::path& settingsFile) {
    const IniFile ini = IniFile::load(settingsFile);
    return {ini.readString("PROXY", "Server", ""), ini.readString("PROXY", "Port", ""),
            ini.readString("PROXY", "Username", ""), ini.readString("PROXY", "Password", "")};
}

bool storeProxyForm(const std::filesystem::path& settingsFile, ProxyFormAction action,
                    ProxyFormFields& fields, TProxySettings& proxy, Prompts& prompts) {
    if (action == ProxyFormAction::Clear) {
        // Empties the caller's own fields, so the port check below is skipped and port 0 is
        // stored.
        fields = {};
    }
    int port = 0;
    // Only a truly empty port skips the check; one made of blanks is refused as not a number.
    if (!fields.port.empty()) {
        auto number = portNumber(fields.port);
        if (!number) {
            prompts.inform("'" + fields.port + "' не является целым числом", "Ошибка",
                           PromptIcon::Error, true);
            return false;
        }
        port = *number;
    }
    TProxySettings stored{fields.server, port, fields.username, fields.password};
    try {
        saveProxySettings(settingsFile, stored);
    } catch (const IniError& error) {
        prompts.inform(error.what(), "Ошибка", PromptIcon::Error, true);
        return false;
    }
    proxy = stored;
    prompts.inform(action == ProxyFormAction::Save ? "Настройки прокси сохранены !"
                                                   : "Настройки прокси очищены !",
                   "Внимание", PromptIcon::Information, true);
    return true;
}

}  // namespace kordon::settings

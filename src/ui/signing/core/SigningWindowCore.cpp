/*
 * Free functions that work out the texts and addresses a signing window shows and settle its
 * choice when it closes, keeping no state of their own. Two are lookups with a fallback; closing
 * changes the caller's form and may write the settings file.
 */
#include "ui/signing/core/SigningWindowCore.h"

#include <exception>

#include "base/Prompts.h"

namespace kordon::ui {

std::string signingModeLine(settings::SigningMode mode, std::string_view programVersion) {
    // A mode missing from the table is shown with the first caption, "Norim".
    std::string caption = kSigningModeItems[0].caption;
    for (const SigningModeItem& item : kSigningModeItems) {
        if (item.mode == mode)
            caption = item.caption;
    }
    return "Подпись: " + caption + " (v." + std::string(programVersion) + ")";
}

std::string portalAddress(const settings::TSettings& settings, std::size_t addressIndex) {
    // An index past the end gives "", which leads to the home page just as blanks alone do.
    std::string address = addressIndex < settings.portalAddresses.size()
                              ? settings.portalAddresses[addressIndex]
                              : "";
    const auto first = address.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return std::string(kGovernmentPortalHome);
    const auto last = address.find_last_not_of(" \t\r\n");
    return address.substr(first, last - first + 1);
}

bool closeSigningWindow(const std::filesystem::path& settingsFile, settings::SigningMode menuMode,
                        int commandLineParameters, settings::SettingsForm& form,
                        const std::optional<settings::KordonSectionSettings>& mainWindow,
                        Prompts& prompts) {
    // Set before either exit, so the form holds the new mode even when saving is skipped or fails.
    form.signingMode = menuMode;
    if (commandLineParameters >= 13)
        return true;
    try {
        settings::saveSettings(settingsFile, form, mainWindow);
    } catch (const std::exception& failure) {
        prompts.inform(failure.what(), "Ошибка", PromptIcon::Error);
        return false;
    }
    return true;
}

}  // namespace kordon::ui

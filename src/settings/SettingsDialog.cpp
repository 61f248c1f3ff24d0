#include "settings/SettingsDialog.h"

#include "base/IniFile.h"
#include "base/TextCase.h"

namespace kordon::settings {
namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// A message about the file with the form's secrets masked: the error of a
// value that cannot be written quotes the value.
std::string withoutSecrets(std::string message, const SettingsForm& form) {
    for (const std::string* secret : {&form.token, &form.password}) {
        if (secret->empty())
            continue;
        for (size_t at = message.find(*secret); at != std::string::npos;
             at = message.find(*secret, at + 3)) {
            message.replace(at, secret->size(), "***");
        }
    }
    return message;
}

}  // namespace

std::string attributeCertificateDay(std::string_view moment) {
    if (moment.size() < 10 || moment[4] != '-' || moment[7] != '-')
        return {};
    for (size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u}) {
        if (!isDigit(moment[i]))
            return {};
    }
    std::string day;
    day.append(moment.substr(8, 2)).append(".");
    day.append(moment.substr(5, 2)).append(".");
    day.append(moment.substr(0, 4));
    return day;
}

std::string attributeCertificateDialogLabel(const Attr_Cert_Info& info) {
    return "Атриб.сертификат по " + attributeCertificateDay(info.notAfter) + "  УНП " + info.unp +
           "  " + info.title;
}

std::string enterAttributeCertificateFile(std::string_view path,
                                          const SettingsEnvironment& environment,
                                          TSettings& settings, Prompts& prompts) {
    settings.attributeCertificate.unp.clear();
    std::string_view name = trimBlanks(path);
    if (name.empty())
        return {};
    const std::filesystem::path file{std::string(name)};
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) {
        prompts.inform("Файл атрибутного сертификата " + std::string(name) + " не найден!",
                       "Ошибка !", PromptIcon::Error, true);
        return {};
    }
    settings.attributeCertificate = environment.readAttributeCertificate(file);
    return attributeCertificateDialogLabel(settings.attributeCertificate);
}

std::string portalAddressFromField(std::string_view text) {
    std::string address;
    address.reserve(text.size());
    for (char c : text) {
        if (c != '\r' && c != '\n')
            address += c;
    }
    return address;
}

SettingsSaveResult saveSettingsForm(const std::filesystem::path& settingsFile, SettingsForm& form,
                                    const std::string& attributeLabel,
                                    const SettingsSaveHooks& hooks, Prompts& prompts) {
    if (hooks.applyToWindows)
        hooks.applyToWindows(form);
    const std::optional<KordonSectionSettings> mainWindow =
        hooks.mainWindowSection ? hooks.mainWindowSection() : std::nullopt;
    try {
        saveSettings(settingsFile, form, mainWindow);
    } catch (const IniError& error) {
        prompts.inform(withoutSecrets(error.what(), form), "Ошибка", PromptIcon::Error, true);
        return SettingsSaveResult::StayOpen;
    }

    if (form.signingMode == SigningMode::IdCard) {
        if (hooks.showSigningCertificateLine)
            hooks.showSigningCertificateLine(attributeLabel);
        return SettingsSaveResult::Close;
    }
    if (!hooks.loadSigningCertificate || hooks.loadSigningCertificate(form))
        return SettingsSaveResult::Close;

    form.serialNumber = form.lastLoadedSerial;
    try {
        saveSettings(settingsFile, form, mainWindow);
    } catch (const IniError& error) {
        prompts.inform(withoutSecrets(error.what(), form), "Ошибка", PromptIcon::Error, true);
    }
    return SettingsSaveResult::StayOpen;
}

}  // namespace kordon::settings

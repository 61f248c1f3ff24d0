#pragma once

// The signing window's decisions that need no window: the captions of its
// mode menu and its bottom label, the portal addresses of its service menu,
// and what closing it does to the settings.

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "settings/Settings.h"

namespace kordon {
class Prompts;
}

namespace kordon::ui {

// The radio items of the menu "Подпись", in menu order.
struct SigningModeItem {
    settings::SigningMode mode;
    const char* objectName;
    const char* caption;
};
inline constexpr std::array<SigningModeItem, 4> kSigningModeItems = {{
    {settings::SigningMode::Norim, "mi_Norim1", "Norim"},
    {settings::SigningMode::STBCrypt, "mi_STBCrypt1", "STBCrypt"},
    {settings::SigningMode::IdCard, "mi_ID_Card", "ID-карта (CMS-формат)"},
    {settings::SigningMode::NTClient, "mi_NTClient", "NTClient (CMS-формат)"},
}};

// The bottom label: "Подпись: Norim (v.<version>)" and the like.
std::string signingModeLine(settings::SigningMode mode, std::string_view programVersion);

// The status label beside "структурный контроль" while the box is off.
inline constexpr std::string_view kStructureControlOffText = "Структурный контроль отключен!";

// The home page of the government services portal, opened when a service's
// own address is not set.
inline constexpr std::string_view kGovernmentPortalHome = "https://portal.gov.by/";

// One item of the portal menu and the index of its address among the twelve
// portal addresses of the settings.
struct PortalService {
    const char* caption;
    std::size_t addressIndex;
};
inline constexpr std::array<PortalService, 12> kPortalServices = {{
    {"Статдекларации (услуга 3.00.02)", 0},
    {"Транзитные декларации (услуга 3.00.03)", 2},
    {"Утильсбор (услуга 3.00.08)", 3},
    {"Документы по форме ДТ (услуга 3.00.10)", 4},
    {"Сертификат обеспечения (услуга 3.00.07)", 5},
    {"Статдекларации- Экспорт (услуга 3.00.02.1)", 1},
    {"Декларация на товары - -импорт (услуга 3.00.12)", 6},
    {"Декларация на товары  - экспорт (услуга 3.00.12.1)", 7},
    {"Корректировка декларации на товары (услуга 3.00.13)", 8},
    {"ДТС-1 (услуга 3.00.14)", 9},
    {"ДТС-2 (услуга 3.00.15)", 10},
    {"Заявление о выпуске товаров (услуга 3.00.16)", 11},
}};

// The address a portal item opens: the setting, trimmed, or the portal's
// home page when it is empty. Index 0 ("ConnectOAIS") is also the address of
// the button "Личный кабинет ЕПЭУ".
std::string portalAddress(const settings::TSettings& settings, std::size_t addressIndex);

// Closing the signing window: the mode chosen in its menu becomes the
// settings form's choice and, unless the long command line (13 parameters
// or more) started the program, the settings are saved. A file that cannot
// be written is reported ("Ошибка") and false is returned; closing goes on.
bool closeSigningWindow(const std::filesystem::path& settingsFile, settings::SigningMode menuMode,
                        int commandLineParameters, settings::SettingsForm& form,
                        const std::optional<settings::KordonSectionSettings>& mainWindow,
                        Prompts& prompts);

}  // namespace kordon::ui

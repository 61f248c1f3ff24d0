#pragma once
// What the settings dialog does beyond loading and saving its fields: the
// attribute-certificate field, the portal-address fields and the sequence of
// its "Сохранить" button.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/Prompts.h"
#include "settings/Settings.h"

namespace kordon::settings {

inline constexpr std::string_view kAttributeCertificateFilter =
    "атриб серт files (*.acr)|*.acr|Any|*.*";

// "dd.mm.yyyy" of an attribute certificate's moment "yyyy-mm-ddThh:mm:ssZ";
// empty when the text is no such moment.
std::string attributeCertificateDay(std::string_view moment);

// The attribute-certificate label of the dialog for a record read from its
// file: "Атриб.сертификат по <dd.mm.yyyy>  УНП <УНП>  <title>" (the date is
// the day the attribute certificate ends).
std::string attributeCertificateDialogLabel(const Attr_Cert_Info& info);

// The attribute-certificate field left, Enter pressed in it, or a file picked
// with its button: the УНП held in memory is cleared first; an empty path
// gives an empty label; an existing file is read into
// `settings.attributeCertificate` and described; a missing file is reported
// and gives an empty label. Returns the label's new text.
std::string enterAttributeCertificateFile(std::string_view path,
                                          const SettingsEnvironment& environment,
                                          TSettings& settings, Prompts& prompts);

// A portal address as typed in its multi-line field: the settings file holds
// one line per key, so line breaks are left out.
std::string portalAddressFromField(std::string_view text);

// What the "Сохранить" button needs from the program's other windows. Unset
// members are skipped.
struct SettingsSaveHooks {
    // The main window's switches of section "Kordon"; nullopt while there is no
    // main window (the section is then not written).
    std::function<std::optional<KordonSectionSettings>()> mainWindowSection;
    // Hands the saved form to the other windows: the documents folder to the
    // signing window's file dialog, the signing mode to its menu and display,
    // the page size to the main window's "Показать записей" box.
    std::function<void(const SettingsForm&)> applyToWindows;
    // Finds (or lets the user choose) and checks the certificate the form
    // names; the certificate line on success, nullopt after its messages.
    std::function<std::optional<std::string>(SettingsForm&)> loadSigningCertificate;
    // In the ID-card mode the signing window's certificate line takes the
    // attribute certificate's label.
    std::function<void(const std::string&)> showSigningCertificateLine;
};

enum class SettingsSaveResult { Close, StayOpen };

// "Сохранить" of the settings dialog, once the dialog's fields are in `form`:
// hands the form to the other windows, writes the settings file, then, in the
// ID-card mode, shows `attributeLabel` as the certificate line and closes;
// otherwise loads the signing certificate and closes when it is found. A
// certificate that cannot be found or chosen puts the serial number last
// loaded back into the form and into the file, so field and file keep the
// certificate that worked, and the dialog stays open. A file that cannot be
// written is reported and the dialog stays open.
SettingsSaveResult saveSettingsForm(const std::filesystem::path& settingsFile, SettingsForm& form,
                                    const std::string& attributeLabel,
                                    const SettingsSaveHooks& hooks, Prompts& prompts);

}  // namespace kordon::settings

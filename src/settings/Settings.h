#pragma once

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "settings/AttrCertInfo.h"

namespace kordon::settings {

// How documents are signed; the numbers are the settings dialog's radio indexes.
enum class SigningMode { Norim = 0, STBCrypt = 1, IdCard = 2, NTClient = 3 };

// The outgoing proxy (section "PROXY"); empty Server means no proxy.
struct TProxySettings {
    std::string Server;
    int Port = 0;
    std::string Username;
    std::string Password;
};

inline constexpr size_t kPortalAddressCount = 12;

// The INI keys of the twelve portal addresses, in the order the file and
// TSettings keep them.
inline constexpr std::array<std::string_view, kPortalAddressCount> kPortalAddressKeys = {
    "ConnectOAIS",        "ConnectOAIS_SD_export", "ConnectOAIS_DTT",  "ConnectOAIS_DT_PC",
    "ConnectOAIS_DT_DOC", "ConnectOAIS_GC",        "ConnectOAIS_DT",   "ConnectOAIS_DT_export",
    "ConnectOAIS_KDT",    "ConnectOAIS_DTC1",      "ConnectOAIS_DTC2", "ConnectOAIS_ZVT",
};

// The gateway's REST base address when the file names none.
inline constexpr std::string_view kDefaultWebServiceUrl =
    "https://ecd.customs.gov.by:10446/ServiceISZL/ecd/v2/";
// The local signing service on the loopback interface.
inline constexpr std::string_view kDefaultLocalServiceUrl = "http://127.0.0.1:8084/";
inline constexpr std::string_view kDefaultIssuer = "ГосСУОК";
inline constexpr int kDefaultPageSize = 20;

// The settings the program reads from memory during a run. One instance lives
// for the whole run; only loadSettings fills it.
struct TSettings {
    std::array<std::string, kPortalAddressCount> portalAddresses;
    std::string userId;                  // "UserIdServiceOAIS", sent in the UserId header
    std::string token;                   // "TokenISZL", sent as the bearer token
    std::string webServiceUrl;           // "WEB_SERVICE_URL" after the /v1 -> /v2 replacement
    int pageSize = kDefaultPageSize;     // "Limit"
    bool deleteSourcesAfterSend = true;  // "FileIn_Del"
    std::string localServiceUrl;         // "LOCAL_SERVICE_URL"
    bool IdCardMode = false;
    Attr_Cert_Info attributeCertificate;
    TProxySettings proxy;
};

// What the settings dialog's fields and the signing window's menu hold: the
// values as they stand in the file, edited by the user, written by save.
struct SettingsForm {
    // CERT
    std::string serialNumber;
    std::string issuer{kDefaultIssuer};
    std::string password;       // kept, not used
    std::string ski;            // kept, not used
    std::string containerName;  // kept, not used
    // FILE
    std::string inFolder;
    std::string outFolder;
    // OAIS
    std::array<std::string, kPortalAddressCount> portalAddresses;
    std::string userId;
    std::string token;
    std::string webServiceUrl{kDefaultWebServiceUrl};
    std::string limitText{"20"};
    bool deleteSourcesAfterSend = true;
    // Sign
    SigningMode signingMode = SigningMode::Norim;
    bool canonL = true;
    bool skin = true;
    bool fileNameToClipboard = false;
    // ID_CARD
    std::string idCardSerial;
    std::string attributeCertificateFile;
    std::string localServiceUrl{kDefaultLocalServiceUrl};

    // The serial number as last loaded: restored when a save cannot find the
    // certificate the user typed.
    std::string lastLoadedSerial;
};

// The main window's switches in section "Kordon".
struct KordonSectionSettings {
    bool checkUpdate = true;
    bool controlMess = true;
    bool controlMessBeep = true;
    // Date of the last update check in the short date form "ddmmyyyy".
    std::string lastUpdateCheck;
};

// What loading needs from the layers above settings.
struct SettingsEnvironment {
    // Whether the STBCrypt signing component can be created; asked only when
    // the file marks no signing mode.
    std::function<bool()> stbCryptInstalled = [] { return false; };
    // Reads an attribute-certificate file; called only for a file that exists.
    std::function<Attr_Cert_Info(const std::filesystem::path&)> readAttributeCertificate =
        [](const std::filesystem::path&) { return Attr_Cert_Info{}; };
};

// Fills the form and the in-memory settings from the settings file. A
// missing file loads every default. Throws IniError only when the file exists
// but cannot be read.
void loadSettings(const std::filesystem::path& settingsFile, const SettingsEnvironment& environment,
                  SettingsForm& form, TSettings& settings);

// Writes the form back. Section "Kordon" is written only when the main window
// exists (`mainWindow` set); "PROXY" and "CHECK_lAST_UPDATE" are never written
// here. Keys and sections the program does not know stay untouched. Throws
// IniError when the file cannot be written or a value cannot be stored.
void saveSettings(const std::filesystem::path& settingsFile, const SettingsForm& form,
                  const std::optional<KordonSectionSettings>& mainWindow);

// The value "Limit" holds as a page size; a value that is not a number (only
// a hand-edited file can hold one) gives the default 20.
int pageSizeFromLimitText(std::string_view limitText);

// WEB_SERVICE_URL as loaded: empty gives the default, the first "/v1" becomes "/v2".
std::string loadedWebServiceUrl(std::string_view fromFile);
// A URL as saved: trimmed, and a "/" added when it is not empty and lacks one.
std::string savedServiceUrl(std::string_view fromForm);

// Section "Kordon" as the main window reads it at start; a missing date of the
// last update check reads as the day before `today`.
KordonSectionSettings readKordonSection(const std::filesystem::path& settingsFile,
                                        std::chrono::year_month_day today);
// Written by the start-up update check.
void saveUpdateCheck(const std::filesystem::path& settingsFile, bool checkUpdate,
                     std::chrono::year_month_day checkedOn);

// The date ("ddmmyyyy") the start-up last said how long the signing
// certificate has left (section "Kordon", "CERT_EXPIRY_SAID"); empty when never.
std::string readExpiryNoticeDate(const std::filesystem::path& settingsFile);
void saveExpiryNoticeDate(const std::filesystem::path& settingsFile,
                          std::chrono::year_month_day saidOn);

// Section "PROXY", read from the file at the moment of use.
TProxySettings readProxySettings(const std::filesystem::path& settingsFile);
// Written only by the proxy dialog.
void saveProxySettings(const std::filesystem::path& settingsFile, const TProxySettings& proxy);

}  // namespace kordon::settings

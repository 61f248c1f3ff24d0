/*
 * Moves settings between the INI file, the dialog's form and the in-memory TSettings. Loading
 * fills the form from the file, with a fallback where a key has no value, and then derives most of
 * TSettings from the form, so the form's fields must be set first. Saving goes from the form to
 * the file and leaves TSettings as it was. The functions keep no state between calls and share
 * only the file: each writer loads it, changes its own keys and saves the whole, which lets the
 * dialog, the proxy and the start-up checks write their parts separately.
 */
#include "settings/Settings.h"

#include "base/DateText.h"
#include "base/IniFile.h"
#include "base/TextCase.h"

namespace kordon::settings {
namespace {

// The first letter of this key is the Cyrillic С: older programs of the suite
// wrote it so, and their value wins over the Latin key.
constexpr std::string_view kConnectOaisCyrillic = "\xD0\xA1onnectOAIS";

constexpr std::string_view kCert = "CERT";
constexpr std::string_view kFile = "FILE";
constexpr std::string_view kOais = "OAIS";
constexpr std::string_view kKordon = "Kordon";
constexpr std::string_view kSign = "Sign";
constexpr std::string_view kIdCard = "ID_CARD";
constexpr std::string_view kProxy = "PROXY";

// The mode keys in the order loading reads them into the radio menu; like
// checking radio items one after another, the last one set wins.
struct ModeKey {
    std::string_view key;
    SigningMode mode;
};
// The order decides ties: a file that marks both SignatureNorim and SignatureID_Card loads as
// IdCard, because that entry comes later. Reordering the entries changes the mode such a file
// gives.
constexpr ModeKey kModeKeysInLoadOrder[] = {
    {"SignatureNorim", SigningMode::Norim},
    {"SignatureSTBCrypt", SigningMode::STBCrypt},
    {"SignatureNTClient", SigningMode::NTClient},
    {"SignatureID_Card", SigningMode::IdCard},
};

// Only index 0 has two spellings of its key. An empty Cyrillic value counts as absent, so the
// Latin key is then read.
std::string readPortalAddress(const IniFile& ini, size_t index) {
    if (index == 0) {
        std::string cyrillic = ini.readString(kOais, kConnectOaisCyrillic, "");
        if (!cyrillic.empty())
            return cyrillic;
    }
    return ini.readString(kOais, kPortalAddressKeys[index], "");
}

std::string orDefault(std::string value, std::string_view fallback) {
    return value.empty() ? std::string(fallback) : value;
}

}  // namespace

// Accepts plain digits with blanks around them: " 50 " gives 50 and "0" gives 0, while "-5", "2x"
// and an empty text give the default.
int pageSizeFromLimitText(std::string_view limitText) {
    std::string_view text = trimBlanks(limitText);
    // Nine digits reach at most 999999999, which fits a 32-bit int; ten could overflow the
    // multiplication below.
    if (text.empty() || text.size() > 9)
        return kDefaultPageSize;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return kDefaultPageSize;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The default is filled in before the version is replaced, so an empty value also passes through
// the replacement. A path such as "/ecd/v1/" becomes "/ecd/v2/"; a later "/v1" in the same text
// stays.
std::string loadedWebServiceUrl(std::string_view fromFile) {
    std::string url = orDefault(std::string(fromFile), kDefaultWebServiceUrl);
    if (size_t at = url.find("/v1"); at != std::string::npos) {
        url.replace(at, 3, "/v2");
    }
    return url;
}

// A blank field stays empty instead of becoming "/", so the next load still sees an empty value
// and puts the default address in its place.
std::string savedServiceUrl(std::string_view fromForm) {
    std::string url(trimBlanks(fromForm));
    if (!url.empty() && url.back() != '/')
        url += '/';
    return url;
}

void loadSettings(const std::filesystem::path& settingsFile, const SettingsEnvironment& environment,
                  SettingsForm& form, TSettings& settings) {
    const IniFile ini = IniFile::load(settingsFile);

    form.serialNumber = ini.readString(kCert, "SERIALNOMER", "");
    form.issuer = ini.readString(kCert, "ISSUER", kDefaultIssuer);
    form.password = ini.readString(kCert, "PASSW", "");
    form.ski = ini.readString(kCert, "SKI", "");
    form.containerName = ini.readString(kCert, "CONT_NAME", "");
    form.inFolder = ini.readString(kFile, "IN", "");
    form.outFolder = ini.readString(kFile, "OUT", "");
    for (size_t i = 0; i < kPortalAddressCount; ++i) {
        form.portalAddresses[i] = readPortalAddress(ini, i);
    }
    form.userId = ini.readString(kOais, "UserIdServiceOAIS", "");
    form.token = ini.readString(kOais, "TokenISZL", "");
    // The outer fallback catches a key that is present but empty as well as one that is missing.
    form.webServiceUrl =
        orDefault(ini.readString(kOais, "WEB_SERVICE_URL", ""), kDefaultWebServiceUrl);
    form.limitText = ini.readString(kOais, "Limit", "20");
    form.deleteSourcesAfterSend = ini.readBool(kOais, "FileIn_Del", true);

    // Stays empty until a key is set, which tells "nothing marked" apart from Norim, whose enum
    // value is 0.
    std::optional<SigningMode> marked;
    for (const auto& [key, mode] : kModeKeysInLoadOrder) {
        if (ini.readBool(kSign, key, false))
            marked = mode;
    }
    if (!marked) {
        marked = environment.stbCryptInstalled() ? SigningMode::STBCrypt : SigningMode::Norim;
    }
    form.signingMode = *marked;
    form.canonL = ini.readBool(kSign, "CanonL", true);
    form.skin = ini.readBool(kSign, "Skin", true);
    form.fileNameToClipboard = ini.readBool(kSign, "FileNameClipBrd", false);
    form.idCardSerial = ini.readString(kIdCard, "SERIALNOMER_ID_Card", "");
    form.attributeCertificateFile = ini.readString(kIdCard, "FileName_acr", "");
    form.localServiceUrl =
        orDefault(ini.readString(kIdCard, "LOCAL_SERVICE_URL", ""), kDefaultLocalServiceUrl);

    settings.portalAddresses = form.portalAddresses;
    // The proxy is not part of the form; it comes straight from the file through a second read.
    settings.proxy = readProxySettings(settingsFile);
    settings.token = form.token;
    settings.userId = form.userId;
    // The form gets the replaced address too, so the next save writes "/v2" into the file.
    form.webServiceUrl = loadedWebServiceUrl(form.webServiceUrl);
    settings.webServiceUrl = form.webServiceUrl;
    settings.localServiceUrl = form.localServiceUrl;
    settings.pageSize = pageSizeFromLimitText(form.limitText);
    settings.deleteSourcesAfterSend = form.deleteSourcesAfterSend;

    // Cleared first, so a reload with no file name, or with a file that is gone, does not keep the
    // certificate of the previous load.
    settings.attributeCertificate = {};
    std::filesystem::path attributeFile(std::string(trimBlanks(form.attributeCertificateFile)));
    std::error_code error;
    // The overload with an error code returns false for a path that cannot be examined, where the
    // other one would throw; the load then goes on without a certificate.
    if (!attributeFile.empty() && std::filesystem::is_regular_file(attributeFile, error)) {
        settings.attributeCertificate = environment.readAttributeCertificate(attributeFile);
    }

    settings.IdCardMode = form.signingMode == SigningMode::IdCard;
    form.lastLoadedSerial = form.serialNumber;
}

// TSettings is not updated here: the running program sees saved values only after loadSettings
// runs again.
void saveSettings(const std::filesystem::path& settingsFile, const SettingsForm& form,
                  const std::optional<KordonSectionSettings>& mainWindow) {
    IniFile ini = IniFile::load(settingsFile);

    ini.writeString(kCert, "SERIALNOMER", form.serialNumber);
    ini.writeString(kCert, "ISSUER", form.issuer);
    ini.writeString(kCert, "PASSW", form.password);
    ini.writeString(kCert, "SKI", form.ski);
    ini.writeString(kCert, "CONT_NAME", form.containerName);

    ini.writeString(kFile, "IN", form.inFolder);
    ini.writeString(kFile, "OUT", form.outFolder);

    // "ConnectOAIS" is always written with the Latin C; a Cyrillic-С key stays as it was.
    for (size_t i = 0; i < kPortalAddressCount; ++i) {
        ini.writeString(kOais, kPortalAddressKeys[i], form.portalAddresses[i]);
    }
    ini.writeString(kOais, "UserIdServiceOAIS", form.userId);
    ini.writeString(kOais, "TokenISZL", form.token);
    ini.writeString(kOais, "WEB_SERVICE_URL", savedServiceUrl(form.webServiceUrl));
    std::string_view limit = trimBlanks(form.limitText);
    // A blank limit is stored as 20. Other text is stored as typed, and pageSizeFromLimitText
    // judges it on the next load.
    ini.writeString(kOais, "Limit", limit.empty() ? "20" : limit);
    ini.writeBool(kOais, "FileIn_Del", form.deleteSourcesAfterSend);

    if (mainWindow) {
        ini.writeBool(kKordon, "CHECK_UPDATE", mainWindow->checkUpdate);
        ini.writeBool(kKordon, "ControlMess", mainWindow->controlMess);
        ini.writeBool(kKordon, "ControlMessBeep", mainWindow->controlMessBeep);
    }

    // All four keys are written each time, exactly one of them true. After a change from IdCard to
    // Norim, a SignatureID_Card left true would win on the next load, since it is read later.
    ini.writeBool(kSign, "SignatureNorim", form.signingMode == SigningMode::Norim);
    ini.writeBool(kSign, "SignatureSTBCrypt", form.signingMode == SigningMode::STBCrypt);
    ini.writeBool(kSign, "SignatureID_Card", form.signingMode == SigningMode::IdCard);
    ini.writeBool(kSign, "SignatureNTClient", form.signingMode == SigningMode::NTClient);
    ini.writeBool(kSign, "CanonL", form.canonL);
    ini.writeBool(kSign, "Skin", form.skin);
    ini.writeBool(kSign, "FileNameClipBrd", form.fileNameToClipboard);

    ini.writeString(kIdCard, "SERIALNOMER_ID_Card", form.idCardSerial);
    ini.writeString(kIdCard, "FileName_acr", form.attributeCertificateFile);
    ini.writeString(kIdCard, "LOCAL_SERVICE_URL", savedServiceUrl(form.localServiceUrl));

    ini.save(settingsFile);
}

KordonSectionSettings readKordonSection(const std::filesystem::path& settingsFile,
                                        std::chrono::year_month_day today) {
    const IniFile ini = IniFile::load(settingsFile);
    KordonSectionSettings section;
    section.checkUpdate = ini.readBool(kKordon, "CHECK_UPDATE", true);
    section.controlMess = ini.readBool(kKordon, "ControlMess", true);
    section.controlMessBeep = ini.readBool(kKordon, "ControlMessBeep", true);
    // Going through sys_days makes the step back a calendar one: 1 March 2024 gives 29 February
    // 2024.
    std::chrono::year_month_day yesterday{std::chrono::sys_days(today) - std::chrono::days(1)};
    // The key has a lower-case "l"; saveUpdateCheck spells it the same way, and the two must stay
    // alike.
    section.lastUpdateCheck =
        ini.readString(kKordon, "CHECK_lAST_UPDATE", shortDateText(yesterday));
    return section;
}

// The section's message switches are not written here, so a start-up check leaves them as they
// stand.
void saveUpdateCheck(const std::filesystem::path& settingsFile, bool checkUpdate,
                     std::chrono::year_month_day checkedOn) {
    IniFile ini = IniFile::load(settingsFile);
    ini.writeString(kKordon, "CHECK_lAST_UPDATE", shortDateText(checkedOn));
    ini.writeBool(kKordon, "CHECK_UPDATE", checkUpdate);
    ini.save(settingsFile);
}

// Returns the date as stored text without parsing it, so a caller compares it in the form
// shortDateText writes.
std::string readExpiryNoticeDate(const std::filesystem::path& settingsFile) {
    return IniFile::load(settingsFile).readString(kKordon, "CERT_EXPIRY_SAID", "");
}

void saveExpiryNoticeDate(const std::filesystem::path& settingsFile,
                          std::chrono::year_month_day saidOn) {
    IniFile ini = IniFile::load(settingsFile);
    ini.writeString(kKordon, "CERT_EXPIRY_SAID", shortDateText(saidOn));
    ini.save(settingsFile);
}

// With no "PROXY" section this gives an empty Server and port 0, which means no proxy.
TProxySettings readProxySettings(const std::filesystem::path& settingsFile) {
    const IniFile ini = IniFile::load(settingsFile);
    TProxySettings proxy;
    proxy.Server = ini.readString(kProxy, "Server", "");
    proxy.Port = ini.readInteger(kProxy, "Port", 0);
    proxy.Username = ini.readString(kProxy, "Username", "");
    proxy.Password = ini.readString(kProxy, "Password", "");
    return proxy;
}

void saveProxySettings(const std::filesystem::path& settingsFile, const TProxySettings& proxy) {
    IniFile ini = IniFile::load(settingsFile);
    ini.writeString(kProxy, "Server", proxy.Server);
    ini.writeInteger(kProxy, "Port", proxy.Port);
    ini.writeString(kProxy, "Username", proxy.Username);
    ini.writeString(kProxy, "Password", proxy.Password);
    ini.save(settingsFile);
}

}  // namespace kordon::settings

#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/Clock.h"
#include "base/Prompts.h"
#include "crypto/Provider.h"
#include "settings/Settings.h"

// Finding, choosing and checking the signing certificate, and reading which
// key container and provider hold its key.
namespace kordon::certificates {

// The issuer every signing certificate must come from.
inline constexpr std::string_view kGosSuokIssuer = "Республиканский удостоверяющий центр ГосСУОК";

// Captions of the message kinds these operations show.
inline constexpr std::string_view kPlainMessageCaption = "Kordon";
inline constexpr std::string_view kWarningCaption = "Предупреждение";
inline constexpr std::string_view kErrorCaption = "Ошибка";
inline constexpr std::string_view kAttentionCaption = "Внимание";

// What readKeyProviderInfo finds out about a certificate's key.
struct KeyProviderData {
    std::string containerName;
    std::string providerName;
    std::uint32_t providerType = 0;
    std::uint32_t algorithmId = 0;  // from the signature algorithm's OID
    std::uint32_t keyLength = 0;    // the provider's length for that algorithm
};

// The current signing certificate and what the program keeps beside it.
struct SigningCertificate {
    bool certificateReady = false;
    std::optional<crypto::StoredCertificate> current;
    std::optional<KeyProviderData> keyData;  // replaced only by a load that passes every check
    std::optional<crypto::ProviderDescription> providerFound;
    std::string certificateLine;
};

// The certificate chooser window, shown modally over the "MY" store in report
// view: the certificate the user confirmed, or nullopt for a cancel.
using CertificateChooser = std::function<std::optional<crypto::StoredCertificate>()>;

// What the operations work with.
struct CertificateEnvironment {
    crypto::CryptoProvider& provider;
    Prompts& prompts;
    const Clock& clock;
    CertificateChooser chooser;
};

// The first certificate of the store whose serial number equals `serialText`
// (spaces ignored on both sides) and whose issuer name contains `issuerText`
// (case-sensitive); an empty issuer text never matches.
std::optional<crypto::StoredCertificate> findCertificateInStore(
    const crypto::CryptoProvider& provider, std::string_view storeName, std::string_view serialText,
    std::string_view issuerText);

// False (after its message) for an expired certificate or one not issued by ГосСУОК.
bool checkCertificateUsable(const crypto::Certificate& certificate, const Clock& clock,
                            Prompts& prompts);

// The key data of a certificate; nullopt when they cannot be determined
// (provider errors are shown as they happen).
std::optional<KeyProviderData> readKeyProviderInfo(const crypto::CryptoProvider& provider,
                                                   const crypto::StoredCertificate& certificate,
                                                   Prompts& prompts);

// The installed provider with that name (letter case ignored).
std::optional<crypto::ProviderDescription> findProviderByName(
    const crypto::CryptoProvider& provider, std::string_view name);

// "Cертификат по: dd.mm.yyyy   УНП: ...   Пользователь: ...   "
std::string certificateLine(const crypto::Certificate& certificate);

// Finds or lets the user choose the certificate named by the settings form,
// checks it, reads its key data and builds the certificate line.
bool loadSigningCertificate(CertificateEnvironment& environment, settings::SettingsForm& form,
                            SigningCertificate& state);

// The signing window's menu item "Сертификаты".
void chooseCertificateFromMenu(CertificateEnvironment& environment, settings::SettingsForm& form,
                               SigningCertificate& state);

// The settings dialog's find button. `certificateLabel` is the dialog's label
// that shows the certificate line.
void chooseCertificateInSettingsDialog(CertificateEnvironment& environment,
                                       settings::SettingsForm& form, SigningCertificate& state,
                                       std::string& certificateLabel);

// The message for a key container that cannot be opened for signing.
std::string containerOpenErrorText(std::uint32_t code);

// Opens the key container of the loaded certificate for signing (the provider
// asks for its password). On failure shows containerOpenErrorText (caption
// "Ошибка", error icon) and returns nullptr.
std::unique_ptr<crypto::KeyContext> openSigningContainer(CertificateEnvironment& environment,
                                                         const SigningCertificate& state);

}  // namespace kordon::certificates

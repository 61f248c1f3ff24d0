/*
 * Settles which certificate signs: it is found in the store by serial and issuer or picked by the
 * user, checked for term and issuer, and matched with its container, provider and key length.
 * loadSigningCertificate is the centre: both choosing functions put the picked serial into the
 * form and then call it, so the certificate is looked up again from there. Results gather in
 * SigningCertificate, whose certificateReady is cleared when a load begins and set as its last
 * step. openSigningContainer depends on the keyData left by such a load.
 */
#include "certificates/CertificateSelection.h"

#include <ctime>

#include "base/TextCase.h"
#include "certificates/CertificateText.h"

namespace kordon::certificates {
namespace {

std::string withoutSpaces(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c != ' ')
            out += c;
    }
    return out;
}

void plainMessage(Prompts& prompts, const std::string& text) {
    prompts.inform(text, std::string(kPlainMessageCaption), PromptIcon::None);
}

void errorDialog(Prompts& prompts, const std::string& text) {
    prompts.inform(text, std::string(kErrorCaption), PromptIcon::Error);
}

// The moment today's local date begins.
std::chrono::system_clock::time_point startOfToday(const Clock& clock) {
    std::chrono::year_month_day today = clock.today();
    // The hour, minute and second stay zero from the initialisation, which gives midnight. tm_year
    // counts from 1900 and tm_mon from 0, so 15 March 2024 is stored as 124, 2, 15.
    std::tm local{};
    local.tm_year = static_cast<int>(today.year()) - 1900;
    local.tm_mon = static_cast<int>(static_cast<unsigned>(today.month())) - 1;
    local.tm_mday = static_cast<int>(static_cast<unsigned>(today.day()));
    // A negative value lets mktime work out whether summer time applies on that date; a fixed
    // value could move the result by an hour.
    local.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

}  // namespace

std::optional<crypto::StoredCertificate> findCertificateInStore(
    const crypto::CryptoProvider& provider, std::string_view storeName, std::string_view serialText,
    std::string_view issuerText) {
    const std::string wanted = withoutSpaces(serialText);
    auto store = provider.openStore(storeName);
    if (!store)
        return std::nullopt;
    // Searching for an empty string succeeds at position 0 of any name, so without this flag an
    // empty issuer text would match every issuer.
    const bool issuerGiven = !trimBlanks(issuerText).empty();
    for (auto& stored : store->certificates) {
        if (withoutSpaces(certificateSerialText(stored.certificate)) != wanted)
            continue;
        if (issuerGiven &&
            certificateIssuerName(stored.certificate).find(issuerText) != std::string::npos) {
            return std::move(stored);
        }
    }
    return std::nullopt;
}

bool checkCertificateUsable(const crypto::Certificate& certificate, const Clock& clock,
                            Prompts& prompts) {
    // The comparison uses the start of the day, not the present moment: a certificate that ends
    // today at 10:00 still passes at 15:00 and is refused from tomorrow on.
    if (startOfToday(clock) > certificate.notAfter()) {
        plainMessage(prompts, "Истек срок действия сертификата");
        return false;
    }
    // Both sides are converted to upper case, so the issuer check here ignores letter case, unlike
    // the search in findCertificateInStore.
    if (toUpperText(certificateIssuerName(certificate)).find(toUpperText(kGosSuokIssuer)) ==
        std::string::npos) {
        plainMessage(prompts, "Удостоверяющий центр выбранного сертификата -  не ГосСУОК");
        return false;
    }
    return true;
}

std::optional<KeyProviderData> readKeyProviderInfo(const crypto::CryptoProvider& provider,
                                                   const crypto::StoredCertificate& certificate,
                                                   Prompts& prompts) {
    // An unknown algorithm or a certificate without key provider data returns without a message;
    // loadSigningCertificate shows a general one for any empty result.
    auto algorithmId = provider.algorithmIdOfOid(certificate.certificate.signatureAlgorithmOid());
    if (!algorithmId)
        return std::nullopt;
    if (!certificate.keyProvider)
        return std::nullopt;
    // The key length starts at 0 and is filled in from the provider's algorithm list below. The
    // structure is returned only from that match, so a caller never receives it with the length
    // still unset.
    KeyProviderData data{certificate.keyProvider->containerName,
                         certificate.keyProvider->providerName,
                         certificate.keyProvider->providerType, *algorithmId, 0};

    std::unique_ptr<crypto::ProviderContext> context;
    try {
        context = provider.acquireVerificationContext(data.providerName, data.providerType);
    } catch (const crypto::CryptoError& error) {
        errorDialog(prompts,
                    "Error of CryptAcquireContext: " + crypto::cryptoErrorName(error.code()));
        return std::nullopt;
    }
    // The two values are discarded: the calls only show whether the provider answers parameter
    // queries, and an exception from either ends the reading with its own message.
    try {
        (void)context->version();
        (void)context->implementationType();
    } catch (const crypto::CryptoError& error) {
        errorDialog(prompts, "Error of CryptGetProvParam: " +
                                 crypto::providerParameterErrorName(error.code()));
        return std::nullopt;
    }
    try {
        // The first entry with the id derived from the signature OID supplies the length. If the
        // list holds no such id, the result is nullopt.
        for (const auto& algorithm : context->algorithms()) {
            if (algorithm.id == data.algorithmId) {
                data.keyLength = algorithm.bits;
                return data;
            }
        }
    } catch (const crypto::CryptoError&) {
        // The list ended early: no match.
    }
    return std::nullopt;
}

std::optional<crypto::ProviderDescription> findProviderByName(
    const crypto::CryptoProvider& provider, std::string_view name) {
    const std::string wanted = toUpperText(name);
    for (const auto& description : provider.installedProviders()) {
        try {
            provider.acquireVerificationContext(description.name, description.type);
        } catch (const crypto::CryptoError&) {
            return std::nullopt;
        }
        if (toUpperText(description.name) == wanted)
            return description;
    }
    return std::nullopt;
}

std::string certificateLine(const crypto::Certificate& certificate) {
    return "Cертификат по: " + certificateNotAfterText(certificate) +
           "   УНП: " + certificateTaxNumber(certificate) +
           "   Пользователь: " + certificateSubjectAttribute(certificate, "SN") + "   ";
}

bool loadSigningCertificate(CertificateEnvironment& environment, settings::SettingsForm& form,
                            SigningCertificate& state) {
    // Cleared before anything can fail, so every early return below leaves the state marked as not
    // ready.
    state.certificateReady = false;
    std::string serialText = form.serialNumber;
    // The form's issuer is overwritten on each load, so the store search runs with this constant
    // whatever the form held before.
    form.issuer = std::string(kGosSuokIssuer);
    const std::string issuerText = form.issuer;

    auto candidate =
        findCertificateInStore(environment.provider, crypto::kStoreMy, serialText, issuerText);
    // The chooser opens only when the store search finds nothing. The picked serial then replaces
    // the one from the form, but only in the local variable for now.
    if (!candidate && environment.chooser) {
        candidate = environment.chooser();
        if (candidate)
            serialText = certificateSerialText(candidate->certificate);
    }
    if (!candidate) {
        environment.prompts.inform("НЕ ВЫБРАН СЕРТИФИКАТ ДЛЯ РАБОТЫ! ",
                                   std::string(kWarningCaption), PromptIcon::Warning);
        return false;
    }
    // The current certificate is replaced before the checks. If one fails, it stays in place while
    // keyData and certificateLine still come from an earlier load.
    state.current = std::move(candidate);
    if (!checkCertificateUsable(state.current->certificate, environment.clock, environment.prompts))
        return false;

    // The serial reaches the form only after the term and issuer checks, so a certificate refused
    // there leaves the form's serial as it was.
    form.serialNumber = serialText;
    auto keyData = readKeyProviderInfo(environment.provider, *state.current, environment.prompts);
    if (!keyData) {
        errorDialog(environment.prompts, "Данные сертификата  не определены ");
        return false;
    }
    state.keyData = std::move(keyData);
    state.certificateLine = certificateLine(state.current->certificate);
    // An empty result does not fail the load: the provider description is extra information beside
    // the key data.
    state.providerFound = findProviderByName(environment.provider, state.keyData->providerName);
    form.lastLoadedSerial = form.serialNumber;
    state.certificateReady = true;
    return true;
}

void chooseCertificateFromMenu(CertificateEnvironment& environment, settings::SettingsForm& form,
                               SigningCertificate& state) {
    if (!environment.chooser)
        return;
    auto chosen = environment.chooser();
    if (!chosen)
        return;
    state.current = std::move(chosen);
    if (!checkCertificateUsable(state.current->certificate, environment.clock, environment.prompts))
        return;
    // The load takes its serial from the form, so this must come first; otherwise it would search
    // for the previous certificate.
    form.serialNumber = certificateSerialText(state.current->certificate);
    loadSigningCertificate(environment, form, state);
}

void chooseCertificateInSettingsDialog(CertificateEnvironment& environment,
                                       settings::SettingsForm& form, SigningCertificate& state,
                                       std::string& certificateLabel) {
    // The old serial and tax number must be taken before the choice, because the form and the
    // state are overwritten further down.
    const std::string rememberedSerial = form.serialNumber;
    std::optional<std::string> rememberedTaxNumber;
    // Without both a certificate and its key data there is no earlier tax number to compare with,
    // and the question below is skipped.
    if (state.current && state.keyData)
        rememberedTaxNumber = certificateTaxNumber(state.current->certificate);

    if (!environment.chooser)
        return;
    auto chosen = environment.chooser();
    if (!chosen)
        return;
    state.current = std::move(chosen);
    // This is a copy because loadSigningCertificate replaces state.current, while the tax number
    // compared afterwards must be that of the certificate the user confirmed.
    const crypto::Certificate confirmed = state.current->certificate;
    if (!checkCertificateUsable(confirmed, environment.clock, environment.prompts))
        return;

    form.serialNumber = certificateSerialText(confirmed);
    loadSigningCertificate(environment, form, state);

    const std::string newTaxNumber = certificateTaxNumber(confirmed);
    // The question needs two known and different numbers: 100 before and 200 now asks, while 100
    // before and an empty number now does not.
    if (rememberedTaxNumber && !newTaxNumber.empty() && newTaxNumber != *rememberedTaxNumber) {
        bool proceed = environment.prompts.confirm(
            Question::ForgetGatewayCredentials,
            "УНП выбранного сертификата не совпадает с УНП предыдущего.\r\n\r\n"
            "Параметры Kordon-а(Токен и Идентификатор пользователя)\r\n будут "
            "УДАЛЕНЫ!.\r\n\r\nПродолжить ?",
            std::string(kAttentionCaption), PromptIcon::Question, true);
        if (proceed) {
            form.token.clear();
            form.userId.clear();
        } else {
            plainMessage(environment.prompts, "Действие отменено");
            form.serialNumber = rememberedSerial;
        }
    }
    certificateLabel = state.certificateLine;
}

std::string containerOpenErrorText(std::uint32_t code) {
    std::string text = "Ошибка открытия контейнера " + crypto::cryptoErrorName(code);
    // The two causes a user makes get words a user reads.
    if (code == crypto::error::kPermission)
        text += " (неверный пароль контейнера)";
    else if (code == crypto::error::kCancelled)
        text += " (пароль не введён)";
    return text;
}

}  // namespace kordon::certificates

namespace kordon::certificates {

std::unique_ptr<crypto::KeyContext> openSigningContainer(CertificateEnvironment& environment,
                                                         const SigningCertificate& state) {
    // This code is reported when there is no key data and so no provider call that could supply
    // one. A CryptoError from the provider replaces it.
    std::uint32_t code = crypto::error::kBadKeyset;
    if (state.keyData) {
        try {
            return environment.provider.acquireContainer(
                state.keyData->containerName, state.keyData->providerType, environment.prompts);
        } catch (const crypto::CryptoError& error) {
            code = error.code();
        }
    }
    errorDialog(environment.prompts, containerOpenErrorText(code));
    return nullptr;
}

}  // namespace kordon::certificates

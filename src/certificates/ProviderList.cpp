/*
 * Builds the text lines that describe the installed cryptographic providers, along with the words
 * for their types and versions. providerListLines walks the installed providers, skips those
 * isListedProvider rejects, opens a verification context for the others and asks it for version,
 * implementation type and algorithms. Numeric answers go through the naming functions, while a
 * CryptoError becomes an error box or, for the algorithms, a line in the list. Such a failure in
 * one query does not end the walk.
 */
#include "certificates/ProviderList.h"

#include <memory>

#include "base/TextCase.h"
#include "base/TextCodec.h"
#include "certificates/CertificateSelection.h"
#include "crypto/CryptoErrors.h"
#include "crypto/SoftwareProvider.h"

namespace kordon::certificates {
namespace {

// The character of code 48 + byte in the program's code page (Windows-1251).
std::string versionDigit(std::uint32_t byte) {
    // The mask keeps the sum in one byte, so 0xD0 wraps to 0. Version 0x0200 has the bytes 2 and
    // 0, which give the codes 50 and 48 and the text "2.0". Codes from 0x80 up are decoded because
    // such a byte alone is not valid UTF-8.
    std::uint32_t code = (48 + byte) & 0xFF;
    if (code < 0x80)
        return std::string(1, static_cast<char>(code));
    return decodeToUtf8Lenient(std::string(1, static_cast<char>(code)), CodePage::Windows1251);
}

void showError(Prompts& prompts, const std::string& text) {
    prompts.inform(text, std::string(kErrorCaption), PromptIcon::Error);
}

}  // namespace

std::string providerTypeName(std::uint32_t type) {
    // Codes 7 to 11 have no name here and take the default, as do 0 and everything above 13.
    switch (type) {
        case 1:
            return "RSA full provider";
        case 2:
            return "RSA signature provider";
        case 3:
            return "DSS provider";
        case 4:
            return "Fortezza provider";
        case 5:
            return "MS Exchange provider";
        case 6:
            return "SSL provider";
        case 12:
            return "RSA secure channel provider";
        case 13:
            return "DSS and Diffie-Hellman provider";
        default:
            return "Unknown provider";
    }
}

std::string implementationTypeName(std::uint32_t type) {
    switch (type) {
        case crypto::kImplementationHardware:
            return "аппаратный";
        case crypto::kImplementationSoftware:
            return "программный";
        case crypto::kImplementationMixed:
            return "смешанный";
        // A provider may itself report its kind as unknown; a value matching none of the constants
        // gets the default text instead.
        case crypto::kImplementationUnknown:
            return "неизвестен";
        default:
            return "неверное значение";
    }
}

std::string providerVersionText(std::uint32_t version) {
    return versionDigit((version >> 8) & 0xFF) + "." + versionDigit(version & 0xFF);
}

bool isListedProvider(std::string_view name) {
    return toUpperText(name).find("AVEST") != std::string::npos ||
           equalsIgnoringCase(name, crypto::kSoftwareProviderName);
}

std::vector<std::string> providerListLines(const crypto::CryptoProvider& provider,
                                           Prompts& prompts) {
    std::vector<std::string> lines;
    for (const auto& description : provider.installedProviders()) {
        if (!isListedProvider(description.name))
            continue;
        lines.push_back("Криптопровайдер: " + description.name);
        lines.push_back("Тип: " + std::to_string(description.type) + " - " +
                        providerTypeName(description.type));

        // Owned by this iteration, so the context is released before the next provider is opened.
        std::unique_ptr<crypto::ProviderContext> context;
        try {
            context = provider.acquireVerificationContext(description.name, description.type);
        } catch (const crypto::CryptoError& error) {
            showError(prompts,
                      "Error of CryptAcquireContext: " + crypto::cryptoErrorName(error.code()));
            // Without a context nothing more can be asked: the provider keeps its name and type
            // lines, and no blank line follows them.
            continue;
        }

        // Version and implementation type have try blocks of their own, so a failure of one drops
        // just its line and the next query still runs.
        try {
            lines.push_back("Версия: " + providerVersionText(context->version()));
        } catch (const crypto::CryptoError& error) {
            showError(prompts, "Error of CryptGetProvParam: " +
                                   crypto::providerParameterErrorName(error.code()));
        }
        try {
            lines.push_back("Тип реализации: " +
                            implementationTypeName(context->implementationType()));
        } catch (const crypto::CryptoError& error) {
            showError(prompts, "Error of CryptGetProvParam: " +
                                   crypto::providerParameterErrorName(error.code()));
        }

        lines.push_back("Поддерживает алгоритмы:");
        try {
            for (const auto& algorithm : context->algorithms()) {
                lines.push_back(algorithm.name + "\tдлина ключа - " +
                                std::to_string(algorithm.bits) +
                                " бит\tID: " + std::to_string(algorithm.id));
            }
            // Reached when the algorithms were read without an error; otherwise the error line
            // takes its place.
            lines.push_back("**************************");
        } catch (const crypto::CryptoError& error) {
            lines.push_back("Error of CryptGetProvParam: " +
                            crypto::providerParameterErrorName(error.code()));
        }
        lines.push_back("");
    }
    return lines;
}

}  // namespace kordon::certificates

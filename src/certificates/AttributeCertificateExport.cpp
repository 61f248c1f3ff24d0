/*
 * Asks for a certificate serial, fetches the matching attribute certificates with one GET request
 * and saves each one as a separate file. Control runs straight through
 * exportAttributeCertificates: the serial is checked, then the required files, then the request is
 * sent, and certificatesOfAnswer turns the JSON body into pairs of position and DER that are
 * written in turn. A return before the writing starts gives an empty list. The token arrives in
 * the export settings; readReplicaToken is the separate step that takes it from the settings file.
 */
#include "certificates/AttributeCertificateExport.h"

#include <nlohmann/json.hpp>

#include "base/AtomicFile.h"
#include "base/Hex.h"
#include "base/IniFile.h"
#include "transport/GatewayClient.h"

namespace kordon::certificates {
namespace {

// Explicit ranges accept ASCII only, whatever the locale, so the bytes of a Cyrillic letter, a
// slash or a dot all fail.
bool isLetterOrDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The DER of each "asn1" member of the answer, by position; an element
// without hexadecimal text in "asn1" is skipped. nullopt when the answer is
// not a JSON array.
std::optional<std::vector<std::pair<std::size_t, Bytes>>> certificatesOfAnswer(
    const std::string& body) {
    nlohmann::json answer;
    try {
        answer = nlohmann::json::parse(body);
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
    if (!answer.is_array())
        return std::nullopt;
    std::vector<std::pair<std::size_t, Bytes>> certificates;
    for (std::size_t i = 0; i < answer.size(); ++i) {
        const auto& element = answer[i];
        if (!element.is_object() || !element.contains("asn1") || !element["asn1"].is_string())
            continue;
        try {
            // The position counts skipped elements too: if element 0 has no "asn1" and element 1
            // has one, the latter gets position 2 and goes to "<serial>_2.acr". Malformed
            // hexadecimal text drops only its own element.
            certificates.emplace_back(i + 1, fromHex(element["asn1"].get<std::string>()));
        } catch (const HexError&) {
        }
    }
    return certificates;
}

}  // namespace

std::string readReplicaToken(const std::filesystem::path& settingsFile) {
    try {
        return IniFile::load(settingsFile).readString(kReplicaTokenSection, kReplicaTokenKey, "");
    } catch (const IniError&) {
        return {};
    }
}

std::string replicaServiceUrl(std::string_view webServiceUrl) {
    std::string root(webServiceUrl);
    const std::size_t scheme = root.find("://");
    // The search starts behind "://" so that the slashes of the scheme are not taken for the end
    // of the host. Without a scheme it starts at 0: "host/a/b" has its slash at 4, is cut to
    // "host/" and becomes "host/CertReplic/v1".
    const std::size_t slash =
        root.find('/', scheme == std::string::npos ? 0 : scheme + std::string_view("://").size());
    if (slash == std::string::npos)
        root += "/";
    else
        root.resize(slash + 1);
    return root + "CertReplic/v1";
}

std::string exportedFileName(std::string_view serial, std::size_t position) {
    std::string name(serial);
    if (position > 1)
        name += "_" + std::to_string(position);
    return name + ".acr";
}

std::vector<std::filesystem::path> exportAttributeCertificates(
    const AttributeCertificateExport& exportSettings, transport::HttpTransport& transport,
    Prompts& prompts) {
    auto typed = prompts.askText(std::string(kExportCaption), std::string(kExportSerialPrompt), "");
    if (!typed)
        return {};
    std::string serial;
    for (char c : *typed) {
        if (c != ' ')
            serial += c;
    }
    // The serial becomes part of the request's path and the saved files' names.
    if (serial.empty() || !std::all_of(serial.begin(), serial.end(), isLetterOrDigit)) {
        prompts.inform(
            "Серийный номер СОКа \"" + serial + "\" должен состоять из латинских букв и цифр",
            "Ошибка", PromptIcon::Error, true);
        return {};
    }
    // The first missing file ends the export. With the error_code overload a lookup that fails
    // counts as a missing file instead of throwing.
    for (const auto& file : exportSettings.requiredFiles) {
        std::error_code error;
        if (!std::filesystem::exists(file, error)) {
            prompts.inform("Отсутствует файл " + file.string(), "Информация",
                           PromptIcon::Information, true);
            return {};
        }
    }

    transport::HttpRequest request;
    request.URL = replicaServiceUrl(exportSettings.webServiceUrl) + "/certificate/" + serial;
    request.Method = "GET";
    request.Header = {"Accept:application/json", "cache-control: no-cache",
                      "Content-Type: application/xml ;charset=UTF-8",
                      "Authorization: Bearer " + exportSettings.replicaToken};
    const transport::HttpAnswer answer = transport.executeHttpMethod(request);
    if (answer.ResultCode != 200) {
        prompts.inform(transport::gatewayAnswerMessage(std::to_string(answer.ResultCode),
                                                       answer.HTTP_DocumentCoding),
                       "Сообщение", PromptIcon::Information, true);
        return {};
    }
    auto certificates = certificatesOfAnswer(answer.HTTP_Document);
    if (!certificates)
        return {};

    std::vector<std::filesystem::path> saved;
    std::string names;
    for (const auto& [position, der] : *certificates) {
        const std::string name = exportedFileName(serial, position);
        const std::filesystem::path file = exportSettings.folder / name;
        try {
            writeFileAtomically(file, der, FileAccess::OwnerOnly);
        } catch (const FileWriteError& error) {
            prompts.inform(error.what(), "Ошибка", PromptIcon::Error, true);
            // Files written before the failure stay on disk and are returned, but the closing
            // message is not shown.
            return saved;
        }
        saved.push_back(file);
        names += (names.empty() ? "" : "\r\n") + name;
    }
    // Also reached when the array was empty or all its elements were skipped; the list of names is
    // then blank.
    prompts.inform("Экспорт аттрибутного сертификата из БД в\r\n" + exportSettings.folder.string() +
                       "\r\n" + names + "\r\n" + " завершен",
                   "Внимание", PromptIcon::Warning, true);
    return saved;
}

}  // namespace kordon::certificates

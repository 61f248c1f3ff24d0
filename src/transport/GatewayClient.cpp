#include "transport/GatewayClient.h"

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "base/TextCase.h"
#include "transport/TextHelpers.h"

namespace kordon::transport {
namespace {

struct CursorGuard {
    const GatewayHooks& hooks;
    explicit CursorGuard(const GatewayHooks& h) : hooks(h) {
        if (hooks.waitCursor)
            hooks.waitCursor(true);
    }
    ~CursorGuard() {
        if (hooks.waitCursor)
            hooks.waitCursor(false);
    }
    CursorGuard(const CursorGuard&) = delete;
    CursorGuard& operator=(const CursorGuard&) = delete;
};

void appendPercent(std::string& out, unsigned char byte) {
    static const char digits[] = "0123456789ABCDEF";
    out += '%';
    out += digits[byte >> 4];
    out += digits[byte & 0x0F];
}

// Decodes one UTF-8 character at `pos`; its length, or 0 when malformed.
size_t utf8Length(std::string_view text, size_t pos, char32_t& code) {
    auto lead = static_cast<unsigned char>(text[pos]);
    size_t length = lead < 0x80           ? 1
                    : (lead >> 5) == 0x6  ? 2
                    : (lead >> 4) == 0xE  ? 3
                    : (lead >> 3) == 0x1E ? 4
                                          : 0;
    if (length == 0 || pos + length > text.size())
        return 0;
    code = length == 1   ? lead
           : length == 2 ? (lead & 0x1F)
           : length == 3 ? (lead & 0x0F)
                         : (lead & 0x07);
    for (size_t i = 1; i < length; ++i) {
        auto next = static_cast<unsigned char>(text[pos + i]);
        if ((next & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (next & 0x3F);
    }
    return length;
}

}  // namespace

std::optional<GatewayRequestKind> gatewayRequestKindFromText(std::string_view text) {
    if (text == "GET")
        return GatewayRequestKind::Get;
    if (text == "POST")
        return GatewayRequestKind::Post;
    if (text == "POST_CMS")
        return GatewayRequestKind::PostCms;
    return std::nullopt;
}

std::vector<std::string> gatewayHeaderLines(GatewayRequestKind kind,
                                            const GatewayCredentials& credentials) {
    std::vector<std::string> lines{"Accept:application/json", "cache-control: no-cache"};
    lines.emplace_back(kind == GatewayRequestKind::PostCms
                           ? "Content-Type: application/json; charset=UTF-8"
                           : "Content-Type: application/xml; charset=UTF-8");
    lines.push_back("Authorization: Bearer " + credentials.token);
    lines.push_back("UserId: " + credentials.userId);
    if (kind == GatewayRequestKind::PostCms)
        lines.emplace_back("isCMS:true");
    return lines;
}

std::vector<std::string> userInfoHeaderLines(const std::string& token, const std::string& userId) {
    return {"Accept:application/json", "cache-control: no-cache",
            "Content-Type: application/xml ;charset=UTF-8", "Authorization: Bearer " + token,
            "UserId: " + userId};
}

GatewayClient::GatewayClient(HttpTransport& transport,
                             std::function<GatewayCredentials()> credentials, GatewayHooks hooks)
    : transport_(transport), credentials_(std::move(credentials)), hooks_(std::move(hooks)) {}

HttpAnswer GatewayClient::sendGatewayRequest(const std::string& url, GatewayRequestKind kind,
                                             const std::filesystem::path& fileToPost) {
    CursorGuard cursor(hooks_);
    if (hooks_.pauseCountdown)
        hooks_.pauseCountdown();
    GatewayCredentials credentials = credentials_ ? credentials_() : GatewayCredentials{};
    HttpRequest request;
    request.URL = url;
    request.Method = kind == GatewayRequestKind::Get ? "GET" : "POST";
    request.Header = gatewayHeaderLines(kind, credentials);
    request.FileToPost = fileToPost;
    return transport_.executeHttpMethod(request);
}

std::optional<GatewayError> readGatewayError(std::string_view answerText) {
    auto json = nlohmann::json::parse(answerText, nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return std::nullopt;
    auto id = json.find("errId");
    auto description = json.find("errDescr");
    if (id == json.end() || description == json.end() || !description->is_string())
        return std::nullopt;
    GatewayError error;
    if (id->is_number_integer()) {
        error.errId = id->dump();
    } else if (id->is_number_float()) {
        double value = id->get<double>();
        if (!std::isfinite(value) || std::floor(value) != value || std::fabs(value) > 9.0e15)
            return std::nullopt;
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.0f", value);
        error.errId = buffer;
    } else {
        return std::nullopt;
    }
    error.errDescr = description->get<std::string>();
    return error;
}

std::string gatewayAnswerMessage(std::string_view codeText, std::string_view answerText) {
    long long code = 0;
    if (!parseWholeNumber(codeText, code))
        return std::string(codeText);
    switch (code) {
        case 200:
            return "OK - успешный запрос";
        case 400:
            return "Bad Request - ошибка запроса, неверные параметры запроса либо запрос не может "
                   "быть "
                   "выполнен\r\nлибо недопустимые символы в исходящем номере ЭТД.";
        case 401:
            return "Unauthorized - не удалось\r\nпроизвести авторизацию.\r\nПроверьте токен "
                   "авторизации.";
        case 403:
            return "Forbidden - запрос производится к ресурсу,\r\nк которому нет доступа.";
        case 404:
            return "Not Found - запрос производится к ресурсу,\r\nкоторый не найден.";
        case 406:
            return "Неверная структура имени файла.";
        case 429:
            return "Too Many Requests - \r\nпроизводится слишком много запросов.";
        case 502:
            return "Bad Gateway -\r\nшлюз вернул некорректный ответ.";
        case 503:
            return "Service Unavailable -\r\nсервис недоступен.";
        case 504:
            return "Gateway Timeout -\r\n шлюз не отвечает.";
        case 500: {
            if (answerText.find("fault") != std::string_view::npos) {
                return std::string(codeText) + " " + std::string(answerText);
            }
            GatewayError error{"0", std::string(kTunnelErrorDescription)};
            if (auto read = readGatewayError(answerText))
                error = *read;
            return toUpperText(error.errDescr) + "   (код " + error.errId + ")";
        }
        default:
            return std::string(codeText);
    }
}

std::string gatewayAnswerMessage(const HttpAnswer& answer) {
    std::string message =
        gatewayAnswerMessage(std::to_string(answer.ResultCode), answer.HTTP_DocumentCoding);
    if (!answer.FailureCause.empty())
        message += "\r\n" + answer.FailureCause;
    return message;
}

std::string encodeUrlComponent(std::string_view text) {
    std::string out;
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
            (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
            byte == '~')
            out += c;
        else
            appendPercent(out, byte);
    }
    return out;
}

std::string encodeQueryValue(std::string_view utf8Text) {
    static constexpr std::string_view reserved = ";,/?:@&=+$!*()'#";
    std::string out;
    size_t pos = 0;
    while (pos < utf8Text.size()) {
        char32_t code = 0;
        size_t length = utf8Length(utf8Text, pos, code);
        if (length == 0) {  // not UTF-8: nothing to encode it as
            ++pos;
            continue;
        }
        std::string_view bytes = utf8Text.substr(pos, length);
        pos += length;
        if (length == 3) {
            for (char byte : bytes)
                appendPercent(out, static_cast<unsigned char>(byte));
        } else if (length == 1 &&
                   reserved.find(static_cast<char>(code)) != std::string_view::npos) {
            appendPercent(out, static_cast<unsigned char>(code));
        } else if ((code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z') ||
                   (code >= '0' && code <= '9')) {
            out += static_cast<char>(code);
        } else if (code == U'Ё' || code == U'ё' || (code >= U'А' && code <= U'я')) {
            for (char byte : bytes)
                appendPercent(out, static_cast<unsigned char>(byte));
        } else if (code == ' ') {
            out += '+';
        } else if (code == '-' || code == '.' || code == '_' || code == '~') {
            out += static_cast<char>(code);
        } else if (code == '[' || code == '\\' || code == ']' || code == '^' || code == '`') {
            appendPercent(out, static_cast<unsigned char>(code));
        }
        // Anything else is left out.
    }
    return out;
}

const std::vector<std::string>& localServiceErrorTable() {
    static const std::vector<std::string> table = [] {
        const std::string generic = "Ошибка программы NTClientSoftware";
        const std::string supplier = "Обратиться к поставщику ПО";
        std::vector<std::string> rows;
        auto add = [&rows](long code, const std::string& message, const std::string& remedy) {
            rows.push_back(std::to_string(code) + "\t" + message + "\t" + remedy);
        };
        auto addRange = [&](long first, long last) {
            for (long code = first; code <= last; ++code) {
                if (code == 953) {
                    add(code, "Идентификационная карта (КТА) не подключена",
                        "Подключить идентификационную карту (КТА)");
                } else if (code == 903) {
                    add(code, "ЭЦП вычислена позже, чем 300 с ",
                        "Пройти авторизацию повторно. В случае неудачи  Обратиться к поставщику "
                        "ПО");
                } else {
                    add(code, generic, supplier);
                }
            }
        };
        add(1, "Некорректный пароль PIN2 или Cчитыватель КТА не подключен", "***");
        add(9, "Идентификационная карта (КТА) не подключена",
            "Подключить идентификационную карту (КТА)");
        add(400, "Структура пакета неверна",
            "  Обратиться к поставщику программного обеспечения (ПО)");
        add(500, "Программа NTClientSoftware запущена? (Непредвиденная ошибка сервера). ",
            supplier);
        add(100, generic, supplier);
        addRange(201, 219);
        addRange(801, 809);
        addRange(900, 975);
        addRange(978, 979);
        add(25537, "Некорректный пароль PIN1", "Введите правильный пароль");
        add(25538, "Некорректный пароль PIN1", "Введите правильный пароль");
        return rows;
    }();
    return table;
}

std::string localServiceErrorText(std::string_view codeText, std::string_view rawAnswerBody,
                                  Prompts& prompts) {
    std::string result(codeText);
    auto json = nlohmann::json::parse(rawAnswerBody, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        showPlainMessage(prompts, std::string(kJsonObjectFailure));
        return result;
    }
    std::string key(codeText);
    if (auto error = json.find("error"); error != json.end()) {
        key = error->is_string() ? error->get<std::string>()
              : error->is_null() ? std::string()
                                 : error->dump();
    }
    key += '\t';
    for (const auto& row : localServiceErrorTable()) {
        if (row.rfind(key, 0) == 0) {
            return row.substr(0, row.find('\t', row.find('\t') + 1));
        }
    }
    return key;
}

namespace {
std::string withLimit(const std::string& url, int limit) {
    return url + "&limit=" + std::to_string(limit);
}
}  // namespace

std::string GatewayUrls::sendDocument(const std::string& documentGuid,
                                      const std::string& customsPost,
                                      const std::string& linkedDeclaration,
                                      const std::string& remark) const {
    std::string url = base_ + "request/" + encodeUrlComponent(documentGuid) +
                      "?pto_id=" + encodeUrlComponent(customsPost);
    if (!linkedDeclaration.empty())
        url += "&dt_guid=" + encodeUrlComponent(linkedDeclaration);
    if (!remark.empty())
        url += "&remark=" + encodeQueryValue(remark);
    return url;
}

std::string GatewayUrls::sendEpd(const std::string& documentGuid,
                                 const std::string& parameters) const {
    std::string url = base_ + "request/" + encodeUrlComponent(documentGuid);
    if (!parameters.empty())
        url += "?" + parameters;
    return url;
}

std::string GatewayUrls::revoke(std::int64_t requestId) const {
    return base_ + "revoke/" + std::to_string(requestId);
}

std::string GatewayUrls::listBySendingDate(int offset, int limit) const {
    return base_ + "requests?offset=" + std::to_string(offset) + "&limit=" + std::to_string(limit) +
           "&reqDecisions=true";
}

std::string GatewayUrls::listChangedSince(const std::string& dateUpdate, int limit) const {
    return withLimit(base_ + "requests?date_update=" + dateUpdate, limit);
}

std::string GatewayUrls::listChangedBetween(const std::string& dateFrom, const std::string& dateTo,
                                            int limit) const {
    return withLimit(base_ + "requests?date_from=" + dateFrom + "&date_to=" + dateTo, limit);
}

std::string GatewayUrls::searchByRegistrationNumber(const std::string& regNo, int limit) const {
    return withLimit(base_ + "requests?reg_no=" + encodeQueryValue(regNo), limit);
}

std::string GatewayUrls::searchByReleaseNumber(const std::string& appNo, int limit) const {
    return withLimit(base_ + "requests?app_no=" + encodeQueryValue(appNo), limit);
}

std::string GatewayUrls::searchByFileGuid(const std::string& fileGuid, int limit) const {
    return withLimit(base_ + "requests?file_guid=" + encodeQueryValue(fileGuid), limit);
}

std::string GatewayUrls::request(const std::string& requestId) const {
    return base_ + "request/" + encodeUrlComponent(requestId);
}

std::string GatewayUrls::goodsDeclarations(int offset, int limit) const {
    return base_ + "dt?offset=" + std::to_string(offset) + "&limit=" + std::to_string(limit);
}

std::string GatewayUrls::files(const std::string& requestId) const {
    return base_ + "files/" + encodeUrlComponent(requestId);
}

std::string GatewayUrls::file(const std::string& messageId) const {
    return base_ + "file/" + encodeUrlComponent(messageId);
}

std::string GatewayUrls::userInfo() const {
    return base_ + "user/info";
}

}  // namespace kordon::transport

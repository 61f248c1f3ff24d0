#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "base/Hex.h"
#include "gateway-stand/JsonAnswers.h"
#include "gateway-stand/Routes.h"

namespace kordon::stand {

namespace {

// Serial numbers are hexadecimal or decimal digits; anything else never
// reaches the file system.
bool isSerial(const std::string& text) {
    return !text.empty() && text.size() <= 64 &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c); });
}

std::string readAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The attribute certificates placed in the replica folder for a serial:
// every *.acr file of the folder named by the serial, in name order.
std::vector<std::filesystem::path> attributeCertificates(const std::filesystem::path& folder,
                                                         const std::string& serial) {
    std::string upper = serial, lower = serial;
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    std::vector<std::filesystem::path> files;
    for (const auto& name : {serial, upper, lower}) {
        std::error_code error;
        auto dir = folder / name;
        if (!std::filesystem::is_directory(dir, error))
            continue;
        for (const auto& item : std::filesystem::directory_iterator(dir, error))
            if (item.is_regular_file() && item.path().extension() == ".acr")
                files.push_back(item.path());
        break;
    }
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

void registerServiceRoutes(Router& router, StandContext& context) {
    const std::string base = kBasePath;
    addUserRoute(
        router, context, "GET", base + "user/info",
        [](const StandRequest&, const StandUser& user) { return jsonAnswer(userInfoJson(user)); });

    router.add("GET", "/CertReplic/v1/certificate/{}", [&context](const StandRequest& request) {
        if (auto refusal =
                context.access.checkServiceToken(request, context.config.replicaTokenSha256))
            return *refusal;
        std::string serial;
        for (char c : request.pathParts.at(0))
            if (c != ' ')
                serial += c;
        if (!isSerial(serial))
            return errorAnswer(400, 400, "Неверный серийный номер сертификата");
        auto files =
            attributeCertificates(context.config.resolve(context.config.replicaFolder), serial);
        if (files.empty())
            return errorAnswer(404, 404,
                               "Атрибутные сертификаты для сертификата " + serial + " не найдены");
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const auto& file : files)
            list.push_back({{"asn1", toHex(readAll(file))}});
        return jsonAnswer(list.dump());
    });

    // The update site's version file: the newest version, a comma, the notice.
    router.add("GET", "/kordonvers.txt", [&context](const StandRequest&) {
        UpdateSite& site = context.updateSite;
        std::lock_guard lock(site.mutex);
        ++site.requests;
        if (site.failuresLeft > 0) {
            --site.failuresLeft;
            return StandAnswer{503, "text/plain; charset=utf-8", "Service Unavailable"};
        }
        return StandAnswer{200, "text/plain; charset=utf-8",
                           site.version + "," + site.notice + "\r\n"};
    });
}

}  // namespace kordon::stand

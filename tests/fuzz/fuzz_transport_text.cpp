// Feeds any bytes to the transport's text rules.
#include <cstddef>
#include <cstdint>
#include <string>

#include "transport/CurlExchange.h"
#include "transport/DownloadTransport.h"
#include "transport/GatewayClient.h"
#include "transport/HttpTransport.h"
#include "transport/TransportLog.h"

namespace {

void require(bool condition) {
    if (!condition)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kordon::transport;
    std::string text(reinterpret_cast<const char*>(data), size);

    // The encoded value is plain URL-safe ASCII.
    std::string encoded = encodeQueryValue(text);
    for (char c : encoded) {
        bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       std::string_view("%+-._~").find(c) != std::string_view::npos;
        require(allowed);
    }

    // A masked text never keeps the value of a credentials line.
    std::string masked = maskCredentials("Authorization: Bearer " + text);
    require(text.empty() || text[0] == '\r' || text[0] == '\n' ||
            masked.rfind("Authorization: Bearer ***", 0) == 0);
    maskCredentials(text);

    size_t split = text.find('\n');
    std::string code = text.substr(0, split);
    gatewayAnswerMessage(code, split == std::string::npos ? "" : text.substr(split + 1));

    WireAnswer answer;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        answer.headers.push_back(
            text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    redirectTarget(answer, "http://127.0.0.1:1/base/page");
    charsetOf(answer.headers);
    std::string lines = bodyAsTextLines(text);
    require(lines.empty() == text.empty());
    decodeUtf8Strict(text);
    return 0;
}

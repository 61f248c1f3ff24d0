// The stand's configuration file comes from a folder anyone may edit: any
// text is either refused with ConfigError or read into a configuration that
// writes back to the same configuration.
#include <cstddef>
#include <cstdint>
#include <string>

#include "gateway-stand/StandConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kordon::stand;
    const std::string text(reinterpret_cast<const char*>(data), size);
    StandConfig config;
    try {
        config = parseConfig(text, "/nonexistent/stand");
    } catch (const ConfigError&) {
        return 0;
    }
    const std::string written = configToJson(config);
    StandConfig again = parseConfig(written, "/nonexistent/stand");
    if (configToJson(again) != written)
        __builtin_trap();
    return 0;
}

// Any bytes must parse as some INI text, and whatever was read must survive a
// write of a key and a re-read without a crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/IniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    kordon::IniFile ini = kordon::IniFile::parse(bytes);
    for (const auto& section : ini.sectionNames()) {
        for (const auto& key : ini.keyNames(section)) {
            (void)ini.readBool(section, key, false);
            (void)ini.readString(section, key, "");
        }
    }
    try {
        ini.writeString("OAIS", "WEB_SERVICE_URL", "https://x/");
    } catch (const kordon::IniError&) {
    }
    std::string again = ini.serialize();
    kordon::IniFile reread = kordon::IniFile::parse(again);
    if (reread.serialize() != again)
        __builtin_trap();  // serialising is stable
    return 0;
}

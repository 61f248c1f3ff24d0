#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ui/app/core/StartupSequence.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto file = kordon::ui::readVersionFile(text)) {
        (void)kordon::ui::isNewerVersion(file->newest, "1.0.5");
        (void)kordon::ui::isNewerVersion("1.0.5", file->newest);
        (void)kordon::ui::isNewerVersion(file->newest, file->notice);
    }
    return 0;
}

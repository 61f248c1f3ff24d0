#include "SharedOptions.h"

#include <cstdio>
#include <ostream>

#include "base/InstallDir.h"
#include "crypto/SoftwareProvider.h"
#include "documents/StructureControl.h"

namespace kordon::tool {

Option providerRootOption() {
    return {.name = "--provider-root",
            .value = "ROOT",
            .text =
                "the software provider's folder: its certificate stores and key containers "
                "(default: $XDG_DATA_HOME/kordon/provider, else "
                "~/.local/share/kordon/provider)"};
}

std::filesystem::path providerRootOf(const Arguments& args) {
    return crypto::SoftwareProvider::rootOrDefault(args.value("--provider-root"));
}

Option xsdOption() {
    return {.name = "--xsd",
            .value = "FOLDER",
            .text =
                "the folder of the XSD schemas (default: XSD in the program folder, "
                "/opt/kordon/XSD when installed)"};
}

std::filesystem::path xsdFolderOf(const Arguments& args, const InstallDir& install) {
    const std::string given = args.value("--xsd");
    return given.empty() ? documents::schemaFolder(install) : std::filesystem::path(given);
}

Option noStructureControlOption() {
    return {.name = "--no-structure-control",
            .value = "",
            .text = "sign without checking the document against its schema"};
}

Option iniOption(const std::string& use) {
    return {.name = "--ini", .value = "INI", .text = "the settings file " + use};
}

std::optional<std::chrono::year_month_day> dateOption(const std::string& text, std::ostream& err) {
    int y = 0;
    unsigned m = 0, d = 0;
    char tail = 0;
    if (std::sscanf(text.c_str(), "%4d-%2u-%2u%c", &y, &m, &d, &tail) != 3) {
        err << "not a date (YYYY-MM-DD): " << text << "\n";
        return std::nullopt;
    }
    std::chrono::year_month_day day{std::chrono::year{y}, std::chrono::month{m},
                                    std::chrono::day{d}};
    if (!day.ok()) {
        err << "not a date: " << text << "\n";
        return std::nullopt;
    }
    return day;
}

}  // namespace kordon::tool

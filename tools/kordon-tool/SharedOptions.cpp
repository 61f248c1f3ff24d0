#include "SharedOptions.h"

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

}  // namespace kordon::tool

// The settings' probe for the SignedXml component as a program installed at
// the given path makes it: exit 0 when the component beside it loads.

#include <iostream>

#include "base/InstallDir.h"
#include "signature/SignedXmlComponent.h"

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::cerr << "usage: signedxml_probe PROGRAM\n";
        return 2;
    }
    const kordon::InstallDir install{std::filesystem::path(argv[1])};
    const std::filesystem::path library = kordon::signature::signedXmlLibraryPath(install);
    if (kordon::signature::signedXmlComponentAvailable(library))
        return 0;
    std::string error;
    kordon::signature::SignedXmlComponent::load(library, {}, error);
    std::cerr << library.string() << " does not load: " << error << "\n";
    return 1;
}

// kordon-tool acert FILE [--listing-folder DIR]: an ID card's attribute
// certificate as the program reads it: the eleven fields of its record and
// the line that stands for the certificate line in the ID-card mode. The DER
// listing goes to "Ans1Txt.txt" in kordon-tool's state folder (beside it
// when that folder is writable) or in DIR.
#include <ostream>

#include "Command.h"
#include "base/InstallDir.h"
#include "certificates/AttributeCertificate.h"

namespace kordon::tool {
namespace {

int runAcert(const Arguments& arguments, std::ostream& out, std::ostream& err) {
    const std::vector<std::string>& args = arguments.operands();
    std::string listingFolder = arguments.value("--listing-folder");
    if (args.size() != 1)
        return arguments.usageError(err, "one FILE expected");
    std::error_code error;
    if (!std::filesystem::is_regular_file(args[0], error)) {
        err << "no such file: " << args[0] << "\n";
        return kExitRefused;
    }
    if (listingFolder.empty())
        listingFolder = InstallDir::ofRunningProgram().stateFolder().string();
    const settings::Attr_Cert_Info info =
        certificates::readAttributeCertificate(args[0], listingFolder);
    const std::pair<const char*, const std::string*> fields[] = {
        {"signature algorithm", &info.signatureAlgorithm},
        {"serial number", &info.serialNumber},
        {"not before", &info.notBefore},
        {"not after", &info.notAfter},
        {"holder certificate serial", &info.holderCertificateSerial},
        {"УНП", &info.unp},
        {"1.2.112.1.2.1.1.1.4.1", &info.attribute_1_2_112_1_2_1_1_1_4_1},
        {"locality", &info.locality},
        {"street address", &info.streetAddress},
        {"organisation", &info.organisation},
        {"title", &info.title},
    };
    out << "valid: " << (info.valid ? "yes" : "no") << "\n";
    for (const auto& [name, value] : fields)
        out << name << ": " << *value << "\n";
    out << "line:" << certificates::attributeCertificateDescription(info) << "\n";
    if (!info.valid) {
        err << args[0]
            << ": not an attribute certificate signed with bign-with-hbelt (or its length "
               "differs from its DER length)\n";
        return kExitRefused;
    }
    return kExitOk;
}

const CommandRegistration registration{{
    .name = "acert",
    .usage = {"acert FILE [--listing-folder DIR]"},
    .description = "Reads an ID card's attribute certificate as the program does: prints the "
                   "eleven fields of its record and the line that stands for the certificate line "
                   "in the ID-card mode; exit 2 when it is not a valid attribute certificate.",
    .options = {{.name = "--listing-folder",
                 .value = "DIR",
                 .text = "where its DER listing \"Ans1Txt.txt\" is written (default: the state "
                         "folder, see FILES)"}},
    .run = runAcert,
}};

}  // namespace
}  // namespace kordon::tool

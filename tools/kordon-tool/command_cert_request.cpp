// kordon-tool cert request: a certificate request (PKCS#10) for a key of the
// provider root, signed with that key, to take to a certification authority.
#include <filesystem>
#include <optional>
#include <ostream>

#include "Command.h"
#include "ContainerPassword.h"
#include "ProviderKey.h"
#include "SharedOptions.h"
#include "base/Hex.h"
#include "certificates/CertificateRequestFile.h"
#include "crypto/CertificateRequest.h"
#include "crypto/SoftwareProvider.h"

namespace kordon::tool {
namespace {

namespace fs = std::filesystem;

// Turns the command's options into a certificate request on disk, with the cheap checks ahead of
// the costly ones. Required options are tested first, then the subject data, then that the target
// path is free, and only after that does it come to the provider root and the container password.
// The password is supplied through a callback, so writeRequestFile decides when it is needed. The
// registration at the end connects this function to the command's name and options.
int runRequest(const Arguments& arguments, std::ostream& out, std::ostream& err) {
    if (!arguments.operands().empty())
        return arguments.usageError(err, "no operands expected");
    const std::string keyName = arguments.value("--key");
    const std::string target = arguments.value("--out");
    crypto::DeclarantRequest request{.fullName = arguments.value("--name"),
                                     .taxNumber = arguments.value("--unp"),
                                     .organisation = arguments.value("--org"),
                                     .email = arguments.value("--email")};
    if (keyName.empty())
        return arguments.usageError(err, "--key NAME expected");
    if (request.fullName.empty())
        return arguments.usageError(err, "--name \"SURNAME GIVEN-NAMES\" expected");
    if (request.taxNumber.empty())
        return arguments.usageError(err, "--unp UNP expected");
    if (target.empty())
        return arguments.usageError(err, "--out FILE expected");
    // Called for its exceptions alone; the subject it builds is dropped. Data it cannot accept
    // ends here as a usage error, before the password is asked.
    try {
        (void)crypto::declarantSubject(request);
    } catch (const crypto::CertificateRequestError& error) {
        err << error.what() << "\n";
        return kExitUsage;
    }
    // The overload with an error_code reports a failed look at the path by returning false instead
    // of throwing.
    std::error_code code;
    if (fs::exists(target, code)) {
        err << "Файл " << target << " уже существует; запрос не записан.\n";
        return kExitRefused;
    }
    const crypto::SoftwareProvider provider(providerRootOf(arguments));
    // Declared outside the try block because the callback below captures it by reference.
    ContainerPassword password(kContainerPasswordQuestion, err);
    std::optional<crypto::BignPublicKey> publicKey;
    try {
        // Failure arrives in two forms: a CertificateRequestFileError, whose text is printed
        // below, and an empty optional, which ends in kExitRefused with no further message from
        // this function.
        publicKey = certificates::writeRequestFile(
            provider, {keyName, request, target, arguments.flag("--pem")}, [&] {
                return passwordOf(password, kContainerPasswordQuestion, "Пароль контейнера ключа",
                                  err);
            });
    } catch (const certificates::CertificateRequestFileError& error) {
        err << error.what() << "\n";
        return kExitRefused;
    }
    if (!publicKey)
        return kExitRefused;
    // The standard output carries just the path and the key in hex. target is a std::string and so
    // is written without the quotes that streaming an fs::path would add.
    out << target << "\npublic key: " << toHex(ByteView(*publicKey)) << "\n";
    return kExitOk;
}

// runRequest is local to this namespace and is reached through .run. The option names listed here
// must match the strings it passes to value() and flag().
const CommandRegistration registration{{
    .name = "cert request",
    .usage = {"cert request --key NAME --name \"SURNAME GIVEN-NAMES\" --unp UNP [--org ORG] "
              "[--email ADDR] --out FILE [--pem] [--provider-root ROOT]"},
    .description =
        "Writes a certificate request (PKCS#10 in the profile of STB 34.101.17) for the key of "
        "the container NAME of the provider root, signed with it (bign-with-hbelt): the subject "
        "CN, surname, given name, country BY, and the organisation and e-mail address when "
        "given; the УНП in the certificate extension the program reads, carried in the "
        "request's extensionRequest attribute. The container password comes from " +
        std::string(kPasswordSourcesText) +
        ". Prints FILE, then \"public key: HEX\". An existing FILE is never overwritten.",
    .options = {{.name = "--key",
                 .value = "NAME",
                 .text = "the key container in the provider root (required; see key import "
                         "and key new)"},
                {.name = "--name",
                 .value = "NAME",
                 .text = "the holder: surname first, then the given name and patronymic "
                         "(required)"},
                {.name = "--unp", .value = "UNP", .text = "the УНП, nine digits (required)"},
                {.name = "--org", .value = "ORG", .text = "the organisation (O)"},
                {.name = "--email", .value = "ADDR", .text = "the e-mail address"},
                {.name = "--out",
                 .value = "FILE",
                 .text = "the request file to write (required; must not exist)"},
                {.name = "--pem",
                 .value = "",
                 .text = "write PEM (\"BEGIN CERTIFICATE REQUEST\") instead of DER"},
                providerRootOption()},
    .run = runRequest,
}};

}  // namespace
}  // namespace kordon::tool

// kordon-pki: the test certification authority for the demo and the tests.
//   kordon-pki init ROOT
//   kordon-pki issue ROOT --unp UNP --name NAME [--days N] [--expired] [--other-issuer]
//                         [--serial-bytes N] [--position TEXT] [--no-ski] [--no-key-identifier]
//                         [--intermediate NAME] [--no-signing-usage]
//   kordon-pki issue ROOT --request FILE --out CERT [--days N]
//   kordon-pki intermediate ROOT --name NAME [--expired] [--not-ca] [--self-signed]
//   kordon-pki crl ROOT [--revoke SERIAL]... --out FILE [--intermediate NAME]
//   kordon-pki acert ROOT --holder CERT --out FILE --unp UNP [--org TEXT] [--locality TEXT]
//                         [--street TEXT] [--title TEXT] [--attr41 TEXT] [--days N]
//                         [--not-after YYYYMMDDHHMMSS] [--serial-bytes N]
//   kordon-pki show FILE
// Passwords come from the environment, never from the command line:
// KORDON_PIN for a new user container, KORDON_CA_PIN (else KORDON_PIN) for
// the authority's container.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "TestPki.h"
#include "base/AtomicFile.h"
#include "certificates/CertificateText.h"
#include "crypto/CertificateRequest.h"
#include "crypto/FileIo.h"
#include "crypto/X509Certificate.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitUsage = 1;
constexpr int kExitFailed = 2;

int usage() {
    std::cerr
        << "usage:\n"
           "  kordon-pki init ROOT\n"
           "  kordon-pki issue ROOT --unp UNP --name NAME [--days N] [--expired] [--other-issuer]\n"
           "                        [--serial-bytes N] [--position TEXT] [--no-ski] "
           "[--no-key-identifier]\n"
           "                        [--intermediate NAME] [--no-signing-usage]\n"
           "  kordon-pki issue ROOT --request FILE --out CERT [--days N]\n"
           "  kordon-pki intermediate ROOT --name NAME [--expired] [--not-ca] [--self-signed]\n"
           "  kordon-pki crl ROOT [--revoke SERIAL]... --out FILE [--intermediate NAME]\n"
           "  kordon-pki acert ROOT --holder CERT --out FILE --unp UNP [--org TEXT]\n"
           "                        [--locality TEXT] [--street TEXT] [--title TEXT] [--attr41 "
           "TEXT]\n"
           "                        [--days N] [--not-after YYYYMMDDHHMMSS] [--serial-bytes N]\n"
           "  kordon-pki show FILE\n"
           "KORDON_PIN gives the new container's password; KORDON_CA_PIN (else KORDON_PIN)\n"
           "the authority's.\n";
    return kExitUsage;
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::string authorityPassword() {
    std::string password = environment("KORDON_CA_PIN");
    if (password.empty())
        password = environment(kordon::crypto::kPinVariable);
    if (password.empty())
        throw kordon::pki::PkiError("set KORDON_CA_PIN or KORDON_PIN to the authority's password");
    return password;
}

std::string takeOption(std::vector<std::string>& args, const std::string& name) {
    auto it = std::find(args.begin(), args.end(), name);
    if (it == args.end())
        return {};
    if (it + 1 == args.end())
        throw kordon::pki::PkiError(name + " needs a value");
    std::string value = *(it + 1);
    args.erase(it, it + 2);
    return value;
}

bool takeFlag(std::vector<std::string>& args, const std::string& name) {
    auto it = std::find(args.begin(), args.end(), name);
    if (it == args.end())
        return false;
    args.erase(it);
    return true;
}

int number(const std::string& text, const std::string& option, int low, int high) {
    std::size_t used = 0;
    int value = 0;
    try {
        value = std::stoi(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used != text.size() || value < low || value > high) {
        throw kordon::pki::PkiError(option + " needs a number from " + std::to_string(low) +
                                    " to " + std::to_string(high));
    }
    return value;
}

// "YYYYMMDDHHMMSS" (UTC) as a moment.
std::chrono::sys_seconds moment(const std::string& text, const std::string& option) {
    using namespace std::chrono;
    const bool digits = text.size() == 14 && std::all_of(text.begin(), text.end(), [](char c) {
                            return c >= '0' && c <= '9';
                        });
    if (digits) {
        auto part = [&](std::size_t from, std::size_t count) {
            return std::stoi(text.substr(from, count));
        };
        year_month_day day{year(part(0, 4)), month(unsigned(part(4, 2))),
                           std::chrono::day(unsigned(part(6, 2)))};
        const int h = part(8, 2), m = part(10, 2), s = part(12, 2);
        if (day.ok() && h < 24 && m < 60 && s < 60)
            return sys_days(day) + hours(h) + minutes(m) + seconds(s);
    }
    throw kordon::pki::PkiError(option + " needs a moment YYYYMMDDHHMMSS (UTC)");
}

int issueAttributeCertificate(std::vector<std::string> args) {
    const std::string root = args.front();
    args.erase(args.begin());
    kordon::pki::AttributeCertificateRequest request;
    const std::string holder = takeOption(args, "--holder");
    const std::string out = takeOption(args, "--out");
    const std::string unp = takeOption(args, "--unp");
    const std::string organisation = takeOption(args, "--org");
    const std::string locality = takeOption(args, "--locality");
    const std::string street = takeOption(args, "--street");
    const std::string title = takeOption(args, "--title");
    const std::string attribute41 = takeOption(args, "--attr41");
    std::string days = takeOption(args, "--days");
    if (!days.empty())
        request.days = number(days, "--days", 1, 36500);
    std::string notAfter = takeOption(args, "--not-after");
    if (!notAfter.empty())
        request.notAfter = moment(notAfter, "--not-after");
    std::string serialBytes = takeOption(args, "--serial-bytes");
    if (!serialBytes.empty())
        request.serialBytes =
            static_cast<std::size_t>(number(serialBytes, "--serial-bytes", 1, 20));
    if (!args.empty()) {
        std::cerr << "unknown argument: " << args.front() << "\n";
        return usage();
    }
    if (holder.empty() || out.empty() || unp.empty()) {
        std::cerr << "acert needs --holder, --out and --unp\n";
        return usage();
    }
    request.holderCertificate = kordon::crypto::readWholeFile(holder);
    request.attributes = kordon::pki::organisationAttributes(unp, attribute41, locality, street,
                                                             organisation, title);
    kordon::pki::TestPki pki(root, authorityPassword());
    const kordon::Bytes der = pki.issueAttributeCertificate(request);
    kordon::writeFileAtomically(out, der, kordon::FileAccess::OwnerOnly);
    std::cout << out << "\n";
    return kExitOk;
}

// A certificate for a request made elsewhere (kordon-tool cert request):
// written to CERT only, since the key stays with the declarant.
int issueForRequest(const std::string& root, std::vector<std::string> args) {
    const std::string requestFile = takeOption(args, "--request");
    const std::string out = takeOption(args, "--out");
    const std::string days = takeOption(args, "--days");
    if (!args.empty()) {
        std::cerr << "unknown argument: " << args.front() << "\n";
        return usage();
    }
    if (out.empty()) {
        std::cerr << "issue --request needs --out\n";
        return usage();
    }
    const int validity = days.empty() ? 365 : number(days, "--days", 1, 36500);
    kordon::pki::TestPki pki(root, authorityPassword());
    kordon::pki::IssuedCertificate issued;
    try {
        issued = pki.issueForRequest(kordon::crypto::readWholeFile(requestFile), validity);
    } catch (const kordon::crypto::CertificateRequestError& error) {
        throw kordon::pki::PkiError(error.what());
    }
    kordon::writeFileAtomically(out, issued.der);
    std::cout << issued.serialText << "\n" << out << "\n";
    return kExitOk;
}

// An authority below the test authority (or beside it), into the store CA.
int addIntermediate(const std::string& root, std::vector<std::string> args) {
    kordon::pki::IntermediateRequest request;
    request.name = takeOption(args, "--name");
    request.expired = takeFlag(args, "--expired");
    request.certificationAuthority = !takeFlag(args, "--not-ca");
    request.selfSigned = takeFlag(args, "--self-signed");
    if (!args.empty()) {
        std::cerr << "unknown argument: " << args.front() << "\n";
        return usage();
    }
    if (request.name.empty()) {
        std::cerr << "intermediate needs --name\n";
        return usage();
    }
    kordon::pki::TestPki pki(root, authorityPassword());
    std::cout << pki.addIntermediate(request).string() << "\n";
    return kExitOk;
}

// A revocation list of the test authority naming the serials given.
int revocationList(const std::string& root, std::vector<std::string> args) {
    std::vector<std::string> serials;
    for (std::string serial = takeOption(args, "--revoke"); !serial.empty();
         serial = takeOption(args, "--revoke")) {
        serials.push_back(serial);
    }
    const std::string out = takeOption(args, "--out");
    const std::string intermediate = takeOption(args, "--intermediate");
    if (!args.empty()) {
        std::cerr << "unknown argument: " << args.front() << "\n";
        return usage();
    }
    if (out.empty()) {
        std::cerr << "crl needs --out\n";
        return usage();
    }
    kordon::pki::TestPki pki(root, authorityPassword());
    kordon::writeFileAtomically(out, pki.revocationList(serials, intermediate));
    std::cout << out << "\n";
    return kExitOk;
}

int run(std::vector<std::string> args) {
    if (args.empty())
        return usage();
    const std::string command = args.front();
    args.erase(args.begin());
    if (command == "init" && args.size() == 1) {
        kordon::pki::TestPki pki(args[0], authorityPassword());
        std::cout << pki.init().string() << "\n";
        return kExitOk;
    }
    if (command == "issue" && !args.empty()) {
        const std::string root = args.front();
        args.erase(args.begin());
        if (std::find(args.begin(), args.end(), "--request") != args.end())
            return issueForRequest(root, std::move(args));
        kordon::pki::IssueRequest request;
        request.taxNumber = takeOption(args, "--unp");
        request.name = takeOption(args, "--name");
        request.position = takeOption(args, "--position");
        std::string days = takeOption(args, "--days");
        if (!days.empty())
            request.days = number(days, "--days", 1, 36500);
        std::string serialBytes = takeOption(args, "--serial-bytes");
        if (!serialBytes.empty())
            request.serialBytes =
                static_cast<std::size_t>(number(serialBytes, "--serial-bytes", 1, 20));
        request.expired = takeFlag(args, "--expired");
        request.otherIssuer = takeFlag(args, "--other-issuer");
        request.intermediate = takeOption(args, "--intermediate");
        request.signingKeyUsage = !takeFlag(args, "--no-signing-usage");
        request.subjectKeyIdentifier = !takeFlag(args, "--no-ski");
        request.keyIdentifierProperty = !takeFlag(args, "--no-key-identifier");
        if (!args.empty()) {
            std::cerr << "unknown argument: " << args.front() << "\n";
            return usage();
        }
        if (request.name.empty()) {
            std::cerr << "issue needs --name\n";
            return usage();
        }
        request.password = environment(kordon::crypto::kPinVariable);
        if (request.password.empty())
            throw kordon::pki::PkiError("set KORDON_PIN to the new container's password");
        kordon::pki::TestPki pki(root, authorityPassword());
        auto issued = pki.issue(request);
        std::cout << issued.serialText << "\n" << issued.certificateFile.string() << "\n";
        return kExitOk;
    }
    if ((command == "intermediate" || command == "crl") && !args.empty()) {
        const std::string root = args.front();
        args.erase(args.begin());
        return command == "crl" ? revocationList(root, std::move(args))
                                : addIntermediate(root, std::move(args));
    }
    if (command == "acert" && !args.empty())
        return issueAttributeCertificate(std::move(args));
    if (command == "show" && args.size() == 1) {
        kordon::crypto::StoredCertificate stored{
            kordon::crypto::Certificate::fromDer(kordon::crypto::readWholeFile(args[0])),
            std::nullopt, std::nullopt, ""};
        std::string text = kordon::certificates::certificateInfoText(stored);
        for (std::size_t at = text.find("\r\n"); at != std::string::npos;
             at = text.find("\r\n", at)) {
            text.erase(at, 1);
        }
        std::cout << text << "\n";
        return kExitOk;
    }
    return usage();
}

}  // namespace

int main(int argc, char* argv[]) {
    try {
        return run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& error) {
        std::cerr << "kordon-pki: " << error.what() << "\n";
        return kExitFailed;
    }
}

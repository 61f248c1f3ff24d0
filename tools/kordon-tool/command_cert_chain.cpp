// kordon-tool cert chain --cert SERIAL [--provider-root ROOT]: the chain of
// a certificate of the provider root as a signing checks it, and the verdict.
#include <cctype>
#include <chrono>
#include <ostream>

#include "Command.h"
#include "SharedOptions.h"
#include "base/Clock.h"
#include "base/DateText.h"
#include "certificates/CertificateChain.h"
#include "certificates/CertificateText.h"
#include "crypto/SoftwareProvider.h"

namespace kordon::tool {
namespace {

// Makes serial numbers comparable however they were typed: "01 ab 2F" and "01AB2f" both become
// "01AB2F". Only spaces and tabs are dropped, so a serial written with colons does not match one
// without, and leading zeros count.
std::string serialKey(std::string_view text) {
    std::string result;
    for (char c : text) {
        // The cast to unsigned char is needed because toupper is undefined for a negative char,
        // which a non-ASCII byte in the argument can be.
        if (c != ' ' && c != '\t')
            result += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return result;
}

// Rounds down to the whole day in UTC, so 23:59:59 still gives the same date, whatever the local
// time zone is.
std::string dateOf(std::chrono::sys_seconds moment) {
    return recutShortDate(
        shortDateText(std::chrono::year_month_day(std::chrono::floor<std::chrono::days>(moment))));
}

int runChain(const Arguments& arguments, std::ostream& out, std::ostream& err) {
    if (!arguments.operands().empty())
        return arguments.usageError(err, "no operands expected");
    const std::string serial = arguments.value("--cert");
    if (serial.empty())
        return arguments.usageError(err, "--cert SERIAL expected");
    const crypto::SoftwareProvider provider(providerRootOf(arguments));
    std::optional<crypto::StoredCertificate> found;
    // The first match in this order wins, so a certificate held in both MY and CA is taken from
    // MY. A store that does not open is passed over.
    for (auto storeName : {crypto::kStoreMy, crypto::kStoreCa, crypto::kStoreRoot}) {
        if (std::optional<crypto::StoreContents> store = provider.openStore(storeName)) {
            for (crypto::StoredCertificate& stored : store->certificates) {
                if (serialKey(certificates::certificateSerialText(stored.certificate)) ==
                    serialKey(serial)) {
                    // Moved out because the store's contents end with this if block. The break
                    // leaves only the inner loop; the check after the block stops the search
                    // through the stores.
                    found = std::move(stored);
                    break;
                }
            }
        }
        if (found)
            break;
    }
    if (!found) {
        err << "Сертификат с серийным номером " << serial << " не найден в хранилищах "
            << provider.root().string() << "\n";
        return kExitRefused;
    }
    // The chain is judged for the present moment, cut to whole seconds, so the same certificate
    // can pass today and fail once a validity period has run out.
    const certificates::ChainVerdict verdict = certificates::checkCertificateChain(
        found->certificate, certificates::trustStoresOf(provider),
        std::chrono::floor<std::chrono::seconds>(SystemClock().now()));
    out << "Цепочка сертификата:\n";
    // The links are printed before the verdict and whatever it is, so that a failed check still
    // shows how far the chain was built.
    for (std::size_t i = 0; i < verdict.chain.size(); ++i) {
        const crypto::Certificate& link = verdict.chain[i];
        out << "  " << i + 1 << ". " << certificates::chainName(link)
            << "   серийный номер: " << certificates::certificateSerialText(link)
            << "   действует с " << dateOf(link.notBefore()) << " по " << dateOf(link.notAfter())
            << "\n";
    }
    if (verdict.holds) {
        out << "Цепочка сертификата подтверждена.\n";
        return kExitOk;
    }
    // A chain that does not hold is a result, not an error of the command, so it goes to the
    // normal output with its reason; the exit code sets it apart.
    out << "Цепочка сертификата не подтверждена: " << verdict.problem << "\n";
    return kExitRefused;
}

const CommandRegistration registration{{
    .name = "cert chain",
    .usage = {"cert chain --cert SERIAL [--provider-root ROOT]"},
    .description =
        "Prints the chain of a certificate of the provider root (the stores MY, CA and ROOT are "
        "searched, in that order) from the certificate up to the trusted one in ROOT, one line a "
        "link, and the verdict a signing would give today: each signature, the validity periods, "
        "the authority flag of every issuer, the key usage of the certificate and the "
        "revocation lists of the folder CRL. Exit 0 when the chain holds, 2 when it does not.",
    .options = {{.name = "--cert",
                 .value = "SERIAL",
                 .text = "the serial number of the certificate whose chain is checked (required)"},
                providerRootOption()},
    .run = runChain,
}};

}  // namespace
}  // namespace kordon::tool

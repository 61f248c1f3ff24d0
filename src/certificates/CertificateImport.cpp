/*
 * Reads certificates out of files in several encodings and puts them into the provider's stores,
 * optionally together with the key container they belong to. certificatesOfFile turns bytes into
 * certificates, and importCertificates first plans a place for each one and then writes.
 * importKeyAndCertificates joins the two: it reads the files, opens the container, checks that a
 * certificate matches its key, stores the container and only then places the certificates, since
 * placement finds the declarant's own certificate through the stored key. Failures of reading,
 * decoding and storing that are caught here become CertificateImportError with a message for the
 * user.
 */
#include "certificates/CertificateImport.h"

#include <algorithm>

#include "base/Base64.h"
#include "base/Secret.h"
#include "certificates/CertificateText.h"
#include "crypto/CertificateBuilder.h"
#include "crypto/Der.h"
#include "crypto/FileIo.h"
#include "crypto/KeyContainer.h"
#include "crypto/StandardKeyContainer.h"

namespace kordon::certificates {
namespace {

namespace fs = std::filesystem;
namespace der = crypto::der;

constexpr std::string_view kBasicConstraintsOid = "2.5.29.19";

[[noreturn]] void unreadable(const std::string& label, const std::string& why) {
    throw CertificateImportError("Файл «" + label + "» не читается как сертификат: " + why + ".");
}

// The certificates of a SignedData's certificates field ([0] IMPLICIT SET OF).
std::vector<crypto::Certificate> certificatesOfBundle(ByteView bytes) {
    std::vector<crypto::Certificate> found;
    // A ContentInfo is an OID followed by [0] EXPLICIT content, hence one reader for the outer
    // sequence, one for the [0] wrapper and one for the SignedData inside.
    der::Reader outer(der::readSingle(bytes).content);
    if (der::oidText(outer.expect(der::kOid).content) != "1.2.840.113549.1.7.2")
        throw der::DerError("a PKCS#7 message that is not signed-data");
    der::Reader explicitContent(outer.expect(der::contextTag(0)).content);
    der::Reader signedData(explicitContent.expect(der::kSequence).content);
    // These three fields are read only to move past them; the order is fixed by the format, and a
    // different tag is an error.
    signedData.expect(der::kInteger);   // version
    signedData.expect(der::kSet);       // digest algorithms
    signedData.expect(der::kSequence);  // the content
    // The certificates field is optional. Without it the result is empty, which certificatesOfFile
    // refuses.
    if (!signedData.atEnd() && signedData.peekTag() == der::contextTag(0)) {
        der::Reader list(signedData.next().content);
        while (!list.atEnd()) {
            const der::Element item = list.next();
            // With IMPLICIT tagging the certificates follow directly inside [0], without a SET
            // header. Elements of another tag are other kinds of certificate and are skipped. The
            // whole element is passed on, as fromDer needs the header as well as the content.
            if (item.tag == der::kSequence)
                found.push_back(crypto::Certificate::fromDer(item.whole));
        }
    }
    return found;
}

// Tells the two formats apart by the first inner element: an OID in a PKCS#7 message, a SEQUENCE
// in a certificate. Bytes that do not parse count as no bundle and are left for fromDer to judge.
bool isBundle(ByteView bytes) {
    try {
        der::Reader outer(der::readSingle(bytes).content);
        return outer.peekTag() == der::kOid;
    } catch (const der::DerError&) {
        return false;
    }
}

std::vector<crypto::Certificate> certificatesOfDer(ByteView bytes) {
    if (isBundle(bytes))
        return certificatesOfBundle(bytes);
    return {crypto::Certificate::fromDer(bytes)};
}

// The Base64 blocks between the armour lines, in order; the whole text when
// it has none.
std::vector<std::string> pemBlocks(const std::string& text) {
    std::vector<std::string> blocks;
    std::size_t at = 0;
    while ((at = text.find("-----BEGIN ", at)) != std::string::npos) {
        // The offset 11 is the length of "-----BEGIN ", so the search finds the dashes that close
        // the armour line. In "-----BEGIN X-----AAAA-----END X-----" they are at 12 and the end
        // line is at 21, so the block starts at 17 and is 21 - 12 - 5 = 4 characters long.
        const std::size_t bodyStart = text.find("-----", at + 11);
        if (bodyStart == std::string::npos)
            throw der::DerError("a PEM line without its end");
        const std::size_t end = text.find("-----END ", bodyStart);
        if (end == std::string::npos)
            throw der::DerError("a PEM block without its end line");
        blocks.push_back(text.substr(bodyStart + 5, end - bodyStart - 5));
        // Skips the 9 characters of "-----END " and then the closing dashes, so the next search
        // starts after this block. If the closing dashes are absent, the block already taken is
        // kept and the scan stops.
        at = text.find("-----", end + 9);
        if (at == std::string::npos)
            break;
        at += 5;
    }
    if (blocks.empty())
        blocks.push_back(text);
    return blocks;
}

// Sizes are compared first because std::equal with three iterators would read past a shorter
// second range.
bool sameKey(const crypto::Certificate& certificate, ByteView key) {
    return certificate.publicKey().size() == key.size() &&
           std::equal(key.begin(), key.end(), certificate.publicKey().begin());
}

// A store named by the caller wins over everything; next comes "MY" for the declarant's own
// certificate, and what remains is split between "ROOT" and "CA" by self-signature.
std::string storeNameOf(const std::optional<std::string>& asked, bool ownKey,
                        const crypto::Certificate& certificate) {
    if (asked)
        return *asked;
    if (ownKey)
        return std::string(crypto::kStoreMy);
    return std::string(isSelfSigned(certificate) ? crypto::kStoreRoot : crypto::kStoreCa);
}

std::string described(const crypto::Certificate& certificate) {
    const std::string name = certificateSubjectAttribute(certificate, "CN");
    return "«" + (name.empty() ? certificateSubjectName(certificate) : name) +
           "» (серийный номер " + certificateSerialText(certificate) + ")";
}

}  // namespace

// A leading SEQUENCE tag selects DER; anything else is treated as text, with or without armour
// lines. Each text block may itself be a certificate or a bundle, so one file can yield more
// certificates than it has blocks.
std::vector<crypto::Certificate> certificatesOfFile(ByteView file, const std::string& label) {
    std::vector<crypto::Certificate> certificates;
    try {
        if (!file.empty() && file.front() == der::kSequence) {
            certificates = certificatesOfDer(file);
        } else {
            for (const std::string& block : pemBlocks(toString(file))) {
                Bytes bytes;
                try {
                    bytes = decodeBase64(block);
                } catch (const Base64Error&) {
                    // The exception thrown here is of neither type caught below, so it leaves the
                    // function with this message.
                    unreadable(label, "это не DER, не PEM и не Base64");
                }
                for (crypto::Certificate& certificate : certificatesOfDer(bytes))
                    certificates.push_back(std::move(certificate));
            }
        }
    } catch (const der::DerError& error) {
        unreadable(label, error.what());
    } catch (const crypto::CertificateError& error) {
        unreadable(label, error.what());
    }
    if (certificates.empty())
        unreadable(label, "в нём нет ни одного сертификата");
    return certificates;
}

// A missing or malformed extension, or one without the cA field, means "not an authority", so such
// a certificate is not placed in "ROOT" or "CA" by default.
bool isAuthorityCertificate(const crypto::Certificate& certificate) {
    const crypto::CertificateExtension* constraints =
        certificate.findExtension(kBasicConstraintsOid);
    if (constraints == nullptr)
        return false;
    try {
        der::Reader fields(der::readSingle(constraints->value).content);
        if (fields.atEnd() || fields.peekTag() != der::kBoolean)
            return false;
        const ByteView flag = fields.expect(der::kBoolean).content;
        return flag.size() == 1 && flag[0] != 0;
    } catch (const der::DerError&) {
        return false;
    }
}

// Equal names alone prove nothing, since a certificate can name itself as issuer and be signed by
// another key; the signature is therefore verified with the certificate's own key. A certificate
// without a bign key is reported as not self-signed.
bool isSelfSigned(const crypto::Certificate& certificate) {
    if (!certificate.hasBignKey() ||
        x500NameText(certificate.issuer()) != x500NameText(certificate.subject()))
        return false;
    crypto::BignPublicKey key{};
    std::copy(certificate.publicKey().begin(), certificate.publicKey().end(), key.begin());
    return crypto::verifyCertificateSignature(certificate, key);
}

// Works in two passes. The first decides store, key link and presence for each certificate and may
// refuse, with nothing added yet; the second adds them. Keep new checks in the first pass, so that
// a refusal leaves the stores untouched.
std::vector<ImportedCertificate> importCertificates(
    crypto::SoftwareProvider& provider, const std::vector<crypto::Certificate>& certificates,
    const std::optional<std::string>& store) {
    struct Placement {
        // Points into the caller's vector, which must stay unchanged until the second pass is
        // over.
        const crypto::Certificate* certificate;
        ImportedCertificate result;
    };
    std::vector<Placement> placements;
    for (const crypto::Certificate& certificate : certificates) {
        const std::optional<std::string> container =
            provider.containerOfPublicKey(certificate.publicKey());
        const bool authority = isAuthorityCertificate(certificate);
        // An authority's certificate is not sent to "MY" by default even if its key is held here;
        // it goes to "ROOT" or "CA".
        const std::string storeName = storeNameOf(store, container && !authority, certificate);
        // Reached only when the caller asked for "MY" by name, because the default choice of "MY"
        // already requires a container.
        if (storeName == crypto::kStoreMy && !container)
            throw CertificateImportError("Ключа сертификата " + described(certificate) +
                                         " нет в хранилище: сначала импортируйте его контейнер.");
        // Naming a store lifts this check: a stranger's certificate may go to "CA" on request but
        // is not placed by default.
        if (!store && !container && !authority)
            throw CertificateImportError(
                "Сертификат " + described(certificate) +
                " — не удостоверяющего центра, а его ключа нет в хранилище: сначала "
                "импортируйте контейнер ключа.");
        // The container is recorded only for "MY". A certificate in another store gets no key
        // link, even if its key was found.
        ImportedCertificate result{storeName, certificateSerialText(certificate),
                                   certificateSubjectAttribute(certificate, "CN"),
                                   storeName == crypto::kStoreMy ? container : std::nullopt, false};
        // If the store cannot be opened, alreadyThere stays false and the certificate will be
        // added.
        if (auto held = provider.openStore(storeName)) {
            result.alreadyThere =
                std::any_of(held->certificates.begin(), held->certificates.end(),
                            [&](const crypto::StoredCertificate& stored) {
                                return stored.certificate.der() == certificate.der();
                            });
        }
        placements.push_back({&certificate, std::move(result)});
    }
    // Moves those bound for "MY" to the end and keeps the input order within both groups. Input of
    // own, root, intermediate becomes root, intermediate, own, so the authorities are in place
    // before the certificate that relies on them.
    std::stable_partition(placements.begin(), placements.end(), [](const Placement& placement) {
        return placement.result.storeName != crypto::kStoreMy;
    });

    std::vector<ImportedCertificate> imported;
    for (Placement& placement : placements) {
        const crypto::Certificate& certificate = *placement.certificate;
        ImportedCertificate& result = placement.result;
        // alreadyThere was worked out before anything was written, so it cannot notice a
        // certificate that occurs twice in this input, say in both the certificate file and a
        // chain file. The later one is still reported but not added again.
        const bool duplicate =
            std::any_of(imported.begin(), imported.end(), [&](const ImportedCertificate& earlier) {
                return earlier.storeName == result.storeName &&
                       earlier.serialText == result.serialText;
            });
        if (!result.alreadyThere && !duplicate) {
            std::optional<crypto::KeyProviderInfo> keyProvider;
            std::optional<Bytes> keyIdentifier;
            if (result.containerName) {
                keyProvider = crypto::KeyProviderInfo{*result.containerName,
                                                      std::string(crypto::kSoftwareProviderName),
                                                      crypto::kSoftwareProviderType};
            }
            // The identifier is derived from the public key alone, so authorities with a bign key
            // get one too, while the key provider is set only along with a container.
            if (certificate.hasBignKey()) {
                crypto::BignPublicKey key{};
                std::copy(certificate.publicKey().begin(), certificate.publicKey().end(),
                          key.begin());
                keyIdentifier = crypto::bignKeyIdentifier(key);
            }
            try {
                provider.addCertificate(result.storeName, certificate.der(), keyProvider,
                                        keyIdentifier);
            } catch (const crypto::CryptoError& error) {
                throw CertificateImportError("Сертификат " + described(certificate) +
                                             " не записан: " + error.what());
            }
        }
        imported.push_back(std::move(result));
    }
    return imported;
}

// Reading, unsealing and matching all come before the first write, so a bad file, a wrong password
// or a foreign certificate leaves the provider root as it was.
KeyAndCertificateImport importKeyAndCertificates(crypto::SoftwareProvider& provider,
                                                 const KeyAndCertificateFiles& files) {
    const std::string label = files.container.filename().string();
    std::vector<crypto::Certificate> certificates;
    // Appends to one shared list, so the certificates of the main file come first, followed by
    // those of the chain files in the given order.
    auto readCertificates = [&](const fs::path& path) {
        Bytes bytes;
        try {
            bytes = crypto::readWholeFile(path);
        } catch (const crypto::FileIoError& error) {
            throw CertificateImportError("Не удалось прочитать файл «" + path.filename().string() +
                                         "»: " + error.what());
        }
        for (crypto::Certificate& certificate : certificatesOfFile(bytes, path.filename().string()))
            certificates.push_back(std::move(certificate));
    };
    readCertificates(files.certificate);
    for (const fs::path& path : files.chain)
        readCertificates(path);

    Bytes container;
    try {
        container = crypto::readWholeFile(files.container);
    } catch (const crypto::FileIoError& error) {
        throw CertificateImportError("Не удалось прочитать контейнер ключа «" + label +
                                     "»: " + error.what());
    }
    crypto::BignPublicKey publicKey{};
    try {
        // The private key exists only inside this block; just the public half leaves it, which is
        // enough for the comparison and for storing.
        const Secret<crypto::BignPrivateKey> key(
            crypto::unsealAnyKeyContainer(container, files.password));
        publicKey = crypto::bignPublicKey(key.value());
    } catch (const crypto::KeyContainerError& error) {
        throw CertificateImportError(crypto::keyContainerErrorText(error, label) +
                                     "\nКлюч не импортирован.");
    }
    // One matching certificate is enough, and it may come from any of the files, including those
    // of the chain.
    if (std::none_of(certificates.begin(), certificates.end(),
                     [&](const crypto::Certificate& certificate) {
                         return sameKey(certificate, publicKey);
                     }))
        throw CertificateImportError("Сертификат не от ключа контейнера «" + label +
                                     "»: ключ и сертификат не импортированы.");

    KeyAndCertificateImport result;
    // If the provider already holds this key, its container is reused under its existing name and
    // the file's name is ignored.
    const std::optional<std::string> known = provider.containerOfPublicKey(publicKey);
    if (known) {
        result.containerName = *known;
    } else {
        // The file's name without extension becomes the container's name; one the provider would
        // not accept is replaced by "key".
        std::string stem = files.container.stem().string();
        if (!crypto::isValidContainerName(stem))
            stem = "key";
        result.containerName = stem;
        std::error_code code;
        // Looks for a free name, so an existing container is not overwritten. If "ivan" and
        // "ivan-2" are taken, the result is "ivan-3".
        for (int number = 2; fs::exists(provider.containerPath(result.containerName), code);
             ++number)
            result.containerName = stem + "-" + std::to_string(number);
        try {
            // The sealed bytes are stored as read, so the container keeps its password. This must
            // precede importCertificates, which looks the container up by public key and would
            // otherwise refuse the declarant's certificate.
            provider.storeContainer(result.containerName, container, publicKey);
        } catch (const crypto::CryptoError& error) {
            throw CertificateImportError("Ключ не импортирован: " + std::string(error.what()));
        }
    }
    try {
        result.certificates = importCertificates(provider, certificates);
    } catch (const CertificateImportError&) {
        // Removes only a container stored by this call; one that was known before belongs to an
        // earlier import and must survive.
        if (!known) {
            std::error_code code;
            fs::path path = provider.containerPath(result.containerName);
            // The container goes first, because replace_extension changes path itself. Errors are
            // collected in code and ignored, so the original refusal is what reaches the caller.
            fs::remove(path, code);
            fs::remove(path.replace_extension(".pub"), code);
        }
        throw;
    }
    return result;
}

}  // namespace kordon::certificates

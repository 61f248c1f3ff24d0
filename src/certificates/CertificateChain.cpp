/*
 * Builds a certificate's chain one issuer at a time and stops at the first link that fails.
 * checkCertificateChain examines the last certificate of the chain it is growing, accepts when
 * that one equals an anchor, and otherwise looks for an issuer by name and then by signature, asks
 * revocationProblem about the pair and appends the issuer. The trustStoresOf overloads fill the
 * TrustStores that this search reads, either from the provider's stores or from a plain list of
 * anchors. The small helpers answer one question each; those that check a link return an empty
 * string for "no problem" and otherwise the message for the user.
 */
#include "certificates/CertificateChain.h"

#include <algorithm>
#include <optional>

#include "base/DateText.h"
#include "certificates/CertificateText.h"
#include "crypto/CertificateBuilder.h"
#include "crypto/Der.h"
#include "crypto/RevocationList.h"

namespace kordon::certificates {
namespace {

// More links than any real hierarchy has: a longer chain is refused.
constexpr std::size_t kMaxChainLength = 8;

constexpr std::string_view kCommonNameOid = "2.5.4.3";
constexpr std::string_view kBasicConstraintsOid = "2.5.29.19";
constexpr std::string_view kKeyUsageOid = "2.5.29.15";

// Order, grouping into RDNs and exact values must all agree. Values are compared without folding
// case or spaces, so "Ivanov" and "ivanov" are different names here.
bool sameName(const std::vector<crypto::NameAttribute>& a,
              const std::vector<crypto::NameAttribute>& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].oid != b[i].oid || a[i].value != b[i].value || a[i].rdnIndex != b[i].rdnIndex)
            return false;
    }
    return true;
}

bool sameCertificate(const crypto::Certificate& a, const crypto::Certificate& b) {
    return a.der() == b.der();
}

std::string nameText(const std::vector<crypto::NameAttribute>& name) {
    for (const auto& attribute : name) {
        if (attribute.oid == kCommonNameOid && !attribute.value.empty())
            return attribute.value;
    }
    return x500NameText(name);
}

// Rounding down to whole days drops the time of day, so 23:30 UTC on 5 March shows as 5 March.
std::string dateText(std::chrono::sys_seconds moment) {
    return recutShortDate(
        shortDateText(std::chrono::year_month_day(std::chrono::floor<std::chrono::days>(moment))));
}

// Yields a key only if the certificate holds a bign key and that key passes the validity check.
// The copy into the fixed-size array does not check lengths itself, so hasBignKey has to come
// first.
std::optional<crypto::BignPublicKey> bignKeyOf(const crypto::Certificate& certificate) {
    if (!certificate.hasBignKey())
        return std::nullopt;
    crypto::BignPublicKey key{};
    std::copy(certificate.publicKey().begin(), certificate.publicKey().end(), key.begin());
    if (!crypto::bignIsValidPublicKey(key))
        return std::nullopt;
    return key;
}

// False also when the issuer has no usable bign key, so a caller cannot tell that case from a
// wrong signature.
bool signedBy(const crypto::Certificate& certificate, const crypto::Certificate& issuer) {
    const std::optional<crypto::BignPublicKey> key = bignKeyOf(issuer);
    return key && crypto::verifyCertificateSignature(certificate, *key);
}

// basicConstraints with cA TRUE.
bool isAuthority(const crypto::Certificate& certificate) {
    const crypto::CertificateExtension* extension = certificate.findExtension(kBasicConstraintsOid);
    if (extension == nullptr)
        return false;
    try {
        crypto::der::Reader fields(crypto::der::readSingle(extension->value).content);
        // cA is the optional first field and defaults to FALSE. The value 30 03 01 01 FF gives
        // true; 30 00 (an empty sequence) or one that starts with the path length gives false.
        if (fields.atEnd() || fields.peekTag() != crypto::der::kBoolean)
            return false;
        const ByteView flag = fields.expect(crypto::der::kBoolean).content;
        return flag.size() == 1 && flag[0] != 0;
    } catch (const crypto::der::DerError&) {
        return false;
    }
}

// A key meant for signing: keyUsage with digitalSignature (bit 0) or
// nonRepudiation (bit 1). Without the extension the key is not restricted.
bool keyMeantForSigning(const crypto::Certificate& certificate) {
    const crypto::CertificateExtension* extension = certificate.findExtension(kKeyUsageOid);
    if (extension == nullptr)
        return true;
    try {
        const crypto::der::Element bits = crypto::der::readSingle(extension->value);
        if (bits.tag != crypto::der::kBitString || bits.content.size() < 2)
            return false;
        // The first content byte counts the unused bits, so the flags begin at content[1], with
        // bit 0 as 0x80 and bit 1 as 0x40. For 03 02 06 C0 the test is C0 & C0, which passes; for
        // 03 02 01 06 (certificate and list signing) it is 06 & C0 = 0, which fails.
        return (bits.content[1] & 0xC0) != 0;
    } catch (const crypto::der::DerError&) {
        return false;
    }
}

// The validity of one certificate at the moment; empty when it holds.
std::string validityProblem(const crypto::Certificate& certificate,
                            std::chrono::sys_seconds moment) {
    // Both comparisons are strict, so a moment equal to notAfter or notBefore still counts as
    // valid.
    if (moment > certificate.notAfter())
        return "Срок действия сертификата истёк: «" + chainName(certificate) + "», действовал по " +
               dateText(certificate.notAfter());
    if (moment < certificate.notBefore())
        return "Срок действия сертификата ещё не начался: «" + chainName(certificate) +
               "», действует с " + dateText(certificate.notBefore());
    return {};
}

// Whether `certificate` is on the revocation list of `issuer`; empty when
// not. A list that does not read, or that names this issuer without its
// signature, is refused: it cannot say the certificate is not revoked.
std::string revocationProblem(const crypto::Certificate& certificate,
                              const crypto::Certificate& issuer, const TrustStores& stores) {
    for (const crypto::RevocationListFile& file : stores.revocationLists) {
        crypto::RevocationList list;
        // Reading comes before the issuer is compared, because a list that does not parse cannot
        // be matched to an issuer. Such a list therefore stops the check even if it belongs to
        // some other authority.
        try {
            list = crypto::readRevocationList(file.bytes);
        } catch (const crypto::RevocationListError& error) {
            return "Список отозванных сертификатов «" + file.name + "» не читается. " +
                   error.what();
        }
        // Lists of other issuers are passed over. If none names this issuer, the loop ends and the
        // certificate counts as not revoked.
        if (!sameName(list.issuer, issuer.subject()))
            continue;
        const std::optional<crypto::BignPublicKey> key = bignKeyOf(issuer);
        // The signature is checked before the entries are consulted, so a forged list can neither
        // revoke a certificate nor clear it.
        if (!key || !crypto::verifyRevocationListSignature(list, *key))
            return "Подпись списка отозванных сертификатов «" + file.name +
                   "» не подтверждается сертификатом издателя «" + chainName(issuer) + "»";
        if (list.lists(certificate.serialNumber()))
            return "Сертификат отозван: «" + chainName(certificate) + "», серийный номер " +
                   certificateSerialText(certificate) + " в списке отозванных «" + file.name + "»";
    }
    return {};
}

// Trust is byte equality with an anchor; a matching name or key is not enough, and the
// intermediates are not consulted.
bool isTrusted(const crypto::Certificate& certificate, const TrustStores& stores) {
    return std::any_of(
        stores.trusted.begin(), stores.trusted.end(),
        [&](const crypto::Certificate& anchor) { return sameCertificate(anchor, certificate); });
}

}  // namespace

std::string chainName(const crypto::Certificate& certificate) {
    return nameText(certificate.subject());
}

// A store that cannot be opened leaves its list empty. With no anchors no chain can hold, so a
// missing "ROOT" ends in refusal.
TrustStores trustStoresOf(const crypto::CryptoProvider& provider) {
    TrustStores stores;
    if (std::optional<crypto::StoreContents> root = provider.openStore(crypto::kStoreRoot)) {
        for (const crypto::StoredCertificate& stored : root->certificates)
            stores.trusted.push_back(stored.certificate);
    }
    if (std::optional<crypto::StoreContents> ca = provider.openStore(crypto::kStoreCa)) {
        for (const crypto::StoredCertificate& stored : ca->certificates)
            stores.intermediates.push_back(stored.certificate);
    }
    stores.revocationLists = provider.revocationLists();
    return stores;
}

// Intermediates and revocation lists stay empty here. Unless the caller adds some, a chain can run
// only through the given anchors and no revocation is checked.
TrustStores trustStoresOf(const std::vector<Bytes>& trustedAuthorities) {
    TrustStores stores;
    for (const Bytes& der : trustedAuthorities) {
        try {
            stores.trusted.push_back(crypto::Certificate::fromDer(der));
        } catch (const crypto::CertificateError&) {
            // A list entry that is no certificate anchors nothing.
        }
    }
    return stores;
}

ChainVerdict checkCertificateChain(const crypto::Certificate& signer, const TrustStores& stores,
                                   std::chrono::sys_seconds moment) {
    ChainVerdict verdict;
    verdict.chain.push_back(signer);
    // Returns the verdict as it stands: holds is still false and the chain keeps the certificates
    // gathered so far.
    auto refuse = [&verdict](std::string problem) {
        verdict.problem = std::move(problem);
        return verdict;
    };
    if (!keyMeantForSigning(signer))
        return refuse("Сертификат «" + chainName(signer) +
                      "» не предназначен для электронной подписи: в его назначении ключа нет "
                      "цифровой подписи и неотказуемости");
    while (true) {
        const crypto::Certificate current = verdict.chain.back();
        if (std::string problem = validityProblem(current, moment); !problem.empty())
            return refuse(problem);
        // The signer, alone in the chain at size 1, need not be an authority; those appended after
        // it must be.
        if (verdict.chain.size() > 1 && !isAuthority(current))
            return refuse("Сертификат издателя «" + chainName(current) +
                          "» не является сертификатом удостоверяющего центра");
        // Tested after validity, so an expired anchor is refused too. A signer that is itself an
        // anchor ends here with a chain of one.
        if (isTrusted(current, stores)) {
            // A self-issued anchor carries its own signature: it must hold too.
            if (sameName(current.subject(), current.issuer()) && !signedBy(current, current))
                return refuse("Подпись доверенного сертификата «" + chainName(current) +
                              "» неверна");
            verdict.holds = true;
            return verdict;
        }
        // Comes after the trust test, so an eighth certificate may still be the anchor, but a
        // ninth is not sought. This also ends the loop when authorities certify each other in a
        // circle.
        if (verdict.chain.size() >= kMaxChainLength)
            return refuse("Цепочка сертификата «" + chainName(signer) +
                          "» длиннее допустимой: доверенный сертификат не найден");

        std::optional<crypto::Certificate> issuer;
        // Separates the two refusals below: an issuer of that name exists but its key does not
        // fit, or no such name was found.
        bool nameFound = false;
        // Anchors are searched first, so an issuer present in both lists is taken from the trusted
        // one.
        for (const auto* list : {&stores.trusted, &stores.intermediates}) {
            for (const crypto::Certificate& candidate : *list) {
                // Skipping the certificate itself keeps an untrusted self-signed one from being
                // chosen as its own issuer over and over.
                if (sameCertificate(candidate, current) ||
                    !sameName(candidate.subject(), current.issuer()))
                    continue;
                nameFound = true;
                // Several authorities may share a name, for instance after a key change, so a
                // failed signature moves on to the next candidate.
                if (signedBy(current, candidate)) {
                    issuer = candidate;
                    break;
                }
            }
            if (issuer)
                break;
        }
        if (!issuer) {
            if (nameFound)
                return refuse("Подпись издателя «" + nameText(current.issuer()) +
                              "» на сертификате «" + chainName(current) + "» неверна");
            return refuse("Сертификат издателя «" + nameText(current.issuer()) +
                          "» не найден в доверенных");
        }
        // Runs before the issuer is appended, so on refusal the chain ends with the certificate
        // that failed.
        if (std::string problem = revocationProblem(current, *issuer, stores); !problem.empty())
            return refuse(problem);
        verdict.chain.push_back(*issuer);
    }
}

}  // namespace kordon::certificates

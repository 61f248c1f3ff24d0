#pragma once

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/Bytes.h"
#include "crypto/Bign.h"
#include "crypto/X509Certificate.h"

namespace kordon::crypto {

// Raised for bytes that are not a certificate revocation list; the message
// says what is wrong.
class RevocationListError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One entry of a list: the serial number (the INTEGER's content octets, as
// a certificate stores it) and when it was revoked.
struct RevokedCertificate {
    Bytes serialNumber;
    std::chrono::sys_seconds revocationDate{};
};

// An X.509 certificate revocation list (RFC 5280, version 1 or 2).
struct RevocationList {
    Bytes der;
    std::vector<NameAttribute> issuer;
    std::chrono::sys_seconds thisUpdate{};
    std::optional<std::chrono::sys_seconds> nextUpdate;
    std::vector<RevokedCertificate> revoked;
    std::string signatureAlgorithmOid;
    Bytes toBeSigned;  // the DER of the signed part
    Bytes signature;   // the signature's bits

    // Whether the certificate with this serial number is listed.
    bool lists(ByteView serialNumber) const;
};

// Reads a list in DER or PEM ("-----BEGIN X509 CRL-----"). Throws
// RevocationListError for anything else, with what is wrong.
RevocationList readRevocationList(ByteView file);

// Whether the list carries a valid bign-with-hbelt signature of the holder of `issuerKey`.
bool verifyRevocationListSignature(const RevocationList& list, const BignPublicKey& issuerKey);

// A version 2 list of `serialNumbers` (INTEGER content octets) by the
// authority named `issuer`, revoked at `thisUpdate`, signed with bign over
// the belt-hash of its signed part.
Bytes issueRevocationList(const std::vector<NameAttribute>& issuer,
                          std::chrono::sys_seconds thisUpdate, std::chrono::sys_seconds nextUpdate,
                          const std::vector<Bytes>& serialNumbers, const BignPrivateKey& issuerKey);

}  // namespace kordon::crypto

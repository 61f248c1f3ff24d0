#include "crypto/X509Certificate.h"

#include <openssl/asn1.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <ctime>
#include <memory>

#include "base/Hex.h"
#include "crypto/Der.h"

namespace kordon::crypto {
namespace {

struct X509Free {
    void operator()(X509* x) const { X509_free(x); }
};

std::string openSslReason() {
    unsigned long code = ERR_peek_last_error();
    ERR_clear_error();
    if (code == 0)
        return "malformed data";
    const char* reason = ERR_reason_error_string(code);
    return reason != nullptr ? reason : "malformed data";
}

// Dotted text of an OID object (never a short name).
std::string dotted(const ASN1_OBJECT* object) {
    if (object == nullptr)
        return {};
    const unsigned char* data = OBJ_get0_data(object);
    std::size_t length = OBJ_length(object);
    if (data == nullptr || length == 0)
        return {};
    return der::oidText(ByteView(data, length));
}

// A value that is not a string type is shown as "#" and the hex of its octets.
std::string utf8Of(const ASN1_STRING* value) {
    if (value == nullptr)
        return {};
    unsigned char* text = nullptr;
    int length = ASN1_STRING_to_UTF8(&text, value);
    if (length < 0) {
        ERR_clear_error();
        const unsigned char* data = ASN1_STRING_get0_data(value);
        return "#" + toHex(ByteView(data, static_cast<std::size_t>(ASN1_STRING_length(value))));
    }
    std::string result(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
    OPENSSL_free(text);
    return result;
}

std::vector<NameAttribute> readName(const X509_NAME* name) {
    std::vector<NameAttribute> attributes;
    if (name == nullptr)
        return attributes;
    int count = X509_NAME_entry_count(name);
    for (int i = 0; i < count; ++i) {
        const X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, i);
        attributes.push_back({dotted(X509_NAME_ENTRY_get_object(entry)),
                              utf8Of(X509_NAME_ENTRY_get_data(entry)), X509_NAME_ENTRY_set(entry)});
    }
    return attributes;
}

std::chrono::sys_seconds timeOf(const ASN1_TIME* value, const char* which) {
    std::tm moment{};
    if (value == nullptr || ASN1_TIME_to_tm(value, &moment) != 1) {
        ERR_clear_error();
        throw CertificateError(std::string("the certificate's ") + which + " date cannot be read");
    }
    return std::chrono::sys_seconds(std::chrono::seconds(timegm(&moment)));
}

}  // namespace

Certificate Certificate::fromDer(ByteView der) {
    ERR_clear_error();
    Certificate certificate;
    certificate.der_.assign(der.begin(), der.end());

    // The outer frame by our own reader: exactly one SEQUENCE of the signed
    // part, the algorithm and the signature bits, with nothing after it.
    try {
        der::Element outer = der::readSingle(der);
        if (outer.tag != der::kSequence)
            throw der::DerError("not a SEQUENCE");
        der::Reader parts(outer.content);
        der::Element tbs = parts.expect(der::kSequence);
        parts.expect(der::kSequence);
        der::Element bits = parts.expect(der::kBitString);
        parts.expectEnd();
        if (bits.content.empty() || bits.content[0] != 0) {
            throw der::DerError("the signature has unused bits");
        }
        certificate.tbsOffset_ = static_cast<std::size_t>(tbs.whole.data() - der.data());
        certificate.tbsLength_ = tbs.whole.size();
        certificate.signature_.assign(bits.content.begin() + 1, bits.content.end());
    } catch (const der::DerError& error) {
        throw CertificateError(std::string("not a DER certificate: ") + error.what());
    }

    const unsigned char* cursor = certificate.der_.data();
    std::unique_ptr<X509, X509Free> x509(
        d2i_X509(nullptr, &cursor, static_cast<long>(certificate.der_.size())));
    if (!x509)
        throw CertificateError("not an X.509 certificate: " + openSslReason());
    if (cursor != certificate.der_.data() + certificate.der_.size()) {
        throw CertificateError("unexpected bytes after the certificate");
    }

    try {
        const ASN1_INTEGER* serial = X509_get0_serialNumber(x509.get());
        unsigned char* encoded = nullptr;
        int length = i2d_ASN1_INTEGER(serial, &encoded);
        if (length <= 0)
            throw CertificateError("the serial number cannot be read");
        Bytes serialDer(encoded, encoded + length);
        OPENSSL_free(encoded);
        certificate.serial_.assign(der::readSingle(serialDer).content.begin(),
                                   der::readSingle(serialDer).content.end());

        certificate.issuer_ = readName(X509_get_issuer_name(x509.get()));
        certificate.subject_ = readName(X509_get_subject_name(x509.get()));
        certificate.notBefore_ = timeOf(X509_get0_notBefore(x509.get()), "not-before");
        certificate.notAfter_ = timeOf(X509_get0_notAfter(x509.get()), "not-after");

        const X509_ALGOR* signatureAlgorithm = nullptr;
        X509_get0_signature(nullptr, &signatureAlgorithm, x509.get());
        const ASN1_OBJECT* algorithm = nullptr;
        X509_ALGOR_get0(&algorithm, nullptr, nullptr, signatureAlgorithm);
        certificate.signatureAlgorithm_ = dotted(algorithm);

        X509_PUBKEY* key = X509_get_X509_PUBKEY(x509.get());
        const unsigned char* keyBits = nullptr;
        int keyLength = 0;
        X509_ALGOR* keyAlgorithm = nullptr;
        ASN1_OBJECT* keyOid = nullptr;
        if (key == nullptr ||
            X509_PUBKEY_get0_param(&keyOid, &keyBits, &keyLength, &keyAlgorithm, key) != 1) {
            throw CertificateError("the public key cannot be read");
        }
        certificate.publicKeyAlgorithm_ = dotted(keyOid);
        if (keyBits != nullptr && keyLength > 0)
            certificate.publicKey_.assign(keyBits, keyBits + keyLength);
        int parameterType = 0;
        const void* parameter = nullptr;
        X509_ALGOR_get0(nullptr, &parameterType, &parameter, keyAlgorithm);
        if (parameterType == V_ASN1_OBJECT && parameter != nullptr) {
            certificate.publicKeyParameters_ = dotted(static_cast<const ASN1_OBJECT*>(parameter));
        }

        int extensionCount = X509_get_ext_count(x509.get());
        for (int i = 0; i < extensionCount; ++i) {
            X509_EXTENSION* extension = X509_get_ext(x509.get(), i);
            const ASN1_OCTET_STRING* value = X509_EXTENSION_get_data(extension);
            CertificateExtension item;
            item.oid = dotted(X509_EXTENSION_get_object(extension));
            item.critical = X509_EXTENSION_get_critical(extension) != 0;
            if (value != nullptr) {
                const unsigned char* data = ASN1_STRING_get0_data(value);
                item.value.assign(data, data + ASN1_STRING_length(value));
            }
            certificate.extensions_.push_back(std::move(item));
        }
    } catch (const der::DerError& error) {
        ERR_clear_error();
        throw CertificateError(std::string("the certificate holds a malformed field: ") +
                               error.what());
    }
    ERR_clear_error();
    return certificate;
}

const CertificateExtension* Certificate::findExtension(std::string_view oid) const {
    for (const auto& extension : extensions_) {
        if (extension.oid == oid)
            return &extension;
    }
    return nullptr;
}

ByteView Certificate::toBeSigned() const {
    return ByteView(der_).subspan(tbsOffset_, tbsLength_);
}

std::vector<NameAttribute> parseName(ByteView nameDer) {
    ERR_clear_error();
    const unsigned char* cursor = nameDer.data();
    X509_NAME* name = d2i_X509_NAME(nullptr, &cursor, static_cast<long>(nameDer.size()));
    if (name == nullptr)
        throw CertificateError("not a distinguished name: " + openSslReason());
    const bool whole = cursor == nameDer.data() + nameDer.size();
    std::vector<NameAttribute> attributes = readName(name);
    X509_NAME_free(name);
    ERR_clear_error();
    if (!whole)
        throw CertificateError("unexpected bytes after the distinguished name");
    return attributes;
}

bool Certificate::hasBignKey() const {
    return publicKeyAlgorithm_ == kBignPubkeyOid && publicKeyParameters_ == kBignCurve256v1Oid &&
           publicKey_.size() == 64;
}

}  // namespace kordon::crypto

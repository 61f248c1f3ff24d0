#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Bytes.h"
#include "crypto/Provider.h"
#include "crypto/X509Certificate.h"

// What the certificate chooser lists and returns, without the window: the rows
// of one store, the certificate behind a row and the description of a row's
// certificate.
namespace kordon::certificates {

// The store tabs the chooser is designed with; it offers the first one.
inline constexpr std::array<std::string_view, 4> kChooserStoreNames{"MY", "TRUST", "CA", "ROOT"};

struct CertificateListColumn {
    std::string_view caption;
    int width = 0;
};

// The chooser's list columns, in order.
inline constexpr std::array<CertificateListColumn, 4> kCertificateListColumns{{
    {"Субъект", 300},
    {"Поставщик", 300},
    {"Действителен по ", 120},
    {"Серийный номер", 200},
}};

// The name's simple display form: the first common name, else organizational
// unit, else organization, else e-mail address, else the first attribute. A
// text shorter than two characters gives "".
std::string simpleDisplayName(const std::vector<crypto::NameAttribute>& name);

// What finds a listed certificate again in its store: issuer and serial number.
struct CertificateId {
    std::vector<crypto::NameAttribute> issuer;
    Bytes serialNumber;
};

CertificateId certificateIdOf(const crypto::Certificate& certificate);
bool matchesCertificateId(const crypto::Certificate& certificate, const CertificateId& id);

// One row of the list: the column texts in column order and the identifier.
struct CertificateRow {
    std::string subject;   // "Субъект"
    std::string issuer;    // "Поставщик"
    std::string notAfter;  // "Действителен по ", dd.mm.yyyy
    std::string serial;    // "Серийный номер"
    CertificateId id;
};

CertificateRow certificateRowOf(const crypto::Certificate& certificate);

// Codes the store searches end with, and the system's texts for them.
inline constexpr std::uint32_t kFileNotFound = 2;            // the store cannot be opened
inline constexpr std::uint32_t kCryptNotFound = 0x80092004;  // no such certificate
// The system's text for a code, or "Unknown error 0x%x" when it has none.
std::string systemErrorText(std::uint32_t code);

// The chooser's list over one store of a provider. Stores are opened for each
// operation only, so a certificate removed after the list was filled is no
// longer found.
class CertificateStoreList {
public:
    explicit CertificateStoreList(const crypto::CryptoProvider& provider) : provider_(provider) {}

    // Refills the rows from the store in store order; a store that cannot be
    // opened leaves the list empty.
    void fill(std::string_view storeName);

    const std::string& storeName() const { return storeName_; }
    const std::vector<CertificateRow>& rows() const { return rows_; }

    // The certificate of a row as the store holds it now; nullopt without a
    // row, when the store cannot be opened or the certificate is gone.
    std::optional<crypto::StoredCertificate> certificateAt(std::optional<std::size_t> row) const;

    // The description of a row's certificate: certificateInfoText of the
    // certificate found by the row's identifier, else of the first one whose
    // subject contains the row's subject text (letter case ignored), else the
    // system's text of the failure. nullopt without a row.
    std::optional<std::string> describe(std::optional<std::size_t> row) const;

private:
    const crypto::CryptoProvider& provider_;
    std::string storeName_;
    std::vector<CertificateRow> rows_;
};

}  // namespace kordon::certificates

/*
 * Shows the certificates of a store as rows of text and later finds the certificate behind a row
 * again. fill remembers the store name and builds the rows, each carrying an id made of issuer and
 * serial number. certificateAt and describe reopen that store and compare ids, so they see its
 * present contents and not those at the time of listing. A row number holds only until the next
 * fill, which rebuilds the list.
 */
#include "certificates/CertificateStoreList.h"

#include <cstdio>

#include "base/TextCase.h"
#include "certificates/CertificateText.h"

namespace kordon::certificates {
namespace {

constexpr std::string_view kCommonNameOid = "2.5.4.3";
constexpr std::string_view kOrganizationalUnitOid = "2.5.4.11";
constexpr std::string_view kOrganizationOid = "2.5.4.10";
constexpr std::string_view kEmailOid = "1.2.840.113549.1.9.1";

// Continuation bytes of UTF-8 have the form 10xxxxxx and are not counted, so "Як" takes four bytes
// but counts as two characters.
std::size_t characterCount(std::string_view utf8) {
    std::size_t count = 0;
    for (char c : utf8) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++count;
    }
    return count;
}

bool sameName(const std::vector<crypto::NameAttribute>& a,
              const std::vector<crypto::NameAttribute>& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The order of the attributes and their grouping by rdnIndex count as well: the same
        // values in another order are a different name.
        if (a[i].oid != b[i].oid || a[i].value != b[i].value || a[i].rdnIndex != b[i].rdnIndex)
            return false;
    }
    return true;
}

// The name's values joined by ", ", the form a subject search looks in.
std::string simpleNameString(const std::vector<crypto::NameAttribute>& name) {
    std::string text;
    for (const auto& attribute : name) {
        if (!text.empty())
            text += ", ";
        text += attribute.value;
    }
    return text;
}

}  // namespace

std::string simpleDisplayName(const std::vector<crypto::NameAttribute>& name) {
    std::string text;
    bool found = false;
    // The outer loop runs over the types in order of preference, so a common name wins even when
    // the organisation stands before it in the name.
    for (std::string_view oid :
         {kCommonNameOid, kOrganizationalUnitOid, kOrganizationOid, kEmailOid}) {
        for (const auto& attribute : name) {
            if (attribute.oid == oid) {
                text = attribute.value;
                found = true;
                break;
            }
        }
        if (found)
            break;
    }
    // A name with none of the four types falls back to its first attribute, whatever that is.
    if (!found && !name.empty())
        text = name.front().value;
    // A text of a single character is treated as no name, even when it came from a preferred
    // attribute.
    if (characterCount(text) < 2)
        return {};
    return text;
}

CertificateId certificateIdOf(const crypto::Certificate& certificate) {
    // A serial number is unique only within one issuer, so the id needs both.
    return {certificate.issuer(), certificate.serialNumber()};
}

bool matchesCertificateId(const crypto::Certificate& certificate, const CertificateId& id) {
    return certificate.serialNumber() == id.serialNumber &&
           sameName(certificate.issuer(), id.issuer);
}

CertificateRow certificateRowOf(const crypto::Certificate& certificate) {
    return {simpleDisplayName(certificate.subject()), simpleDisplayName(certificate.issuer()),
            certificateNotAfterText(certificate), certificateSerialText(certificate),
            certificateIdOf(certificate)};
}

std::string systemErrorText(std::uint32_t code) {
    switch (code) {
        case kFileNotFound:
            return "Не удается найти указанный файл.";
        case kCryptNotFound:
            return "Не удается найти объект или свойство.";
        default:
            break;
    }
    // The longest result is 16 characters of text, 8 hexadecimal digits and the terminating zero,
    // 25 bytes in all, so it fits.
    char text[32];
    std::snprintf(text, sizeof text, "Unknown error 0x%x", static_cast<unsigned>(code));
    return text;
}

void CertificateStoreList::fill(std::string_view storeName) {
    // The rows are cleared and the name stored before the store is opened, so a store that cannot
    // be opened leaves an empty list and not the rows of the previous one.
    rows_.clear();
    storeName_ = std::string(storeName);
    std::optional<crypto::StoreContents> store = provider_.openStore(storeName);
    if (!store)
        return;
    rows_.reserve(store->certificates.size());
    for (const auto& stored : store->certificates)
        rows_.push_back(certificateRowOf(stored.certificate));
}

std::optional<crypto::StoredCertificate> CertificateStoreList::certificateAt(
    std::optional<std::size_t> row) const {
    // An absent or out-of-range row is turned away before the store is opened, which also keeps
    // the indexing of rows_ below within bounds.
    if (!row || *row >= rows_.size())
        return std::nullopt;
    std::optional<crypto::StoreContents> store = provider_.openStore(storeName_);
    if (!store)
        return std::nullopt;
    for (auto& stored : store->certificates) {
        if (matchesCertificateId(stored.certificate, rows_[*row].id))
            return std::move(stored);
    }
    return std::nullopt;
}

std::optional<std::string> CertificateStoreList::describe(std::optional<std::size_t> row) const {
    if (!row || *row >= rows_.size())
        return std::nullopt;
    std::optional<crypto::StoreContents> store = provider_.openStore(storeName_);
    if (!store)
        return systemErrorText(kFileNotFound);
    const CertificateRow& listed = rows_[*row];
    for (const auto& stored : store->certificates) {
        if (matchesCertificateId(stored.certificate, listed.id))
            return certificateInfoText(stored);
    }
    // The certificate was replaced: describe one with the same subject. A row
    // without a subject text names no certificate, so it matches none.
    if (!listed.subject.empty()) {
        const std::string wanted = toUpperText(listed.subject);
        // The wanted text may stand anywhere in the joined subject, in any letter case: "Sales"
        // matches "Minsk, SALES". The first hit in store order is described.
        for (const auto& stored : store->certificates) {
            if (toUpperText(simpleNameString(stored.certificate.subject())).find(wanted) !=
                std::string::npos)
                return certificateInfoText(stored);
        }
    }
    return systemErrorText(kCryptNotFound);
}

}  // namespace kordon::certificates

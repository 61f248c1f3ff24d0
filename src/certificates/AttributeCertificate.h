#pragma once
// The ID card's attribute certificate (an RFC 5755 attribute certificate in
// DER, kept in a ".acr" file): its flat DER listing, the record the program
// reads out of that listing, and the one-line description of the file.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/Bytes.h"
#include "base/Prompts.h"
#include "settings/AttrCertInfo.h"
#include "settings/Settings.h"

namespace kordon::certificates {

// The listing of the last file read, written into the installation's state
// folder (beside the program when that is writable).
inline constexpr std::string_view kAsn1ListingFileName = "Ans1Txt.txt";

// The attribute certificate's signature algorithm: bign-with-hbelt.
inline constexpr std::string_view kAttributeSignatureOid = "1.2.112.0.2.0.34.101.45.12";
// The organisation attributes the record takes, besides the standard X.520
// ones (locality 2.5.4.7, street 2.5.4.9, organisation 2.5.4.10, title 2.5.4.12).
inline constexpr std::string_view kAttributeUnpOid = "1.2.112.1.2.1.1.1.1.2";
inline constexpr std::string_view kAttribute41Oid = "1.2.112.1.2.1.1.1.4.1";

// Constructed elements nested deeper than this end the walk: a real
// attribute certificate is about ten levels deep, and each level costs every
// later line two spaces.
inline constexpr std::size_t kMaxListingDepth = 64;

// Files larger than this are not attribute certificates (they are a few
// kilobytes); they are refused before anything is listed.
inline constexpr std::size_t kMaxAttributeCertificateSize = 1024 * 1024;

// Whether the data is exactly one DER element by its outer header: the tag
// byte, the length starting at the second byte and that many content bytes,
// nothing more. Data shorter than two bytes never is.
bool hasExactOuterLength(ByteView data);

// The flat listing of the DER structure, one line per element in document
// order (a constructed element, then its children), in code page 1251 and
// without line ends: "  $30 constructed: length 12", "    $02 INT: 5". Every
// length is checked against the bytes that remain: a content that would run
// past the end is listed with an empty value and the walk goes on inside it;
// a header cut short, or nesting deeper than kMaxListingDepth, ends the walk.
std::vector<std::string> asn1Listing(ByteView der);

// The listing as the file "Ans1Txt.txt" holds it: lines ending in CR LF.
std::string asn1ListingText(const std::vector<std::string>& lines);

// The record read out of a listing by its searches (valid when the listing
// names the bign-with-hbelt algorithm). Strings are UTF-8.
settings::Attr_Cert_Info attributeCertificateFromListing(const std::vector<std::string>& listing);

// Reads an attribute-certificate file. A file that cannot be read, is larger
// than kMaxAttributeCertificateSize or whose length differs from its outer
// DER length gives a record that is not valid. Otherwise the listing is
// written to "Ans1Txt.txt" in `listingFolder` (replacing the previous one; a
// folder that cannot be written to only loses the listing) and the record is
// read from it.
settings::Attr_Cert_Info readAttributeCertificate(const std::filesystem::path& file,
                                                  const std::filesystem::path& listingFolder);

// The line that stands for the certificate line in the ID-card mode:
// " Атриб.сертификат по <dd.mm.yyyy>  УНП <УНП> <title>".
std::string attributeCertificateDescription(const settings::Attr_Cert_Info& info);

// The attribute-certificate file described in one line. An empty path gives
// an empty line; a missing file gives an empty line and, with
// `reportMissing`, the error message. A file that exists is read and its
// record replaces the one held in `settings`.
std::string attributeCertificateLine(std::string_view file, bool reportMissing,
                                     const std::filesystem::path& listingFolder,
                                     settings::TSettings& settings, Prompts& prompts);

}  // namespace kordon::certificates

#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/Provider.h"
#include "crypto/X509Certificate.h"

// The readers the program uses on a certificate, in the text forms the
// windows, the settings and the signature show.
namespace kordon::certificates {

// The serial number most significant byte first, two upper-case hex digits
// per byte, a space after every second byte counted from the least
// significant end: "01 0203" for the bytes 01 02 03.
std::string certificateSerialText(const crypto::Certificate& certificate);

// Exact conversion of hex digits (either case) to decimal digits, any length;
// "" gives "0". Throws std::invalid_argument for a character that is not a hex digit.
std::string hexToDecimal(std::string_view hex);

// The serial number in decimal.
std::string certificateSerialDecimal(const crypto::Certificate& certificate);

// A distinguished name as an X.500 string in stored order ("CN=..., O=...,
// C=BY"); attributes of one multi-valued relative name are joined by " + ";
// values with separators or quotes are quoted. `separator` joins the
// relative names.
std::string x500NameText(const std::vector<crypto::NameAttribute>& name,
                         std::string_view separator = ", ");

// The issuer as an X.500 string, at most 4095 characters.
std::string certificateIssuerName(const crypto::Certificate& certificate);
std::string certificateSubjectName(const crypto::Certificate& certificate);

// The value of the subject attribute of that name ("SN", "CN", ...; letter
// case ignored); empty when there is none.
std::string certificateSubjectAttribute(const crypto::Certificate& certificate,
                                        std::string_view attributeName);

// Bytes as hex with a space after every second byte, counted from the first: "A1B2 C3D4 E5".
std::string hexInGroups(ByteView bytes);

// The subject-key-identifier extension's identifier in both text forms; empty
// texts when the certificate has none.
struct KeyIdentifierTexts {
    std::string hex;
    std::string base64;
};
KeyIdentifierTexts subjectKeyIdentifierTexts(const crypto::Certificate& certificate);

// The key identifier in Base64 on one line: the store's key-identifier
// property, else the 2.5.29.14 extension, else empty.
std::string certificateKeyIdentifier(const crypto::StoredCertificate& certificate);

// The DER certificate in Base64 without line breaks.
std::string certificateBase64(const crypto::Certificate& certificate);

// УНП: the extension's text (empty without the extension).
std::string certificateTaxNumber(const crypto::Certificate& certificate);
// Должность: the extension's text (empty without the extension).
std::string certificatePosition(const crypto::Certificate& certificate);

// A certificate time as dd.mm.yyyy, the UTC date as stored.
std::string certificateDateText(std::chrono::sys_seconds moment);
std::string certificateNotBeforeText(const crypto::Certificate& certificate);
std::string certificateNotAfterText(const crypto::Certificate& certificate);

// The multi-line description the certificate chooser shows (lines joined by CR LF).
std::string certificateInfoText(const crypto::StoredCertificate& certificate);

}  // namespace kordon::certificates

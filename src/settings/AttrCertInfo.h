#pragma once

#include <string>

namespace kordon::settings {

// A parsed attribute certificate of an ID card (the ".acr" file): whom the
// card's holder represents. Filled by the certificates layer; kept in
// TSettings so the signing run and the windows can show it.
struct Attr_Cert_Info {
    bool valid = false;
    std::string signatureAlgorithm;  // dotted OID, bign-with-hbelt
    std::string serialNumber;        // the attribute certificate's own serial number
    std::string notBefore;           // "yyyy-mm-ddThh:mm:ssZ"
    std::string notAfter;
    std::string holderCertificateSerial;  // serial number of the card's public-key certificate
    std::string unp;                      // taxpayer number (УНП) of the organisation
    std::string attribute_1_2_112_1_2_1_1_1_4_1;
    std::string locality;
    std::string streetAddress;
    std::string organisation;
    std::string title;  // position of the holder
};

}  // namespace kordon::settings

#pragma once

// The texts of the STBCrypt signing mode: what goes to the SignedXml
// component, the key identifier it signs with, and its log file.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "base/Clock.h"
#include "base/InstallDir.h"
#include "crypto/Provider.h"
#include "documents/CustomsDocument.h"
#include "documents/DocumentKind.h"

namespace kordon::signature {

// The text handed to the SignedXml component for the STBCrypt mode; nothing
// for a report without report_by:DeclarantInfo.
std::optional<std::string> stbCryptText(const documents::CustomsDocument& source,
                                        documents::DocumentKind kind, const std::string& id,
                                        const std::string& signerComment);
// The source's top-level "NOM_REG"/"OUTNUMBER" comments as the signed text
// carries them after its root.
std::string stbCryptNumberComments(const documents::CustomsDocument& source);
// The key identifier of the STBCrypt mode: upper-case hex in groups of four.
std::string stbCryptKeyIdentifier(const crypto::StoredCertificate& certificate);
// The name of the component's log of the day of `moment`:
// "STBCrypt-dd.mm.yyyy.log" in local time.
std::string stbCryptLogName(std::chrono::system_clock::time_point moment);
// The component's log of today in the installation's temp folder, where the
// program tells the component to write it (SignedXmlComponent::load); the
// menu item opens it only when it exists.
std::filesystem::path stbCryptLogFile(const InstallDir& installDir, const Clock& clock);

}  // namespace kordon::signature

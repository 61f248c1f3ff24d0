#pragma once

#include <filesystem>
#include <optional>

#include "base/Prompts.h"
#include "signature/SignedMessage.h"

namespace kordon::signature {

// "Проверить подпись": asks for a file and checks its signature with the
// SignedXml component. Returns the component's result code (0 valid), or
// nothing when the check could not be made. The component logs the check in
// `logFolder` (the installation's temp folder). With `trust`, a signature the
// component finds valid counts only when its signer's certificate (the one
// in KeyInfo) chains to the provider's trusted authorities today; otherwise
// the code is the verifier's ChainNotTrusted and the message names the link.
std::optional<int> verifySignedXmlFile(Prompts& prompts, const std::filesystem::path& library,
                                       const std::filesystem::path& logFolder,
                                       const SignerTrust* trust = nullptr);

}  // namespace kordon::signature

#pragma once

#include <filesystem>
#include <optional>

#include "base/Prompts.h"

namespace kordon::signature {

// "Проверить подпись": asks for a file and checks its signature with the
// SignedXml component. Returns the component's result code (0 valid), or
// nothing when the check could not be made. The component logs the check in
// `logFolder` (the installation's temp folder).
std::optional<int> verifySignedXmlFile(Prompts& prompts, const std::filesystem::path& library,
                                       const std::filesystem::path& logFolder);

}  // namespace kordon::signature

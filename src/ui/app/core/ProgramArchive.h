#pragma once
// The program's local archive at start-up. A damaged file is moved aside and
// a new archive started, which the user is told; an archive that cannot be
// made at all is told too, and the program starts without one. Nothing here
// ever stops the start-up.

#include <filesystem>
#include <optional>
#include <string_view>

#include "archive/Archive.h"
#include "base/Clock.h"
#include "base/Prompts.h"

namespace kordon::ui {

inline constexpr std::string_view kArchiveCaption = "Архив";
inline constexpr std::string_view kWithoutArchive = "Программа работает без архива.";

// The archive of `file`, or none after the user was told why.
std::optional<archive::Archive> openProgramArchive(const std::filesystem::path& file,
                                                   const Clock& clock, Prompts& prompts);

}  // namespace kordon::ui

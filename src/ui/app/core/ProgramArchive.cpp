/*
 * Turns a failed opening into a warning and an empty result, so the caller only has to test the
 * optional and needs no handler for standard exceptions.
 */
#include "ui/app/core/ProgramArchive.h"

#include <exception>
#include <string>

namespace kordon::ui {

std::optional<archive::Archive> openProgramArchive(const std::filesystem::path& file,
                                                   const Clock& clock, Prompts& prompts) {
    std::optional<archive::Archive> opened;
    try {
        opened.emplace(archive::Archive::open(file, clock));
    } catch (const std::exception& failure) {
        // An archive error, or a file system that refused the file's folder.
        prompts.inform(std::string(failure.what()) + "\r\n" + std::string(kWithoutArchive),
                       std::string(kArchiveCaption), PromptIcon::Warning);
        return std::nullopt;
    }
    // A damage notice comes with an archive that did open, so it is shown and the archive is still
    // returned.
    if (opened->damageNotice())
        prompts.inform(*opened->damageNotice(), std::string(kArchiveCaption), PromptIcon::Warning);
    return opened;
}

}  // namespace kordon::ui

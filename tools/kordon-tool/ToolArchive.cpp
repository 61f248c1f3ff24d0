/*
 * Picks the archive file of a run, opens it and reports trouble on `err`. An ArchiveError becomes
 * nullopt, so a caller must test the result before using it; other exceptions pass through.
 */
#include "ToolArchive.h"

#include <ostream>

#include "base/InstallDir.h"

namespace kordon::tool {

Option archiveOption() {
    return {.name = "--archive",
            .value = "FILE",
            .text =
                "the local archive's file (default: KordonArchive.sqlite in the program's "
                "state folder: beside kordon-tool while that folder is writable, else "
                "$XDG_STATE_HOME/kordon)"};
}

std::optional<archive::Archive> openArchive(const Arguments& args, const InstallDir& install,
                                            const Clock& clock, std::ostream& err) {
    const std::string given = args.value("--archive");
    const std::filesystem::path file =
        given.empty() ? archive::archiveFileOf(install) : std::filesystem::path(given);
    try {
        archive::Archive opened = archive::Archive::open(file, clock);
        // A damage notice is a message and not a failure: the opened archive is still returned and
        // the command goes on.
        if (opened.damageNotice())
            err << *opened.damageNotice() << "\n";
        return opened;
    } catch (const archive::ArchiveError& error) {
        err << error.what() << "\n";
        return std::nullopt;
    }
}

}  // namespace kordon::tool

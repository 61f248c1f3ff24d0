#pragma once
// The archive as kordon-tool's commands open it: --archive FILE names the
// file, else the installation's (see archive::archiveFileOf). A damaged file
// is moved aside with the archive's message on stderr.

#include <iosfwd>
#include <optional>

#include "Command.h"
#include "archive/Archive.h"

namespace kordon {
class InstallDir;
}

namespace kordon::tool {

// --archive FILE.
Option archiveOption();

// The archive of a run, or nothing after saying on `err` why it cannot be opened.
std::optional<archive::Archive> openArchive(const Arguments& args, const InstallDir& install,
                                            const Clock& clock, std::ostream& err);

}  // namespace kordon::tool

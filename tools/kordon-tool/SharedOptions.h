#pragma once
// Options that several commands take with one meaning and one default,
// declared once so that their help cannot drift apart.

#include <chrono>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>

#include "Command.h"

namespace kordon {
class InstallDir;
}

namespace kordon::tool {

// --provider-root ROOT, optional: the software provider's folder.
Option providerRootOption();
// The provider root of a run: --provider-root, else the default root.
std::filesystem::path providerRootOf(const Arguments& args);

// --xsd FOLDER, optional: the folder of the XSD schemas.
Option xsdOption();
// The schema folder of a run: --xsd, else the program folder's XSD.
std::filesystem::path xsdFolderOf(const Arguments& args, const InstallDir& install);

// --no-structure-control: signing without the schema check.
Option noStructureControlOption();

// --ini INI: the settings file, `use` saying what it gives the command.
Option iniOption(const std::string& use);

// A date option's value, YYYY-MM-DD; nothing after saying on `err` what is wrong.
std::optional<std::chrono::year_month_day> dateOption(const std::string& text, std::ostream& err);

}  // namespace kordon::tool

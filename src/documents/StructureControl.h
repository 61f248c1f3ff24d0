#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "base/InstallDir.h"
#include "base/Prompts.h"
#include "documents/CustomsDocument.h"
#include "documents/DocumentKind.h"

namespace kordon::documents {

// The installation's schema folder: "XSD" under the suite's root (beside the
// executable, or beside its "EXE" folder).
std::filesystem::path schemaFolder(const InstallDir& installDir);

// Who asks: a signing run picks the statistical schema by the version the
// document names (kDefaultStatVersion when it names none), the main window's
// check always takes version 5.3.0.
enum class SchemaUse { SigningRun, MainWindow };

// The schema file for a document of `detected` kind under `xsdFolder`; empty
// when the kind is not validated (7, 10 to 13) or has no schema (4, 14).
std::filesystem::path selectSchema(const DetectedKind& detected, const CustomsDocument& document,
                                   const std::filesystem::path& xsdFolder,
                                   SchemaUse use = SchemaUse::SigningRun);

struct SchemaCheck {
    bool valid = false;
    std::string error;  // empty when valid
};

// Validates the XML file against the XSD file. A failure reads
// "Файл XML не соответствует схеме ! <reason>\r\n Строка <line> Позиция <column>";
// a schema that cannot be read or compiled gives its own text. Compiled
// schemas stay cached per path for the life of the process.
SchemaCheck validateAgainstSchema(const std::filesystem::path& xmlFile,
                                  const std::filesystem::path& schemaFile);

// A line of the signing protocol.
using ProtocolSink = std::function<void(const std::string& line)>;

// The check inside every signing run: protocol line, schema selection,
// existence of the schema file, validation. Valid when the run may go on;
// otherwise `error` is the whole text of the run's error box ("Не пройден
// структурный контроль!..."). With `structureControl` off it always passes.
SchemaCheck checkStructureForSigning(const DetectedKind& detected, const CustomsDocument& document,
                                     const std::filesystem::path& xmlFile,
                                     const std::filesystem::path& xsdFolder, bool structureControl,
                                     const ProtocolSink& protocol);

// The main window's "Контроль на схему": returns whether the document passed;
// silent on success, an error box otherwise.
bool checkStructureFromMainWindow(const std::string& xmlFile,
                                  const std::filesystem::path& xsdFolder, Prompts& prompts);

}  // namespace kordon::documents

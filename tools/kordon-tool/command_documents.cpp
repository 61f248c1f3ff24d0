// kordon-tool commands for customs documents: kind, validate, c14n.
#include <filesystem>
#include <ostream>

#include "Command.h"
#include "base/ConsolePrompts.h"
#include "base/InstallDir.h"
#include "documents/DocumentKind.h"
#include "documents/StructureControl.h"
#include "signature/Canonicalizer.h"
#include "signature/ExternalCanonicalizer.h"

namespace kordon::tool {
namespace {

int usage(std::ostream& err, const std::string& line) {
    err << "usage: kordon-tool " << line << "\n";
    return kExitUsage;
}

int runKind(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() != 1)
        return usage(err, "kind FILE");
    // One read of the file for every field.
    documents::CustomsDocument document = documents::loadCustomsDocument(args[0]);
    documents::DocumentKind kind = documents::detectDocumentKind(document);
    out << documents::kindCode(kind) << "\n"
        << "kind name: " << documents::documentKindName(kind) << "\n"
        << "outgoing number: " << documents::outgoingNumberOf(document, kind) << "\n"
        << "customs office: " << documents::customsOfficeCodeOf(document, kind) << "\n"
        << "signed: " << (documents::isSigned(document, kind) ? "yes" : "no") << "\n";
    return kExitOk;
}

int runValidate(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    std::vector<std::string> args = arguments;
    std::string schemaDir = takeOption(args, "--schema-dir");
    if (args.size() != 1)
        return usage(err, "validate FILE [--schema-dir DIR]");
    const std::filesystem::path file = args[0];
    const std::filesystem::path xsd = schemaDir.empty()
                                          ? documents::schemaFolder(InstallDir::ofRunningProgram())
                                          : std::filesystem::path(schemaDir);
    documents::CustomsDocument document = documents::loadCustomsDocument(file);
    const documents::DetectedKind detected = documents::detectKind(document);
    const documents::DocumentKind kind = detected.kind;
    std::filesystem::path schema =
        documents::selectSchema(detected, document, xsd, documents::SchemaUse::SigningRun);
    if (schema.empty()) {
        if (kind == documents::DocumentKind::NotRecognised ||
            kind == documents::DocumentKind::Error) {
            err << "Недопустимый тип документа!\n";
            return kExitRefused;
        }
        out << "not validated: kind " << documents::kindCode(kind) << " ("
            << documents::documentKindName(kind) << ")\n";
        return kExitOk;
    }
    std::error_code error;
    if (!std::filesystem::is_regular_file(schema, error)) {
        err << "Отсутствует схема для проверки XML-документа:\n" << schema.string() << "\n";
        return kExitRefused;
    }
    documents::SchemaCheck check = documents::validateAgainstSchema(file, schema);
    if (!check.valid) {
        err << check.error << "\n";
        return kExitRefused;
    }
    out << "valid: " << schema.string() << "\n";
    return kExitOk;
}

int runCanonicalize(const std::vector<std::string>& arguments, std::ostream&, std::ostream& err) {
    std::vector<std::string> args = arguments;
    const bool external = takeFlag(args, "--external");
    if (args.size() != 2)
        return usage(err, "c14n IN OUT [--external]");
    if (!external) {
        signature::canonicalizeXmlFile(args[0], args[1]);
        return kExitOk;
    }
    ConsolePrompts prompts(err);
    return signature::runExternalCanonicalizer(
               signature::externalCanonicalizerPath(InstallDir::ofRunningProgram()), args[0],
               args[1], prompts)
               ? kExitOk
               : kExitRefused;
}

const CommandRegistration kind{
    {"kind", "kind FILE  (kind code, name, outgoing number, customs office, signed)", runKind}};
const CommandRegistration validate{{"validate", "validate FILE [--schema-dir DIR]", runValidate}};
const CommandRegistration c14n{{"c14n", "c14n IN OUT [--external]", runCanonicalize}};

}  // namespace
}  // namespace kordon::tool

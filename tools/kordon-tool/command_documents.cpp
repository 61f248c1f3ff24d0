// kordon-tool commands for customs documents: kind, validate, c14n.
#include <filesystem>
#include <ostream>

#include "Command.h"
#include "SharedOptions.h"
#include "base/ConsolePrompts.h"
#include "base/InstallDir.h"
#include "documents/DocumentKind.h"
#include "documents/StructureControl.h"
#include "signature/Canonicalizer.h"
#include "signature/ExternalCanonicalizer.h"

namespace kordon::tool {
namespace {

// Finds the kind once and hands it, with the loaded document, to the readers of the number, the
// office and the signed mark. An unrecognised kind is not refused here: its code is printed like
// the others and the exit code stays kExitOk.
int runKind(const Arguments& arguments, std::ostream& out, std::ostream& err) {
    const std::vector<std::string>& args = arguments.operands();
    if (args.size() != 1)
        return arguments.usageError(err, "one FILE expected");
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

int runValidate(const Arguments& arguments, std::ostream& out, std::ostream& err) {
    const std::vector<std::string>& args = arguments.operands();
    if (args.size() != 1)
        return arguments.usageError(err, "one FILE expected");
    const std::filesystem::path file = args[0];
    const std::filesystem::path xsd = xsdFolderOf(arguments, InstallDir::ofRunningProgram());
    documents::CustomsDocument document = documents::loadCustomsDocument(file);
    const documents::DetectedKind detected = documents::detectKind(document);
    const documents::DocumentKind kind = detected.kind;
    // Selection takes the whole detection result, not just its kind, so keep passing `detected`
    // even though `kind` alone serves the messages below.
    std::filesystem::path schema =
        documents::selectSchema(detected, document, xsd, documents::SchemaUse::SigningRun);
    // An empty path means there is no schema to check against. An unrecognised or faulty document
    // is then refused, while a known kind counts as success.
    if (schema.empty()) {
        if (kind == documents::DocumentKind::NotRecognised ||
            kind == documents::DocumentKind::Error) {
            err << "Недопустимый тип документа!\n";
            return kExitRefused;
        }
        // This also exits with kExitOk, so the exit code alone does not prove that a check took
        // place; a caller has to tell "valid:" from "not validated:" in the output.
        out << "not validated: kind " << documents::kindCode(kind) << " ("
            << documents::documentKindName(kind) << ")\n";
        return kExitOk;
    }
    std::error_code error;
    // The overload with an error code returns false instead of throwing when the path cannot be
    // examined, so such a path and a folder of that name both end in the missing schema message.
    if (!std::filesystem::is_regular_file(schema, error)) {
        err << "Отсутствует схема для проверки XML-документа:\n" << schema.string() << "\n";
        return kExitRefused;
    }
    // The check is given the file's path, not the document loaded above, which served only to
    // choose the schema.
    documents::SchemaCheck check = documents::validateAgainstSchema(file, schema);
    if (!check.valid) {
        err << check.error << "\n";
        return kExitRefused;
    }
    out << "valid: " << schema.string() << "\n";
    return kExitOk;
}

// The result goes to the file OUT, so the output stream stays unnamed and unused. Both
// canonicalizers take the operands in the same order, IN before OUT.
int runCanonicalize(const Arguments& arguments, std::ostream&, std::ostream& err) {
    const std::vector<std::string>& args = arguments.operands();
    const bool external = arguments.flag("--external");
    if (args.size() != 2)
        return arguments.usageError(err, "IN and OUT expected");
    if (!external) {
        signature::canonicalizeXmlFile(args[0], args[1]);
        return kExitOk;
    }
    ConsolePrompts prompts(err);
    // The outside program is looked for from the running program's install directory, not the
    // current folder, and its true or false result becomes the exit code.
    return signature::runExternalCanonicalizer(
               signature::externalCanonicalizerPath(InstallDir::ofRunningProgram()), args[0],
               args[1], prompts)
               ? kExitOk
               : kExitRefused;
}

// Adds the alias to a copy of the shared option, so other commands that use xsdOption() do not
// gain it.
Option validateXsdOption() {
    Option xsd = xsdOption();
    // The name this command had before --xsd named the folder everywhere.
    xsd.aliases.push_back("--schema-dir");
    return xsd;
}

// The registrations are namespace-scope objects built during static initialisation. Their
// initialisers must not depend on such objects of other source files, whose order of construction
// is not fixed.
const CommandRegistration kind{{
    .name = "kind",
    .usage = {"kind FILE"},
    .description = "Prints the document's kind code on the first line, then its kind name, "
                   "outgoing number, customs office and whether it is signed.",
    .options = {},
    .run = runKind,
}};
const CommandRegistration validate{{
    .name = "validate",
    .usage = {"validate FILE [--xsd FOLDER]"},
    .description = "Checks the document against the XSD schema of its kind, as the signing run "
                   "does; prints the schema, or that its kind is not checked; exit 2 when it "
                   "does not conform or its schema is missing.",
    .options = {validateXsdOption()},
    .run = runValidate,
}};
const CommandRegistration c14n{{
    .name = "c14n",
    .usage = {"c14n IN OUT [--external]"},
    .description = "Writes the canonical form of the XML file IN, as written by the signer, to "
                   "OUT: Canonical XML 1.0 without comments, followed by CR LF.",
    .options = {{.name = "--external",
                 .value = "",
                 .text = "canonicalize with the outside program CanonXmlWF2 beside kordon-tool "
                         "instead of the built-in canonicalizer"}},
    .run = runCanonicalize,
}};

}  // namespace
}  // namespace kordon::tool

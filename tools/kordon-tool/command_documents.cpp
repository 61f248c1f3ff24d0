// kordon-tool commands for customs documents: kind, validate, c14n.
#include <filesystem>
#include <ostream>

#include "Command.h"
#include "base/InstallDir.h"
#include "base/Prompts.h"
#include "documents/DocumentKind.h"
#include "documents/StructureControl.h"
#include "signature/Canonicalizer.h"
#include "signature/ExternalCanonicalizer.h"

namespace kordon::tool {
namespace {

// Messages an operation would show in a box go to the error stream; questions
// and dialogs are answered with "cancel".
class StreamPrompts final : public Prompts {
public:
    explicit StreamPrompts(std::ostream& err) : err_(err) {}
    PromptAnswer show(const PromptMessage& message) override {
        err_ << message.text << "\n";
        return PromptAnswer::Cancel;
    }
    std::optional<std::string> askText(const std::string&, const std::string&,
                                       const std::string&) override {
        return std::nullopt;
    }
    std::optional<std::string> chooseOpenFile(const FileChoice&) override { return std::nullopt; }
    std::optional<std::string> chooseSaveFile(const FileChoice&) override { return std::nullopt; }
    std::optional<std::string> chooseFolder(const std::string&, const std::string&) override {
        return std::nullopt;
    }

private:
    std::ostream& err_;
};

int usage(std::ostream& err, const std::string& line) {
    err << "usage: kordon-tool " << line << "\n";
    return kExitUsage;
}

int runKind(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() != 1)
        return usage(err, "kind FILE");
    // One read of the file for every field.
    CustomsDocument document = loadCustomsDocument(args[0]);
    DocumentKind kind = detectDocumentKind(document);
    out << kindCode(kind) << "\n"
        << "kind name: " << documentKindName(kind) << "\n"
        << "outgoing number: " << outgoingNumberOf(document, kind) << "\n"
        << "customs office: " << customsOfficeCodeOf(document, kind) << "\n"
        << "signed: " << (isSigned(document, kind) ? "yes" : "no") << "\n";
    return kExitOk;
}

int runValidate(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    std::vector<std::string> args = arguments;
    std::string schemaDir = takeOption(args, "--schema-dir");
    if (args.size() != 1)
        return usage(err, "validate FILE [--schema-dir DIR]");
    const std::filesystem::path file = args[0];
    const std::filesystem::path xsd = schemaDir.empty()
                                          ? schemaFolder(InstallDir::ofRunningProgram())
                                          : std::filesystem::path(schemaDir);
    CustomsDocument document = loadCustomsDocument(file);
    DocumentKind kind = detectDocumentKind(document);
    std::filesystem::path schema = selectSchema(kind, document, xsd, SchemaUse::SigningRun);
    if (schema.empty()) {
        if (kind == DocumentKind::NotRecognised || kind == DocumentKind::Error) {
            err << "Недопустимый тип документа!\n";
            return kExitRefused;
        }
        out << "not validated: kind " << kindCode(kind) << " (" << documentKindName(kind) << ")\n";
        return kExitOk;
    }
    std::error_code error;
    if (!std::filesystem::is_regular_file(schema, error)) {
        err << "Отсутствует схема для проверки XML-документа:\n" << schema.string() << "\n";
        return kExitRefused;
    }
    SchemaCheck check = validateAgainstSchema(file, schema);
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
        canonicalizeXmlFile(args[0], args[1]);
        return kExitOk;
    }
    StreamPrompts prompts(err);
    return runExternalCanonicalizer(externalCanonicalizerPath(InstallDir::ofRunningProgram()),
                                    args[0], args[1], prompts)
               ? kExitOk
               : kExitRefused;
}

const CommandRegistration kind{
    {"kind", "kind FILE  (kind code, name, outgoing number, customs office, signed)", runKind}};
const CommandRegistration validate{{"validate", "validate FILE [--schema-dir DIR]", runValidate}};
const CommandRegistration c14n{{"c14n", "c14n IN OUT [--external]", runCanonicalize}};

}  // namespace
}  // namespace kordon::tool

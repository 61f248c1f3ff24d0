/*
 * Picks the XSD for a detected kind of document, validates the file against it with libxml2 and
 * words any failure for the user. The signing run and the main window have separate entry
 * functions over the same selection and validation: one returns its result and writes protocol
 * lines, the other shows messages through Prompts. Compiled schemas stay in one cache guarded by a
 * mutex, while the parser and validator are made anew for each check. Errors reach collectors
 * through libxml2 callbacks, so these are attached before parsing and read after it.
 */
#include "documents/StructureControl.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlschemas.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>

#include "base/TextCase.h"
#include "documents/XmlErrors.h"

namespace kordon::documents {

namespace {

constexpr const char* kCaptionError = "Ошибка";
// A plain pointer, so it can be joined by + only to a std::string; in front of a literal it has to
// be wrapped first, as checkStructureForSigning does.
constexpr const char* kNotPassed = "Не пройден структурный контроль!\r\n\r\n";

// Lets a shared_ptr release the schema through libxml2, whichever holder goes last: the cache or a
// check in progress.
struct SchemaFree {
    void operator()(xmlSchema* schema) const { xmlSchemaFree(schema); }
};
using SharedSchema = std::shared_ptr<xmlSchema>;

// The mutex guards the map. Entries are added and never removed, so a schema file changed on disk
// after it was compiled takes effect only when the program is started again.
struct SchemaCache {
    std::mutex mutex;
    std::map<std::string, SharedSchema> schemas;
};

SchemaCache& schemaCache() {
    // Built on first use; the language makes this happen once even when two threads arrive
    // together.
    static SchemaCache cache;
    return cache;
}

// While alive, external files are read only from disk, never over the network.
class ScopedNoNetLoader {
public:
    // The loader is one setting for the whole of libxml2, so the former one is kept and put back
    // on every way out. Overlapping instances could restore the wrong loader; compileSchema runs
    // under the cache mutex, which keeps its instances apart.
    ScopedNoNetLoader() : previous_(xmlGetExternalEntityLoader()) {
        xmlSetExternalEntityLoader(xmlNoNetExternalEntityLoader);
    }
    ~ScopedNoNetLoader() { xmlSetExternalEntityLoader(previous_); }
    ScopedNoNetLoader(const ScopedNoNetLoader&) = delete;
    ScopedNoNetLoader& operator=(const ScopedNoNetLoader&) = delete;

private:
    xmlExternalEntityLoader previous_;
};

// The line `number` (1-based) of a file, trimmed; empty when there is none.
std::string sourceLine(const std::filesystem::path& file, int number) {
    if (number <= 0)
        return {};
    std::string bytes;
    // The line only adds detail to a message about another error, so a failed read gives an empty
    // string and compileSchema names the path instead.
    try {
        bytes = readDocumentFile(file);
    } catch (const DocumentError&) {
        return {};
    }
    std::istringstream lines(bytes);
    std::string line;
    for (int at = 1; std::getline(lines, line); ++at) {
        if (at == number)
            return std::string(trimBlanks(line));
    }
    return {};
}

std::string layoutMismatch(const detail::XmlErrorRecord& error) {
    return "Файл XML не соответствует схеме ! " + error.message + "\r\n Строка " +
           std::to_string(error.line) + " Позиция " + std::to_string(error.column);
}

// Either `schema` is set and `error` is empty, or `schema` is null and `error` holds the complete
// message for the user.
struct CompiledSchema {
    SharedSchema schema;
    std::string error;
};

CompiledSchema compileSchema(const std::filesystem::path& schemaFile) {
    const std::string path = schemaFile.string();
    // The schema must first read as XML at all.
    {
        // This separate read lets a schema that is not XML be reported with its offending line,
        // apart from one that is XML but does not compile. The block frees the tree before the
        // file is read again for compiling.
        XmlRead read = readXmlFile(path);
        if (!read.doc) {
            std::string reason = read.error.message;
            std::string source = sourceLine(schemaFile, read.error.line);
            if (source.empty())
                source = path;
            return {nullptr, "Ошибка при загрузке схемы <" + reason + ": " + source + ">"};
        }
    }
    // The route and the parser below are given this collector's address. Locals are destroyed in
    // reverse order, so declaring it first keeps it alive longer than both.
    detail::XmlErrorCollector collector(XML_ERR_ERROR);
    detail::ScopedXmlErrorRoute route(&collector);
    ScopedNoNetLoader noNet;
    std::unique_ptr<xmlSchemaParserCtxt, decltype(&xmlSchemaFreeParserCtxt)> parser(
        xmlSchemaNewParserCtxt(path.c_str()), &xmlSchemaFreeParserCtxt);
    if (!parser)
        return {nullptr, "Сбой при проверке на соответствие схеме ! ( out of memory )"};
    xmlSchemaSetParserStructuredErrors(parser.get(), &detail::XmlErrorCollector::handler,
                                       &collector);
    SharedSchema schema(xmlSchemaParse(parser.get()), SchemaFree());
    if (!schema) {
        // The first error is the one shown, as later ones often follow from it. Its file is named
        // because the fault may lie in a schema that this one includes.
        std::string reason = collector.seen() ? collector.first().message : "schema not compiled";
        if (collector.seen() && !collector.first().file.empty()) {
            reason +=
                " (" + collector.first().file + ":" + std::to_string(collector.first().line) + ")";
        }
        return {nullptr, "Сбой при проверке на соответствие схеме ! ( " + reason + " )"};
    }
    return {schema, {}};
}

CompiledSchema cachedSchema(const std::filesystem::path& schemaFile) {
    std::error_code ignored;
    // On failure this overload returns an empty path, and the path as given becomes the key.
    // Normalising lets "XSD/DT/../a.xsd" and "XSD/a.xsd" share an entry; it works on the text
    // alone, so a link and its target get separate ones.
    std::filesystem::path absolute = std::filesystem::absolute(schemaFile, ignored);
    const std::string key = (absolute.empty() ? schemaFile : absolute).lexically_normal().string();
    SchemaCache& cache = schemaCache();
    // The lock is held through compilation, so two threads wanting the same schema compile it
    // once. A thread wanting a different schema waits as well.
    std::lock_guard lock(cache.mutex);
    if (auto found = cache.schemas.find(key); found != cache.schemas.end())
        return {found->second, {}};
    CompiledSchema compiled = compileSchema(schemaFile);
    // Failures are not stored, so the next check tries again and can succeed once the schema file
    // has been put right.
    if (compiled.schema)
        cache.schemas.emplace(key, compiled.schema);
    return compiled;
}

void showError(Prompts& prompts, const std::string& text) {
    prompts.inform(text, kCaptionError, PromptIcon::Error);
}

}  // namespace

std::filesystem::path schemaFolder(const InstallDir& installDir) {
    return installDir.suiteRoot() / "XSD";
}

// An empty path means that the kind has no schema here. Callers treat that differently: the
// signing run lets the document pass, the main window refuses it.
std::filesystem::path selectSchema(const DetectedKind& detected, const CustomsDocument& document,
                                   const std::filesystem::path& xsdFolder, SchemaUse use) {
    const std::filesystem::path dt = xsdFolder / "DT";
    switch (detected.kind) {
        case DocumentKind::StatisticalDeclaration: {
            // The main window ignores the version the document names. In a signing run a document
            // without stat:Stat_CU takes 5.2.0, while one whose stat:Stat_CU names no known
            // version has "" and falls through to Stat.xsd, as 5.0.7 does.
            const std::string version =
                use == SchemaUse::MainWindow
                    ? std::string("5.3.0")
                    : detected.statVersion.value_or(std::string(kDefaultStatVersion));
            if (version == "5.3.0")
                return xsdFolder / "STAT" / "Stat_CU_v5.3.0.xsd";
            if (version == "5.2.0")
                return xsdFolder / "STAT" / "Stat_CU_v5.2.0.xsd";
            return xsdFolder / "STAT" / "Stat.xsd";
        }
        case DocumentKind::TransitDeclaration:
            return dt / "EEC_R_048_TransitDeclaration_v1.0.0.xsd";
        case DocumentKind::GoodsDeclaration:
            // The document is searched only when detection did not fill in the code. Any other
            // code, an empty one included, leads to the R.055 schema.
            if ((detected.declarationKindCode
                     ? *detected.declarationKindCode
                     : document.text("casdo:DeclarationKindCode")) == "РС") {
                return dt / "EEC_R_036_GoodsDeclaration_v1.0.2.xsd";
            }
            return dt / "EEC_R_055_GoodsDeclaration_v1.0.0.xsd";
        case DocumentKind::GuaranteeCertificate:
            return xsdFolder / "SERTIFIC" / "GuaranteeCertificate101.xsd";
        case DocumentKind::DeclarationCorrection:
            // Detection gives this kind for R.037 and for R.055 with a declaration reference; the
            // latter is checked against the same schema as the declaration itself.
            if (document.text("csdo:EDocCode") == "R.037") {
                return dt / "EEC_R_037_GoodsDeclarationCorrection_v1.4.0.xsd";
            }
            return dt / "EEC_R_055_GoodsDeclaration_v1.0.0.xsd";
        case DocumentKind::CustomsValueForm1:
        case DocumentKind::CustomsValueForm2:
            return dt / "EEC_R_038_CustomsValueDeclaration_v1.5.0.xsd";
        case DocumentKind::ReleaseApplication:
            return xsdFolder / "DVDT" / "EEC_R_031_GoodsReleaseApplication_v1.4.0.xsd";
        default:
            return {};
    }
}

SchemaCheck validateAgainstSchema(const std::filesystem::path& xmlFile,
                                  const std::filesystem::path& schemaFile) {
    // This keeps a reference to the schema until the function returns. The validator uses the
    // schema without owning it, and is destroyed before this local.
    CompiledSchema compiled = cachedSchema(schemaFile);
    if (!compiled.schema)
        return {false, compiled.error};

    std::string bytes;
    try {
        bytes = readDocumentFile(xmlFile);
    } catch (const DocumentError& error) {
        return {false, layoutMismatch({true, 0, error.what(), 0, 0, {}})};
    }
    // The parser takes the size as an int, so a larger one would be garbled by the cast below.
    // readDocumentFile stops at 268435456 bytes, well under that bound, so this matters only if
    // its limit is raised.
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        return {false, layoutMismatch({true, 0, "file too large", 0, 0, {}})};
    }

    // Streaming validation: the parser feeds the validator directly, so both
    // well-formedness and schema errors carry the reader's line and column.
    detail::XmlErrorCollector parseErrors;
    // Schema errors go here and the reader's errors to parseErrors, so the end of the function can
    // choose between them.
    detail::XmlErrorCollector collector(XML_ERR_ERROR);
    detail::ScopedXmlErrorRoute route(&parseErrors);
    std::unique_ptr<xmlSchemaValidCtxt, decltype(&xmlSchemaFreeValidCtxt)> validator(
        xmlSchemaNewValidCtxt(compiled.schema.get()), &xmlSchemaFreeValidCtxt);
    std::unique_ptr<xmlParserCtxt, decltype(&xmlFreeParserCtxt)> parser(
        xmlCreateMemoryParserCtxt(bytes.data(), static_cast<int>(bytes.size())),
        &xmlFreeParserCtxt);
    if (!validator || !parser)
        return {false, layoutMismatch({true, 0, "out of memory", 0, 0, {}})};
    xmlSchemaSetValidStructuredErrors(validator.get(), &detail::XmlErrorCollector::handler,
                                      &collector);
    collector.takePositionFrom(parser.get());
    xmlCtxtUseOptions(parser.get(), kXmlReadOptions);
    const std::string name = xmlFile.string();
    // A parser over memory has no file name of its own. libxml2 frees this field together with the
    // input, so it needs its own xmlStrdup copy and not a pointer into `name`.
    if (parser->input != nullptr && parser->input->filename == nullptr) {
        parser->input->filename =
            reinterpret_cast<char*>(xmlStrdup(reinterpret_cast<const xmlChar*>(name.c_str())));
    }
    // The plug swaps the parser's SAX handler for one that feeds the validator and passes events
    // on. It comes after the options, because setting those can change the handler too.
    xmlSchemaSAXPlugPtr plug = xmlSchemaSAXPlug(validator.get(), &parser->sax, &parser->userData);
    if (plug == nullptr)
        return {false, layoutMismatch({true, 0, "validator not attached", 0, 0, {}})};
    bool entitiesRefused = false;
    detail::XmlErrorRecord refusal;
    {
        // The results are copied out because the guard ends with this block, before the plug is
        // removed: the reverse of the order in which they were set up.
        EntityGuard guard(parser.get());
        xmlParseDocument(parser.get());
        entitiesRefused = guard.refused();
        refusal = guard.refusal();
    }
    // Unplugging gives the parser its own handler back and has to happen while the parser still
    // exists. The tree is freed by hand because freeing a parser context leaves myDoc alone.
    xmlSchemaSAXUnplug(plug);
    xmlFreeDoc(parser->myDoc);
    parser->myDoc = nullptr;
    // Tested ahead of the other results, so a refused document is reported with the guard's
    // message whatever else the parse recorded.
    if (entitiesRefused)
        return {false, layoutMismatch(refusal)};

    const bool wellFormed = parser->wellFormed != 0;
    // Both signs have to agree: a schema error in the collector fails the file even if the
    // validator's own state says valid.
    const bool valid = xmlSchemaIsValid(validator.get()) == 1 && !collector.seen();
    if (wellFormed && valid)
        return {true, {}};
    // A file that is not well-formed reports the reader's error, as a load would.
    detail::XmlErrorRecord error =
        !wellFormed && parseErrors.seen() ? parseErrors.first() : collector.first();
    // A failure that left no record in the chosen collector still needs a text for the user.
    if (!error.seen)
        error = {true, 0, "document not valid", 0, 0, {}};
    return {false, layoutMismatch(error)};
}

SchemaCheck checkStructureForSigning(const DetectedKind& detected, const CustomsDocument& document,
                                     const std::filesystem::path& xmlFile,
                                     const std::filesystem::path& xsdFolder, bool structureControl,
                                     const ProtocolSink& protocol) {
    // The schema is picked even when structureControl is off, because the protocol names it for a
    // statistical declaration in either case.
    const std::filesystem::path schema =
        selectSchema(detected, document, xsdFolder, SchemaUse::SigningRun);
    if (protocol) {
        protocol("2. Структурный контроль");
        if (detected.kind == DocumentKind::StatisticalDeclaration)
            protocol("по схеме " + schema.string());
    }
    if (!structureControl || schema.empty())
        return {true, {}};
    std::error_code ignored;
    // A missing schema file fails the check instead of skipping it, and testing for it first gives
    // a message with the path in place of a libxml2 error.
    if (!std::filesystem::is_regular_file(schema, ignored)) {
        return {false, std::string(kNotPassed) +
                           "Отсутствует схема для проверки XML-документа:\r\n" + schema.string()};
    }
    SchemaCheck check = validateAgainstSchema(xmlFile, schema);
    if (!check.valid)
        check.error = kNotPassed + check.error;
    return check;
}

// True means that the document passed or that its kind needs no schema. Each false follows a
// message already shown, so the caller has nothing to add.
bool checkStructureFromMainWindow(const std::string& xmlFile,
                                  const std::filesystem::path& xsdFolder, Prompts& prompts) {
    if (xmlFile.empty()) {
        showError(prompts, "Не указано имя файла");
        return false;
    }
    // CustomsDocument has no default constructor; the optional lets it be built inside the try
    // block and used after it.
    std::optional<CustomsDocument> document;
    DetectedKind detected;
    try {
        document.emplace(loadCustomsDocument(xmlFile));
        detected = detectKind(*document);
    } catch (const DocumentError& error) {
        showError(prompts, error.what());
        return false;
    }
    // This has to stay ahead of the switch, which would otherwise return true for a signed report
    // or archive request.
    if (isSigned(*document, detected.kind)) {
        showError(prompts, "Документ уже подписан ");
        return false;
    }
    // selectSchema has no schema for these five kinds, so without this early return they would
    // meet the refusal below, which is meant for unrecognised documents.
    switch (detected.kind) {
        case DocumentKind::PreliminaryInformation:
        case DocumentKind::RevocationRequest:
        case DocumentKind::ArchiveRequest:
        case DocumentKind::ArchiveRequirement:
        case DocumentKind::Report:
            return true;
        default:
            break;
    }
    const std::filesystem::path schema =
        selectSchema(detected, *document, xsdFolder, SchemaUse::MainWindow);
    if (schema.empty()) {
        showError(prompts, "Недопустимый тип документа!\r\n\r\n");
        return false;
    }
    SchemaCheck check = validateAgainstSchema(xmlFile, schema);
    if (!check.valid) {
        showError(prompts, kNotPassed + check.error);
        return false;
    }
    return true;
}

}  // namespace kordon::documents

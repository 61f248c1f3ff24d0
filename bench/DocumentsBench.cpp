// Documents made at run time from the shared goods declaration by repeating
// its goods items: 10 MB for canonicalization and kind detection, 1 MB for
// the structural control. Run from the RelWithDebInfo build.
#include <benchmark/benchmark.h>
#include <libxml/c14n.h>
#include <libxml/parser.h>
#include <libxml/xmlIO.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "documents/DocumentKind.h"
#include "documents/StructureControl.h"
#include "signature/Canonicalizer.h"
#include "support/LargeDeclaration.h"

namespace {

namespace fs = std::filesystem;
using kordon::bench::largeDeclaration;
using kordon::bench::schemaDir;

void writeAll(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

// What the signer writes for a fragment: the document as the load rule reads
// it, without indentation.
std::string signerForm(const std::string& xml) {
    kordon::documents::CustomsDocument document =
        kordon::documents::parseCustomsDocument(xml, "bench.xml");
    xmlChar* bytes = nullptr;
    int size = 0;
    xmlDocDumpMemoryEnc(document.xml(), &bytes, &size, "UTF-8");
    std::string text(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size));
    xmlFree(bytes);
    return text;
}

struct Files {
    Files() {
        std::string pattern = (fs::temp_directory_path() / "kordon-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        folder = pattern;
        const std::string big = largeDeclaration(10 * 1024 * 1024);
        writeAll(folder / "gd-10mb.xml", big);
        writeAll(folder / "gd-10mb-signer.xml", signerForm(big));
        writeAll(folder / "gd-1mb.xml", largeDeclaration(1024 * 1024));
    }
    ~Files() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    fs::path folder;
};

const Files& files() {
    static Files instance;
    return instance;
}

void BM_CanonicalizeBuiltIn(benchmark::State& state) {
    const fs::path in = files().folder / "gd-10mb-signer.xml";
    const fs::path out = files().folder / "c14n-builtin.xml";
    for (auto _ : state)
        kordon::signature::canonicalizeXmlFile(in, out);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(fs::file_size(in)));
}
BENCHMARK(BM_CanonicalizeBuiltIn)->Unit(benchmark::kMillisecond);

// libxml2's own Canonical XML 1.0 on the same file, file to file.
void BM_CanonicalizeLibxml2(benchmark::State& state) {
    const fs::path in = files().folder / "gd-10mb-signer.xml";
    const fs::path out = files().folder / "c14n-libxml2.xml";
    for (auto _ : state) {
        xmlDocPtr doc = xmlReadFile(in.c_str(), nullptr, XML_PARSE_NONET);
        xmlOutputBufferPtr buffer = xmlAllocOutputBuffer(nullptr);
        if (doc == nullptr ||
            xmlC14NDocSaveTo(doc, nullptr, XML_C14N_1_0, nullptr, 0, buffer) < 0) {
            state.SkipWithError("libxml2 canonicalization failed");
        }
        std::string bytes(reinterpret_cast<const char*>(xmlOutputBufferGetContent(buffer)),
                          xmlOutputBufferGetSize(buffer));
        bytes += "\r\n";
        writeAll(out, bytes);
        xmlOutputBufferClose(buffer);
        xmlFreeDoc(doc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(fs::file_size(in)));
}
BENCHMARK(BM_CanonicalizeLibxml2)->Unit(benchmark::kMillisecond);

// What the main window does when a file is picked: one read, kind and fields.
void BM_KindAndKeyFields10MB(benchmark::State& state) {
    const fs::path in = files().folder / "gd-10mb.xml";
    for (auto _ : state) {
        kordon::documents::CustomsDocument document = kordon::documents::loadCustomsDocument(in);
        kordon::documents::DocumentKind kind = kordon::documents::detectDocumentKind(document);
        benchmark::DoNotOptimize(kordon::documents::outgoingNumberOf(document, kind));
        benchmark::DoNotOptimize(kordon::documents::customsOfficeCodeOf(document, kind));
        benchmark::DoNotOptimize(kordon::documents::isSigned(document, kind));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(fs::file_size(in)));
}
BENCHMARK(BM_KindAndKeyFields10MB)->Unit(benchmark::kMillisecond);

// One reader of the file API: a parse per call.
void BM_ReadOutgoingNumber10MB(benchmark::State& state) {
    const fs::path in = files().folder / "gd-10mb.xml";
    for (auto _ : state)
        benchmark::DoNotOptimize(kordon::documents::readOutgoingNumber(in));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(fs::file_size(in)));
}
BENCHMARK(BM_ReadOutgoingNumber10MB)->Unit(benchmark::kMillisecond);

void BM_StructureControl1MBWarmCache(benchmark::State& state) {
    const fs::path in = files().folder / "gd-1mb.xml";
    const fs::path schema = schemaDir() / "DT" / "EEC_R_055_GoodsDeclaration_v1.0.0.xsd";
    kordon::documents::SchemaCheck warm = kordon::documents::validateAgainstSchema(in, schema);
    if (!warm.valid)
        state.SkipWithError(warm.error.c_str());
    for (auto _ : state)
        benchmark::DoNotOptimize(kordon::documents::validateAgainstSchema(in, schema));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(fs::file_size(in)));
}
BENCHMARK(BM_StructureControl1MBWarmCache)->Unit(benchmark::kMillisecond);

}  // namespace

// Building an ЭПД package of ten scans of 1 MB each (read, zip at level 5,
// Base64, the package XML written to disk) against the floor of the same
// work: zlib level-5 deflate of the same bytes plus their Base64 in the
// CryptoAPI layout. The builder should cost at most 1.3 times the floor.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "base/Base64.h"
#include "base/ConsolePrompts.h"
#include "epd/EpdPackage.h"
#include "epd/GeneratedScans.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kScans = 10;
constexpr std::size_t kScanSize = 1u << 20;

// Ten generated scans in a folder of their own, made once.
struct Scans {
    fs::path folder;
    std::vector<std::string> contents;
    std::vector<kordon::epd::EpdRow> rows;
    Scans() {
        std::string pattern = (fs::temp_directory_path() / "kordon-epd-bench-XXXXXX").string();
        folder = mkdtemp(pattern.data());
        for (std::size_t i = 0; i < kScans; ++i) {
            contents.push_back(kordon::testing::generatedScan(kordon::testing::ScanShape::Pdf,
                                                              kScanSize, 1000 + i));
            fs::path file = folder / ("scan" + std::to_string(i) + ".pdf");
            std::ofstream(file, std::ios::binary) << contents.back();
            kordon::epd::EpdRow row;
            row.N = std::to_string(i + 1);
            row.Document_Column = "44";
            row.Document_DocCode = "04021";
            row.Document_DocNumber = "RE-" + std::to_string(i);
            row.Document_DocDate = "2024-07-01";
            row.Document_ItemNumb = "1-3";
            row.Document_DocType = "1";
            row.Document_FileName = file.string();
            rows.push_back(row);
        }
        fs::create_directory(folder / "out");
    }
    ~Scans() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

Scans& scans() {
    static Scans made;
    return made;
}

void BM_BuildPackageOfTenScans(benchmark::State& state) {
    Scans& s = scans();
    std::ostringstream messages;
    kordon::ConsolePrompts prompts{messages};
    kordon::epd::EpdHeader header;
    header.outgoingNumber = "ЭПД_1";
    header.senderUnp = "291456789";
    header.senderName = "ООО";
    header.regNumber = "06536/030724/0012345";
    kordon::epd::BuildEnvironment environment{prompts, nullptr, (s.folder / "out").string(),
                                              s.folder, nullptr};
    for (auto _ : state) {
        auto built = kordon::epd::writePackage(header, s.rows, environment);
        state.PauseTiming();
        fs::remove(built.file);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kScans * kScanSize));
}
BENCHMARK(BM_BuildPackageOfTenScans)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DeflateLevel5AndBase64OfTenScans(benchmark::State& state) {
    Scans& s = scans();
    for (auto _ : state) {
        for (const std::string& scan : s.contents) {
            uLongf size = compressBound(static_cast<uLong>(scan.size()));
            std::vector<Bytef> packed(size);
            if (compress2(packed.data(), &size, reinterpret_cast<const Bytef*>(scan.data()),
                          static_cast<uLong>(scan.size()), 5) != Z_OK)
                state.SkipWithError("deflate failed");
            std::string text = kordon::encodeBase64CryptoApi(kordon::ByteView(packed.data(), size));
            benchmark::DoNotOptimize(text);
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kScans * kScanSize));
}
BENCHMARK(BM_DeflateLevel5AndBase64OfTenScans)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

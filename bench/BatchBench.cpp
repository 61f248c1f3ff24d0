// Signing a batch of 1,000 small goods declarations with one password against
// single-document signing runs, and the key container's opening that a batch
// does once where every single run does it again. The batch's cost per
// document should stay within 1.2 times a single run minus the opening:
// compare "per_document" of BM_Batch1000Declarations with "per_document" of
// BM_SingleRun minus that of BM_ContainerOpen. Run from the RelWithDebInfo
// build; the test PKI is made in a temporary folder on start.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "TestPki.h"
#include "base/Clipboard.h"
#include "base/ConsolePrompts.h"
#include "base/InstallDir.h"
#include "certificates/CertificateSelection.h"
#include "signature/BatchSigning.h"
#include "signature/SigningRun.h"

namespace {

namespace fs = std::filesystem;
using namespace kordon;

constexpr int kDocuments = 1000;

struct Stand {
    fs::path folder;
    std::vector<fs::path> sources;
    pki::IssuedCertificate issued;
    Stand() {
        folder = fs::temp_directory_path() / ("kordon-batch-bench-" + std::to_string(::getpid()));
        fs::create_directories(folder / "in");
        std::ifstream in(
            fs::path(KORDON_TEST_DATA_DIR) / "documents" / "goods-declaration-r055.xml",
            std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        for (int i = 0; i < kDocuments; ++i) {
            sources.push_back(folder / "in" / ("DT_" + std::to_string(i) + ".xml"));
            std::ofstream(sources.back(), std::ios::binary) << bytes.str();
        }
        pki::TestPki pki(folder / "provider", "authority");
        pki.init();
        pki::IssueRequest request;
        request.name = "Петров Пётр";
        request.password = "1234";
        issued = pki.issue(request);
    }
    ~Stand() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

Stand& stand() {
    static Stand instance;
    return instance;
}

// The signing run as the signing window makes it, structural control on.
struct SigningRig {
    explicit SigningRig(const Stand& s)
        : provider(s.folder / "provider", [] { return std::optional<std::string>("1234"); }),
          install(s.folder / "Kordon") {
        certificates::CertificateEnvironment certificates{provider, prompts, clock, nullptr};
        settings::SettingsForm form;
        form.serialNumber = s.issued.serialText;
        if (!certificates::loadSigningCertificate(certificates, form, certificate))
            throw std::runtime_error("certificate: " + messages.str());
        settings.structureControl = true;
    }
    signature::SigningRunEnvironment environment(const Stand& s) {
        return signature::SigningRunEnvironment{.prompts = prompts,
                                                .clipboard = clipboard,
                                                .clock = clock,
                                                .installDir = install,
                                                .provider = provider,
                                                .certificate = certificate,
                                                .protocol = nullptr,
                                                .providerRoot = s.folder / "provider",
                                                .signedXmlLibrary = {},
                                                .xsdFolder = fs::path(KORDON_SCHEMA_DIR),
                                                .localService = {}};
    }

    std::ostringstream messages;
    ConsolePrompts prompts{messages};
    MemoryClipboard clipboard;
    SystemClock clock;
    crypto::SoftwareProvider provider;
    certificates::SigningCertificate certificate;
    InstallDir install;
    signature::SigningRunSettings settings;
};

void perDocument(benchmark::State& state, int documentsPerIteration) {
    state.SetItemsProcessed(state.iterations() * documentsPerIteration);
    state.counters["per_document"] = benchmark::Counter(
        static_cast<double>(documentsPerIteration),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_SingleRun(benchmark::State& state) {
    Stand& s = stand();
    SigningRig rig(s);
    signature::SigningRunEnvironment environment = rig.environment(s);
    for (auto _ : state) {
        auto output = signature::runSigning(s.sources[0].string(), rig.settings, environment);
        if (!output)
            throw std::runtime_error("signing failed: " + rig.messages.str());
    }
    perDocument(state, 1);
}
BENCHMARK(BM_SingleRun)->Unit(benchmark::kMillisecond);

void BM_ContainerOpen(benchmark::State& state) {
    Stand& s = stand();
    SigningRig rig(s);
    const auto& data = *rig.certificate.keyData;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            rig.provider.acquireContainer(data.containerName, data.providerType, rig.prompts));
    perDocument(state, 1);
}
BENCHMARK(BM_ContainerOpen)->Unit(benchmark::kMillisecond);

void BM_Batch1000Declarations(benchmark::State& state) {
    Stand& s = stand();
    SigningRig rig(s);
    signature::SigningRunEnvironment environment = rig.environment(s);
    for (auto _ : state) {
        documents::BatchReport report =
            signature::signBatch(s.sources, rig.settings, environment, {});
        if (report.count(documents::BatchOutcome::Signed) != kDocuments)
            throw std::runtime_error("batch failed: " + report.summary());
        state.PauseTiming();
        fs::remove_all(s.folder / "in" / "Out");
        state.ResumeTiming();
    }
    perDocument(state, kDocuments);
}
BENCHMARK(BM_Batch1000Declarations)->Unit(benchmark::kSecond)->Iterations(3);

}  // namespace

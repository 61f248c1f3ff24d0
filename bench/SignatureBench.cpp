// A signing run of a 10 MB goods declaration (the own mode: fragment files,
// canonicalization, digests, bign) against belt-hash of the same bytes, and
// the XML-signature check of the signed result. Run from the RelWithDebInfo
// build; the test PKI is made in a temporary folder on start.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "TestPki.h"
#include "base/Clipboard.h"
#include "base/ConsolePrompts.h"
#include "base/InstallDir.h"
#include "certificates/CertificateSelection.h"
#include "crypto/Belt.h"
#include "signature/SigningRun.h"
#include "signature/XmlSignatureVerifier.h"
#include "support/LargeDeclaration.h"

namespace {

namespace fs = std::filesystem;
using namespace kordon;
using bench::largeDeclaration;
using bench::readAll;

struct Stand {
    fs::path folder;
    fs::path source;
    std::string bytes;
    pki::IssuedCertificate issued;
    Stand() {
        folder = fs::temp_directory_path() / ("kordon-sign-bench-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        bytes = largeDeclaration(10 * 1024 * 1024);
        source = folder / "DT_1.xml";
        std::ofstream(source, std::ios::binary) << bytes;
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

void BM_BeltHash10MB(benchmark::State& state) {
    const std::string& bytes = stand().bytes;
    for (auto _ : state)
        benchmark::DoNotOptimize(crypto::BeltHash::digest(asBytes(bytes)));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_BeltHash10MB)->Unit(benchmark::kMillisecond);

// The signing run over the stand's provider and certificate, as the program
// makes it, with structural control off so the run is the signature alone.
struct SigningRig {
    explicit SigningRig(const Stand& s)
        : provider(s.folder / "provider", [] { return std::optional<std::string>("1234"); }),
          install(s.folder / "Kordon") {
        certificates::CertificateEnvironment certificates{provider, prompts, clock, nullptr};
        settings::SettingsForm form;
        form.serialNumber = s.issued.serialText;
        if (!certificates::loadSigningCertificate(certificates, form, certificate))
            throw std::runtime_error("certificate: " + messages.str());
        settings.structureControl = false;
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
                                                .xsdFolder = {},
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

void BM_SigningRun10MB(benchmark::State& state) {
    Stand& s = stand();
    SigningRig rig(s);
    signature::SigningRunEnvironment environment = rig.environment(s);
    for (auto _ : state) {
        auto output = signature::runSigning(s.source.string(), rig.settings, environment);
        if (!output)
            throw std::runtime_error("signing failed: " + rig.messages.str());
        state.PauseTiming();
        fs::remove(*output);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.bytes.size()));
}
BENCHMARK(BM_SigningRun10MB)->Unit(benchmark::kMillisecond);

void BM_VerifySigned10MB(benchmark::State& state) {
    Stand& s = stand();
    SigningRig rig(s);
    signature::SigningRunEnvironment environment = rig.environment(s);
    auto output = signature::runSigning(s.source.string(), rig.settings, environment);
    if (!output)
        throw std::runtime_error("signing failed: " + rig.messages.str());
    std::string signedBytes = readAll(*output);
    fs::remove(*output);
    for (auto _ : state) {
        auto result = signature::xmldsig::verifyXmlSignature(signedBytes, "SID-DT");
        if (!result.valid())
            throw std::runtime_error(result.text);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * signedBytes.size()));
}
BENCHMARK(BM_VerifySigned10MB)->Unit(benchmark::kMillisecond);

}  // namespace

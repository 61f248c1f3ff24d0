// The local archive at the size of years of work: 100,000 documents, each
// with its signed bytes, three statuses and five notices with their text.
// Reported: the file's size on disk, a find by registration number, a
// full-text word, opening one document's whole file, the cost archiving adds
// to one send (the record before the post and the answer after, each a
// committed transaction), and opening the file at start-up (the quick check
// included). Budgets: 50 ms, 200 ms, 20 ms and 5 ms.
//
// The archive is made once in the system's temporary folder and kept between
// runs (KORDON_ARCHIVE_BENCH_FILE names another file); its first filling
// takes a few minutes.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include "archive/Archive.h"

namespace {

namespace fs = std::filesystem;
using kordon::archive::Archive;

constexpr int kDocuments = 100000;
constexpr int kMessagesEach = 5;

kordon::SystemClock clock_;

std::string guidOf(int n) {
    char text[40];
    std::snprintf(text, sizeof text, "%08x-4b52-4441-8000-%012d", n, n);
    return text;
}

std::string registrationOf(int n) {
    return "06611/" + std::to_string(10000 + n % 90000) + "/" + std::to_string(1000000 + n);
}

// A word found in one document of a hundred.
std::string rareWordOf(int n) {
    return "инспектор" + std::to_string(n % 100);
}

// A signed declaration of about 6 KB.
std::string signedDocumentOf(int n) {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<ESADout_CU guid=\"" + guidOf(n) + "\">\r\n";
    for (int item = 0; item < 30; ++item)
        text += "  <GoodsItem n=\"" + std::to_string(item) + "\"><Description>Товар номер " +
                std::to_string(item) +
                " партии</Description><Code>8471300000</Code></GoodsItem>\r\n";
    return text + "  <ds:Signature>" + std::string(512, 'S') +
           "</ds:Signature>\r\n</ESADout_CU>\r\n";
}

void fillDocument(Archive& archive, int n) {
    const std::string guid = guidOf(n);
    const std::string requestId = std::to_string(100000 + n);
    const std::int64_t id = archive.recordSending({.guid = guid,
                                                   .kind = "ДТ",
                                                   .outgoingNumber = "2407-" + std::to_string(n),
                                                   .fileName = guid + ".sgn.xml",
                                                   .signedBytes = signedDocumentOf(n),
                                                   .url = "https://gateway/send/" + guid,
                                                   .customsPost = "06611",
                                                   .linkedDeclaration = "",
                                                   .epdPackage = false});
    archive.recordSent(id, requestId);
    const char* names[] = {"Принят", "Зарегистрирован", "Выпуск разрешён"};
    for (int s = 0; s < 3; ++s)
        archive.recordStatuses({{.requestId = requestId,
                                 .guid = guid,
                                 .statusId = s + 1,
                                 .statusName = names[s],
                                 .registrationNumber = s > 0 ? registrationOf(n) : "",
                                 .releaseNumber = s > 1 ? "В" + std::to_string(n) : "",
                                 .kind = "ГТД",
                                 .outgoingNumber = "2407-" + std::to_string(n),
                                 .declarationGuid = "",
                                 .customsPost = "06611",
                                 .dateOf = "2026-12-16T10:00:00",
                                 .dateUpdate = "2026-12-16T10:0" + std::to_string(s) + ":00",
                                 .dateRegistration = "",
                                 .dateRelease = ""}});
    for (int m = 0; m < kMessagesEach; ++m)
        archive.recordMessage(
            {.requestId = requestId,
             .messageId = std::to_string(n * kMessagesEach + m),
             .type = std::to_string(m + 1),
             .date = "2026-12-16T10:0" + std::to_string(m) + ":00",
             .body = "<Notice><RegNumber>" + registrationOf(n) + "</RegNumber><Text>" +
                     std::string(400, 'x') + "</Text></Notice>",
             .renderedText = "Уведомление о регистрации декларации " + registrationOf(n) +
                             "\r\nДекларация зарегистрирована, проверку провёл " + rareWordOf(n) +
                             " таможенного поста 06611. Товар номер " + std::to_string(m) +
                             " выпуск разрешён с условиями хранения."});
}

const fs::path& benchFile() {
    static const fs::path file = [] {
        const char* given = std::getenv("KORDON_ARCHIVE_BENCH_FILE");
        fs::path path = given && *given ? fs::path(given)
                                        : fs::temp_directory_path() / "kordon-archive-bench.sqlite";
        bool filled = false;
        if (fs::exists(path)) {
            Archive archive = Archive::open(path, clock_);
            filled = !archive.damageNotice() && archive.document(guidOf(kDocuments - 1));
        }
        if (!filled) {
            for (const char* suffix : {"", "-wal", "-shm"})
                fs::remove(fs::path(path.string() + suffix));
            Archive archive = Archive::open(path, clock_);
            constexpr int kPerTransaction = 1000;
            for (int from = 0; from < kDocuments; from += kPerTransaction)
                archive.inOneTransaction([&] {
                    for (int n = from; n < from + kPerTransaction; ++n)
                        fillDocument(archive, n);
                });
        }
        return path;
    }();
    return file;
}

Archive& benchArchive() {
    static Archive archive = Archive::open(benchFile(), clock_);
    return archive;
}

void BM_SizeOnDisk(benchmark::State& state) {
    benchArchive();
    std::uintmax_t bytes = fs::file_size(benchFile());
    for (auto _ : state)
        benchmark::DoNotOptimize(bytes);
    state.counters["MB"] = static_cast<double>(bytes) / (1 << 20);
    state.counters["documents"] = kDocuments;
    state.counters["messages"] = kDocuments * kMessagesEach;
}
BENCHMARK(BM_SizeOnDisk)->Iterations(1);

void BM_FindByRegistrationNumber(benchmark::State& state) {
    Archive& archive = benchArchive();
    std::mt19937 random(1);
    for (auto _ : state) {
        const int n = static_cast<int>(random() % kDocuments);
        auto rows = archive.find({.registrationNumber = registrationOf(n)});
        if (rows.size() != 1)
            state.SkipWithError("not found");
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_FindByRegistrationNumber)->Unit(benchmark::kMillisecond);

// A word of one document in a hundred: a thousand documents found.
void BM_FindFullTextWord(benchmark::State& state) {
    Archive& archive = benchArchive();
    std::mt19937 random(2);
    std::size_t found = 0;
    for (auto _ : state) {
        auto rows = archive.find({.word = rareWordOf(static_cast<int>(random() % 100))});
        found = rows.size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["documents_found"] = static_cast<double>(found);
}
BENCHMARK(BM_FindFullTextWord)->Unit(benchmark::kMillisecond);

// A word of every notice, the first 1,000 documents (by their newest notice
// with it): the text index is walked from its newest notice and stops there.
void BM_FindCommonWordFirstThousand(benchmark::State& state) {
    Archive& archive = benchArchive();
    for (auto _ : state) {
        auto rows = archive.find({.word = "зарегистрирована", .limit = 1000});
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_FindCommonWordFirstThousand)->Unit(benchmark::kMillisecond);

void BM_OpenWholeFile(benchmark::State& state) {
    Archive& archive = benchArchive();
    std::mt19937 random(3);
    for (auto _ : state) {
        auto row = archive.document(guidOf(static_cast<int>(random() % kDocuments)));
        auto file = archive.documentFile(row->id);
        if (file.messages.size() != kMessagesEach)
            state.SkipWithError("messages missing");
        benchmark::DoNotOptimize(file);
    }
}
BENCHMARK(BM_OpenWholeFile)->Unit(benchmark::kMillisecond);

// What a send adds: the document kept before the post, the answer after.
void BM_CostAddedToOneSend(benchmark::State& state) {
    Archive& archive = benchArchive();
    const std::string bytes = signedDocumentOf(0);
    int n = 0;
    for (auto _ : state) {
        const std::string guid = "bench" + std::to_string(++n);
        const std::int64_t id = archive.recordSending({.guid = guid,
                                                       .kind = "ДТ",
                                                       .outgoingNumber = "B-" + guid,
                                                       .fileName = guid + ".sgn.xml",
                                                       .signedBytes = bytes,
                                                       .url = "",
                                                       .customsPost = "06611",
                                                       .linkedDeclaration = "",
                                                       .epdPackage = false});
        archive.recordSent(id, "bench-" + guid);
        state.PauseTiming();
        archive.removeDocument(id);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CostAddedToOneSend)->Unit(benchmark::kMillisecond);

// The start-up: opening the file with its quick check.
void BM_OpenAtStartUp(benchmark::State& state) {
    benchArchive();
    for (auto _ : state) {
        Archive archive = Archive::open(benchFile(), clock_);
        benchmark::DoNotOptimize(archive);
    }
}
BENCHMARK(BM_OpenAtStartUp)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

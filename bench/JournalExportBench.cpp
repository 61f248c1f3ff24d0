// The journal at scale: 100,000 rows written as a workbook (the writer's
// constant-memory mode; seconds and the process's peak memory reported), and
// sorting them by a title click then showing the first screen of the grid.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QModelIndex>
#include <filesystem>
#include <string>
#include <vector>

#include "journal/JournalTable.h"
#include "ui/main/JournalGridModel.h"
#include "ui/main/core/JournalExport.h"

namespace {

using namespace kordon;
namespace fs = std::filesystem;

std::vector<journal::JournalRecord> journalRows(int count) {
    std::vector<journal::JournalRecord> rows;
    rows.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        journal::JournalRecord r;
        r.id = std::to_string(14000000 + (i * 7919) % count);
        r.status_id = 3 + i % 6;
        r.status_name = i % 2 ? "Выпуск товаров разрешен" : "Зарегистрирован";
        r.tipdoc = "ЭГТД";
        r.remark = "Исх. № " + std::to_string(i);
        r.file_guid = "AAD54F9F-5751-44E1-9CEE-" + std::to_string(100000000000LL + i);
        r.reg_no = "06611/161226/" + std::to_string(1000000 + (i * 31) % count);
        r.date_of =
            "2026-12-16T" + std::to_string(10 + i % 10) + ":" + std::to_string(10 + i % 50) + ":00";
        r.date_update = "2026-12-16T07:00:00Z";
        r.date_reg = "2026-12-16T08:30:00";
        r.pto_code = "06611";
        r.g05 = i % 40;
        rows.push_back(std::move(r));
    }
    return rows;
}

long peakMemoryKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void BM_ExportHundredThousandRows(benchmark::State& state) {
    journal::JournalTable table;
    table.assign(journalRows(100000));
    const fs::path file = fs::temp_directory_path() / "kordon-journal-bench.xlsx";
    const long before = peakMemoryKb();
    for (auto _ : state)
        ui::writeJournalWorkbook(file, table, ui::defaultExportColumns());
    state.counters["rows"] = 100000;
    state.counters["file_MB"] = static_cast<double>(fs::file_size(file)) / 1e6;
    state.counters["peak_MB"] = static_cast<double>(peakMemoryKb()) / 1024;
    state.counters["peak_growth_MB"] = static_cast<double>(peakMemoryKb() - before) / 1024;
    fs::remove(file);
}
BENCHMARK(BM_ExportHundredThousandRows)->Unit(benchmark::kSecond)->Iterations(1);

// A title click sorts the table; then the grid asks for the texts of one
// screen of rows, every column.
void BM_SortAndShowHundredThousandRows(benchmark::State& state) {
    journal::JournalTable table;
    const auto rows = journalRows(100000);
    ui::JournalGridModel model(table);
    int column = 0;
    for (auto _ : state) {
        state.PauseTiming();
        table.assign(rows);
        model.reload();
        state.ResumeTiming();
        model.clickTitle(column);
        for (int row = 0; row < 40; ++row)
            for (int c = 0; c < model.columnCount(); ++c)
                benchmark::DoNotOptimize(model.data(model.index(row, c), Qt::DisplayRole));
        column = (column + 5) % model.columnCount();  // dates, numbers and texts in turn
    }
}
BENCHMARK(BM_SortAndShowHundredThousandRows)->Unit(benchmark::kMillisecond);

}  // namespace

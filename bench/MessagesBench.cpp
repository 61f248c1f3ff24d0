// Rendering 1,000 customs notices of every type the renderer knows, in the
// form the gateway stand sends them.
#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

#include "gateway-stand/NoticeBuilder.h"
#include "messages/NoticeRenderer.h"

namespace {

using namespace kordon;

std::vector<std::pair<std::string, std::string>> thousandNotices() {
    stand::ControlLog log{"2026-12-16T07:00:00Z", {}};
    for (int i = 0; i < 12; ++i)
        log.entries.push_back({"0", "Товар " + std::to_string(i + 1) + ". Графа 16", "g16", "ERR.1",
                               "01", std::to_string(i + 1), "Код товара не найден"});
    stand::PermissionFields permission{"G",    "10",      "ВП/1",  "2026-12-16T07:00:00Z",
                                       "BY/1", "0653601", "06536", "2026-12-20T07:00:00Z"};
    const std::vector<std::pair<std::string, std::string>> kinds = {
        {"2", stand::rejectionNotice("G", "2026-12-16T07:00:00Z", "ФЛК", log)},
        {"3", stand::acceptanceNotice("G", "2026-12-16T07:00:00Z", "06611/161226/0000001")},
        {"4", stand::returnNotice("G", "Отказ", "2018-09-28T08:22:25.7488642Z", log)},
        {"5", stand::registrationNotice("G", "2026-12-16T07:00:00Z", "06611/161226/0000001")},
        {"6", stand::requirementNotice("Т-1", "2026-12-16T07:00:00Z", "2026-12-18T07:00:00Z",
                                       "Представить инвойс")},
        {"8", stand::permissionNotice(permission)},
        {"9", stand::processingFault("a:ERR.MSG.08", "ЭЦП недействительна")},
        {"20", stand::cancellationNotice("G", "2021-03-01T21:30:00", "АН/1")},
        {"27", stand::reviewResultsNotice("G", "2026-12-16T07:00:00Z", "Р/1", log)},
    };
    std::vector<std::pair<std::string, std::string>> notices;
    for (std::size_t i = 0; i < 1000; ++i)
        notices.push_back(kinds[i % kinds.size()]);
    return notices;
}

void BM_RenderThousandNotices(benchmark::State& state) {
    const auto notices = thousandNotices();
    std::size_t bytes = 0;
    for (const auto& [type, xml] : notices)
        bytes += xml.size();
    for (auto _ : state) {
        for (const auto& [type, xml] : notices) {
            messages::RenderedNotice rendered = messages::renderNotice(type, xml);
            benchmark::DoNotOptimize(rendered);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(notices.size()));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_RenderThousandNotices)->Unit(benchmark::kMillisecond);

}  // namespace

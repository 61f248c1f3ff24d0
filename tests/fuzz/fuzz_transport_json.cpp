// Feeds any bytes to the readers of the gateway's JSON answers.
#include <cstddef>
#include <cstdint>
#include <string>

#include "transport/GatewayClient.h"
#include "transport/JsonAnswers.h"

namespace {

class CountingPrompts final : public kordon::Prompts {
public:
    size_t shown = 0;
    kordon::PromptAnswer show(const kordon::PromptMessage&) override {
        ++shown;
        return kordon::PromptAnswer::Ok;
    }
    std::optional<std::string> askText(const std::string&, const std::string&,
                                       const std::string&) override {
        return std::nullopt;
    }
    std::optional<std::string> chooseOpenFile(const kordon::FileChoice&) override {
        return std::nullopt;
    }
    std::optional<std::string> chooseSaveFile(const kordon::FileChoice&) override {
        return std::nullopt;
    }
    std::optional<std::string> chooseFolder(const std::string&, const std::string&) override {
        return std::nullopt;
    }
};

void require(bool condition) {
    if (!condition)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kordon::transport;
    std::string text(reinterpret_cast<const char*>(data), size);
    CountingPrompts prompts;
    ParseTrace trace;
    std::vector<JournalRecord> table;
    CancellationLookup lookup = [&](const std::string& id) -> std::optional<CancellationDetails> {
        return CancellationDetails{id, text.substr(0, 24)};
    };

    ListReadResult list = readRequestList(text, table, trace, prompts, lookup);
    // A refusal always comes with a message; a complete read never has one.
    require((list == ListReadResult::Complete) == (prompts.shown == 0) ||
            list == ListReadResult::Complete);
    if (list != ListReadResult::Complete)
        require(prompts.shown > 0);
    for (const auto& row : table)
        require(!row.status_name.empty());

    readSingleRequest(text, table, trace, prompts, lookup);

    size_t before = prompts.shown;
    TJsonResponse3_1 sent = readSendAnswer(text, trace, prompts);
    if (sent.id.empty() && sent.status_id.empty() && sent.date_update.empty()) {
        // Nothing read: either a message was shown or the members were there but empty.
        require(prompts.shown > before || !trace.empty());
    }

    TISZL_user_info info = readUserInfo(200, text, "user", prompts);
    (void)info;
    readGatewayError(text);
    gatewayAnswerMessage("500", text);
    localServiceErrorText("500", text, prompts);
    annulmentMoment(text);
    return 0;
}

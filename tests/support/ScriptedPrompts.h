#pragma once

#include <deque>
#include <string>
#include <vector>

#include "base/Clipboard.h"
#include "base/Clock.h"
#include "base/Prompts.h"

namespace kordon::testing {

// Records every message an operation shows and answers from a script. A
// question or dialog with no scripted answer fails the test that reached it,
// so an unexpected prompt can never pass unnoticed.
class ScriptedPrompts final : public Prompts {
public:
    struct Record {
        enum class Kind { Message, Text, Secret, OpenFile, SaveFile, Folder } kind = Kind::Message;
        PromptMessage message;  // for Text and dialogs: caption and prompt in message
    };

    // Answers for Yes/No and other button sets, taken in order.
    void answerNext(PromptAnswer answer) { answers_.push_back(answer); }
    // Answers for input boxes (plain and secret) and file dialogs, taken in
    // order; nullopt cancels.
    void answerNextText(std::optional<std::string> text) { texts_.push_back(std::move(text)); }

    PromptAnswer show(const PromptMessage& message) override;
    std::optional<std::string> askText(const std::string& caption, const std::string& prompt,
                                       const std::string& initial) override;
    std::optional<std::string> askSecret(const std::string& caption,
                                         const std::string& prompt) override;
    std::optional<std::string> chooseOpenFile(const FileChoice& choice) override;
    std::optional<std::string> chooseSaveFile(const FileChoice& choice) override;
    std::optional<std::string> chooseFolder(const std::string& caption,
                                            const std::string& initialFolder) override;

    const std::vector<Record>& records() const { return records_; }
    // The texts of the message boxes shown so far, in order.
    std::vector<std::string> messageTexts() const;
    const PromptMessage& lastMessage() const;
    bool scriptUsedUp() const { return answers_.empty() && texts_.empty(); }

private:
    std::optional<std::string> nextText(Record::Kind kind, const std::string& caption,
                                        const std::string& prompt);

    std::deque<PromptAnswer> answers_;
    std::deque<std::optional<std::string>> texts_;
    std::vector<Record> records_;
};

// A clock that stands still until the test moves it.
class ManualClock final : public Clock {
public:
    explicit ManualClock(std::chrono::system_clock::time_point start) : now_(start) {}
    std::chrono::system_clock::time_point now() const override { return now_; }
    void advance(std::chrono::seconds by) { now_ += by; }
    void set(std::chrono::system_clock::time_point to) { now_ = to; }

private:
    std::chrono::system_clock::time_point now_;
};

}  // namespace kordon::testing

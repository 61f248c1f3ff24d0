#pragma once

#include <string>
#include <vector>

#include "base/Prompts.h"

namespace kordon {

// The prompts of one document inside a batch: its messages are collected
// for the document's row of the results table instead of stopping the batch
// with a box each; questions, input boxes and dialogs still go to the user.
class CollectingPrompts : public Prompts {
public:
    explicit CollectingPrompts(Prompts& base) : base_(base) {}

    PromptAnswer show(const PromptMessage& message) override;
    std::optional<std::string> askText(const std::string& caption, const std::string& prompt,
                                       const std::string& initial) override {
        return base_.askText(caption, prompt, initial);
    }
    std::optional<std::string> askSecret(const std::string& caption,
                                         const std::string& prompt) override {
        return base_.askSecret(caption, prompt);
    }
    std::optional<std::string> chooseOpenFile(const FileChoice& choice) override {
        return base_.chooseOpenFile(choice);
    }
    std::optional<std::string> chooseSaveFile(const FileChoice& choice) override {
        return base_.chooseSaveFile(choice);
    }
    std::optional<std::string> chooseFolder(const std::string& caption,
                                            const std::string& initialFolder) override {
        return base_.chooseFolder(caption, initialFolder);
    }

    // The messages collected since the last call, in order, and forgotten.
    std::vector<PromptMessage> takeMessages();

protected:
    Prompts& base() { return base_; }

private:
    Prompts& base_;
    std::vector<PromptMessage> messages_;
};

// Messages as one line of a results table: each message's line breaks and
// runs of blanks become one blank, messages joined by " | ".
std::string messagesLine(const std::vector<PromptMessage>& messages);

}  // namespace kordon

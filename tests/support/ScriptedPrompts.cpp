/*
 * Plays the user from two queues: one of button answers for show(), one of texts shared by input
 * boxes, file dialogs and folder choice. Each call is recorded before its answer is looked up, so
 * unscripted prompts appear in the records as well.
 */
#include "support/ScriptedPrompts.h"

#include <gtest/gtest.h>

namespace kordon::testing {

PromptAnswer ScriptedPrompts::show(const PromptMessage& message) {
    records_.push_back({Record::Kind::Message, message});
    // A message with just an OK button uses up no scripted answer.
    if (message.buttons == PromptButtons::Ok) {
        return PromptAnswer::Ok;
    }
    if (answers_.empty()) {
        ADD_FAILURE() << "unscripted question: " << message.caption << ": " << message.text;
        // ADD_FAILURE marks the test as failed but does not stop it, so the operation still needs
        // an answer; it gets the declining one.
        return message.buttons == PromptButtons::YesNo ? PromptAnswer::No : PromptAnswer::Cancel;
    }
    PromptAnswer answer = answers_.front();
    answers_.pop_front();
    return answer;
}

// The text queue does not know the kind of prompt, so a test must script its texts in the order
// the prompts will come.
std::optional<std::string> ScriptedPrompts::nextText(Record::Kind kind, const std::string& caption,
                                                     const std::string& prompt) {
    PromptMessage message;
    message.caption = caption;
    message.text = prompt;
    records_.push_back({kind, message});
    if (texts_.empty()) {
        ADD_FAILURE() << "unscripted input box or dialog: " << caption << ": " << prompt;
        return std::nullopt;
    }
    auto text = texts_.front();
    texts_.pop_front();
    return text;
}

std::optional<std::string> ScriptedPrompts::askText(const std::string& caption,
                                                    const std::string& prompt, const std::string&) {
    return nextText(Record::Kind::Text, caption, prompt);
}

std::optional<std::string> ScriptedPrompts::askSecret(const std::string& caption,
                                                      const std::string& prompt) {
    return nextText(Record::Kind::Secret, caption, prompt);
}

std::optional<std::string> ScriptedPrompts::chooseOpenFile(const FileChoice& choice) {
    // The filter is recorded where an input box has its prompt.
    return nextText(Record::Kind::OpenFile, choice.caption, choice.filter);
}

std::optional<std::string> ScriptedPrompts::chooseSaveFile(const FileChoice& choice) {
    return nextText(Record::Kind::SaveFile, choice.caption, choice.filter);
}

std::optional<std::string> ScriptedPrompts::chooseFolder(const std::string& caption,
                                                         const std::string& folder) {
    return nextText(Record::Kind::Folder, caption, folder);
}

std::vector<std::string> ScriptedPrompts::messageTexts() const {
    std::vector<std::string> texts;
    for (const auto& record : records_) {
        if (record.kind == Record::Kind::Message)
            texts.push_back(record.message.text);
    }
    return texts;
}

const PromptMessage& ScriptedPrompts::lastMessage() const {
    // Static, so the returned reference stays valid when there was no message. Otherwise it points
    // into `records_`, and a later prompt can invalidate it.
    static const PromptMessage none;
    for (auto it = records_.rbegin(); it != records_.rend(); ++it) {
        if (it->kind == Record::Kind::Message)
            return it->message;
    }
    return none;
}

}  // namespace kordon::testing

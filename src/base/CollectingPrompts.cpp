#include "base/CollectingPrompts.h"

namespace kordon {

PromptAnswer CollectingPrompts::show(const PromptMessage& message) {
    if (message.buttons != PromptButtons::Ok)
        return base_.show(message);
    messages_.push_back(message);
    return PromptAnswer::Ok;
}

std::vector<PromptMessage> CollectingPrompts::takeMessages() {
    std::vector<PromptMessage> taken;
    taken.swap(messages_);
    return taken;
}

std::string messagesLine(const std::vector<PromptMessage>& messages) {
    std::string line;
    for (const PromptMessage& message : messages) {
        std::string text;
        bool blank = false;
        for (char c : message.text) {
            if (c == '\r' || c == '\n' || c == '\t' || c == ' ') {
                blank = true;
                continue;
            }
            if (blank && !text.empty())
                text += ' ';
            blank = false;
            text += c;
        }
        if (text.empty())
            continue;
        line += (line.empty() ? "" : " | ") + text;
    }
    return line;
}

}  // namespace kordon

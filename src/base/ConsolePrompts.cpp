#include "base/ConsolePrompts.h"

namespace kordon {

std::string consoleLines(std::string_view text) {
    std::string lines;
    lines.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            lines += text[i];
    return lines;
}

ConsolePrompts::ConsolePrompts(std::ostream& out, std::initializer_list<Question> consent)
    : out_(out), consent_(consent) {}

PromptAnswer ConsolePrompts::show(const PromptMessage& message) {
    out_ << (message.caption.empty() ? "" : message.caption + ": ") << consoleLines(message.text)
         << "\n";
    const bool consented =
        message.question != Question::None && consent_.contains(message.question);
    switch (message.buttons) {
        case PromptButtons::Ok:
            return PromptAnswer::Ok;
        case PromptButtons::OkCancel:
            return consented ? PromptAnswer::Ok : PromptAnswer::Cancel;
        case PromptButtons::YesNo:
        case PromptButtons::YesNoCancel:
            return consented ? PromptAnswer::Yes : PromptAnswer::No;
    }
    return PromptAnswer::Cancel;
}

std::optional<std::string> ConsolePrompts::askText(const std::string&, const std::string& prompt,
                                                   const std::string&) {
    out_ << prompt << " (not asked on the command line)\n";
    return std::nullopt;
}

std::optional<std::string> ConsolePrompts::askSecret(const std::string&,
                                                     const std::string& prompt) {
    out_ << prompt;
    if (!secretSource_.empty())
        out_ << " (" << secretSource_ << ")";
    out_ << "\n";
    return std::nullopt;
}

std::optional<std::string> ConsolePrompts::chooseOpenFile(const FileChoice&) {
    return std::nullopt;
}

std::optional<std::string> ConsolePrompts::chooseSaveFile(const FileChoice&) {
    return std::nullopt;
}

std::optional<std::string> ConsolePrompts::chooseFolder(const std::string&, const std::string&) {
    return std::nullopt;
}

}  // namespace kordon

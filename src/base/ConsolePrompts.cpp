#include "base/ConsolePrompts.h"

namespace kordon {

ConsolePrompts::ConsolePrompts(std::ostream& out, std::initializer_list<Question> consent)
    : out_(out), consent_(consent) {}

PromptAnswer ConsolePrompts::show(const PromptMessage& message) {
    // Message boxes break their lines with CR LF; a console with LF.
    std::string text = message.text;
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at))
        text.erase(at, 1);
    out_ << (message.caption.empty() ? "" : message.caption + ": ") << text << "\n";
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

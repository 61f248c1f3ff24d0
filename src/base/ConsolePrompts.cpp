#include "base/ConsolePrompts.h"

#include <utility>

#include "base/TextCase.h"

namespace kordon {

std::string consoleLines(std::string_view text) {
    std::string lines;
    lines.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            lines += text[i];
    return lines;
}

namespace {

constexpr std::pair<std::string_view, Question> kQuestionNames[] = {
    {"ConfirmSend", Question::ConfirmSend},
    {"DeleteAllSignedFiles", Question::DeleteAllSignedFiles},
    {"ForgetGatewayCredentials", Question::ForgetGatewayCredentials},
    {"ContinueWithoutUpdate", Question::ContinueWithoutUpdate},
    {"ReplaceExistingFile", Question::ReplaceExistingFile},
    {"WriteEpdPackage", Question::WriteEpdPackage},
    {"DeleteEpdDocument", Question::DeleteEpdDocument},
    {"DeleteMarkedEpdDocuments", Question::DeleteMarkedEpdDocuments},
    {"DeleteAllEpdDocuments", Question::DeleteAllEpdDocuments},
    {"ReplaceExtractedScan", Question::ReplaceExtractedScan},
};

}  // namespace

std::set<Question> questionsNamed(std::string_view list) {
    std::set<Question> questions;
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        const std::string_view name = trimBlanks(list.substr(0, comma));
        for (const auto& [known, question] : kQuestionNames) {
            if (name == known)
                questions.insert(question);
        }
        if (comma == std::string_view::npos)
            break;
        list.remove_prefix(comma + 1);
    }
    return questions;
}

ConsolePrompts::ConsolePrompts(std::ostream& out, std::set<Question> consent)
    : out_(out), consent_(std::move(consent)) {}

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

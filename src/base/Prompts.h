#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kordon {

enum class PromptIcon { None, Information, Warning, Error, Question };
enum class PromptButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class PromptAnswer { Ok, Cancel, Yes, No };

// Every question the program asks has an identifier. Code that answers a
// question for the user (the command line, the tests) decides on the
// identifier, never on the question's text.
enum class Question {
    None,                      // a message, not a question
    ConfirmSend,               // send the document to the gateway?
    DeleteAllSignedFiles,      // delete every signed copy of the document?
    ForgetGatewayCredentials,  // the new certificate's УНП differs: clear token and user id?
    ContinueWithoutUpdate,     // a newer version is out: go on with this one?
    ReplaceExistingFile,       // the file chosen to write exists: replace it?
    WriteEpdPackage,           // write the ЭПД package's XML file?
    DeleteEpdDocument,         // delete the current document row of the ЭПД?
    DeleteMarkedEpdDocuments,  // delete the marked document rows of the ЭПД?
    DeleteAllEpdDocuments,     // delete every document row of the ЭПД?
    ReplaceExtractedScan,      // the scan extracted from an ЭПД exists: replace it?
};

// One modal message box: the text, its caption, its icon, its buttons and
// whether it stays on top of every other window.
struct PromptMessage {
    std::string text;
    std::string caption;
    PromptIcon icon = PromptIcon::None;
    PromptButtons buttons = PromptButtons::Ok;
    bool topmost = false;
    Question question = Question::None;
};

// Filter of a file dialog in the suite's form: "Описание|*.xml|Any|*.*".
// A save dialog also names the extension that a name typed without one gets
// ("xml") and the filter it opens with, by its place in `filter` from 0.
struct FileChoice {
    std::string caption;
    std::string initialFolder;
    std::string filter;
    std::string initialName;
    std::string defaultSuffix = {};
    int selectedFilter = 0;
};

// The name chosen in a save dialog with the dialog's default extension added
// when the user typed none, whatever answered the dialog.
inline std::string withDefaultSuffix(const std::string& chosen, std::string_view suffix) {
    if (suffix.empty() || std::filesystem::path(chosen).has_extension())
        return chosen;
    return chosen + "." + std::string(suffix);
}

// Everything an operation asks of the user goes through this interface, so
// that the core decides what to say and the window layer only shows it.
// Texts are UTF-8.
class Prompts {
public:
    virtual ~Prompts() = default;

    virtual PromptAnswer show(const PromptMessage& message) = 0;

    // An input box; nullopt when the user cancels.
    virtual std::optional<std::string> askText(const std::string& caption,
                                               const std::string& prompt,
                                               const std::string& initial) = 0;

    // An input box for a password or PIN: what the user types is never shown.
    // The default refuses (nullopt), so a prompt that cannot hide the text
    // never asks for a secret.
    virtual std::optional<std::string> askSecret(const std::string& caption,
                                                 const std::string& prompt) {
        (void)caption;
        (void)prompt;
        return std::nullopt;
    }

    // File and folder dialogs; nullopt when the user cancels.
    virtual std::optional<std::string> chooseOpenFile(const FileChoice& choice) = 0;
    virtual std::optional<std::string> chooseSaveFile(const FileChoice& choice) = 0;
    virtual std::optional<std::string> chooseFolder(const std::string& caption,
                                                    const std::string& initialFolder) = 0;

    // A message with an OK button.
    void inform(const std::string& text, const std::string& caption, PromptIcon icon,
                bool topmost = false) {
        show({.text = text, .caption = caption, .icon = icon, .topmost = topmost});
    }

    // A Yes/No question; true when the user answers Yes.
    bool confirm(Question question, const std::string& text, const std::string& caption,
                 PromptIcon icon = PromptIcon::Question, bool topmost = false) {
        return show({.text = text,
                     .caption = caption,
                     .icon = icon,
                     .buttons = PromptButtons::YesNo,
                     .topmost = topmost,
                     .question = question}) == PromptAnswer::Yes;
    }
};

}  // namespace kordon

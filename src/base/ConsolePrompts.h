#pragma once

#include <ostream>
#include <set>
#include <string>
#include <string_view>

#include "base/Prompts.h"

namespace kordon {

// A message box's text for a console: its CR LF line breaks become LF.
std::string consoleLines(std::string_view text);

// The prompts of a run without windows (the command-line tool, benchmarks):
// every message goes to one stream as "caption: text", one line per line of
// the text; input boxes and dialogs are not asked. A question is answered Yes
// only when the run gave its consent to that question in advance (the
// command line itself is the user's consent to send); every other question
// is answered No, or Cancel.
class ConsolePrompts final : public Prompts {
public:
    explicit ConsolePrompts(std::ostream& out, std::set<Question> consent = {});

    // Where a secret comes from instead of an input box, named beside the
    // prompt ("set KORDON_PIN"); empty when the run names none.
    void setSecretSource(std::string source) { secretSource_ = std::move(source); }

    PromptAnswer show(const PromptMessage& message) override;
    std::optional<std::string> askText(const std::string& caption, const std::string& prompt,
                                       const std::string& initial) override;
    std::optional<std::string> askSecret(const std::string& caption,
                                         const std::string& prompt) override;
    std::optional<std::string> chooseOpenFile(const FileChoice& choice) override;
    std::optional<std::string> chooseSaveFile(const FileChoice& choice) override;
    std::optional<std::string> chooseFolder(const std::string& caption,
                                            const std::string& initialFolder) override;

private:
    std::ostream& out_;
    std::set<Question> consent_;
    std::string secretSource_;
};

// The questions named in a comma-separated list of their identifiers as
// written in the enumeration ("ConfirmSend,ReplaceExistingFile"); names that
// are not questions are left out.
std::set<Question> questionsNamed(std::string_view list);

}  // namespace kordon

/*
 * Lets a test see what an operation proposed in its open and save dialogs while another Prompts
 * object still supplies the answers. Both dialogs add to one public list in call order.
 */
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/Prompts.h"

namespace kordon::testing {

// Passes everything to the prompts it wraps and records each file dialog as
// it was asked for (folder, proposed name, filter).
class FileChoiceRecorder final : public Prompts {
public:
    explicit FileChoiceRecorder(Prompts& inner) : inner_(inner) {}

    PromptAnswer show(const PromptMessage& message) override { return inner_.show(message); }
    std::optional<std::string> askText(const std::string& caption, const std::string& prompt,
                                       const std::string& initial) override {
        return inner_.askText(caption, prompt, initial);
    }
    std::optional<std::string> askSecret(const std::string& caption,
                                         const std::string& prompt) override {
        return inner_.askSecret(caption, prompt);
    }
    std::optional<std::string> chooseOpenFile(const FileChoice& choice) override {
        // Recorded before the call is passed on, so a cancelled dialog is in the list too.
        choices.push_back(choice);
        return inner_.chooseOpenFile(choice);
    }
    std::optional<std::string> chooseSaveFile(const FileChoice& choice) override {
        choices.push_back(choice);
        return inner_.chooseSaveFile(choice);
    }
    // Takes plain strings, not a FileChoice, and leaves no entry in `choices`.
    std::optional<std::string> chooseFolder(const std::string& caption,
                                            const std::string& initialFolder) override {
        return inner_.chooseFolder(caption, initialFolder);
    }

    std::vector<FileChoice> choices;

private:
    // Held by reference: the wrapped prompts must outlive this object.
    Prompts& inner_;
};

}  // namespace kordon::testing

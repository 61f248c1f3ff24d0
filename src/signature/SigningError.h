#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "base/Prompts.h"

namespace kordon::signature {

// The captions of the signing boxes.
inline constexpr std::string_view kErrorCaption = "Ошибка";
inline constexpr std::string_view kWarningCaption = "Предупреждение";
inline constexpr std::string_view kInformationCaption = "Информация";

// Why a signing step stopped, in the words of the box the run shows. Steps
// inside a run throw it; only the run (the signing window's button, the main
// window's command, kordon-tool) shows it, once. Most stops are errors
// ("Ошибка"); a few are warnings.
class SigningError : public std::runtime_error {
public:
    explicit SigningError(const std::string& text, PromptIcon icon = PromptIcon::Error,
                          std::string caption = std::string(kErrorCaption))
        : std::runtime_error(text), icon_(icon), caption_(std::move(caption)) {}

    PromptIcon icon() const { return icon_; }
    const std::string& caption() const { return caption_; }

    // Shows the stop as its box.
    void show(Prompts& prompts) const { prompts.inform(what(), caption_, icon_); }

private:
    PromptIcon icon_;
    std::string caption_;
};

}  // namespace kordon::signature

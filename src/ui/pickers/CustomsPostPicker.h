#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "base/Prompts.h"
#include "ui/pickers/ReferencePickerDialog.h"

namespace kordon::ui {

// "Выбор ПТО для отправки в НАСТД": the customs posts of "pto.csv" in the
// program folder. The main window opens it with "..." beside its customs-post
// box or F8 in the box and puts the chosen code into the box.
class CustomsPostPicker : public ReferencePickerDialog {
    Q_OBJECT

public:
    static constexpr const char* kCaption = "Выбор ПТО для отправки в НАСТД";

    CustomsPostPicker(std::filesystem::path programFolder, Prompts& prompts,
                      QWidget* parent = nullptr);

    // Reads the list and shows the picker. The code beside the chosen name;
    // nullopt when the list is missing (after its warning) or the picker was
    // cancelled, so the box keeps its value. A list that cannot be read is
    // reported through the prompts as well.
    std::optional<std::string> choose();

private:
    std::filesystem::path programFolder_;
    Prompts& prompts_;
};

}  // namespace kordon::ui

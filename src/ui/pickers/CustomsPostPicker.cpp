/*
 * Sets the name and caption of the customs-post picker and passes the program folder, the
 * CustomsPosts list and the prompts to choosePickerValue, whose result it returns unchanged.
 */
#include "ui/pickers/CustomsPostPicker.h"

namespace kordon::ui {

CustomsPostPicker::CustomsPostPicker(std::filesystem::path programFolder, Prompts& prompts,
                                     QWidget* parent)
    : ReferencePickerDialog(parent), programFolder_(std::move(programFolder)), prompts_(prompts) {
    setObjectName("f_pto");
    setWindowTitle(QString::fromUtf8(kCaption));
}

std::optional<std::string> CustomsPostPicker::choose() {
    return choosePickerValue(programFolder_, epd::ReferenceList::CustomsPosts, prompts_);
}

}  // namespace kordon::ui

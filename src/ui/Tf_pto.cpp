#include "ui/Tf_pto.h"

namespace kordon::ui {

Tf_pto::Tf_pto(std::filesystem::path programFolder, Prompts& prompts, QWidget* parent)
    : ReferencePickerDialog(parent), programFolder_(std::move(programFolder)), prompts_(prompts) {
    setObjectName("f_pto");
    setWindowTitle(QString::fromUtf8(kCaption));
}

std::optional<std::string> Tf_pto::choose() {
    return choosePickerValue(programFolder_, epd::ReferenceList::CustomsPosts, prompts_);
}

}  // namespace kordon::ui

/*
 * Sets up the shared reference picker for document codes, keeping the program folder and the
 * prompts so that a call of choose needs only the list.
 */
#include "ui/pickers/DocumentCodePicker.h"

namespace kordon::ui {

DocumentCodePicker::DocumentCodePicker(std::filesystem::path programFolder, Prompts& prompts,
                                       QWidget* parent)
    : ReferencePickerDialog(parent), programFolder_(std::move(programFolder)), prompts_(prompts) {
    setObjectName("fmNSI_TS_DOC_TAM_OFR");
    // Stands until pick replaces it with the list's own title.
    setWindowTitle(QString::fromUtf8(kCaption));
}

std::optional<std::string> DocumentCodePicker::choose(epd::ReferenceList list) {
    return choosePickerValue(programFolder_, list, prompts_);
}

}  // namespace kordon::ui

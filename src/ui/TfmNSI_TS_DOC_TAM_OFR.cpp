#include "ui/TfmNSI_TS_DOC_TAM_OFR.h"

namespace kordon::ui {

TfmNSI_TS_DOC_TAM_OFR::TfmNSI_TS_DOC_TAM_OFR(std::filesystem::path programFolder, Prompts& prompts,
                                             QWidget* parent)
    : ReferencePickerDialog(parent), programFolder_(std::move(programFolder)), prompts_(prompts) {
    setObjectName("fmNSI_TS_DOC_TAM_OFR");
    setWindowTitle(QString::fromUtf8(kCaption));
}

std::optional<std::string> TfmNSI_TS_DOC_TAM_OFR::choose(epd::ReferenceList list) {
    return choosePickerValue(programFolder_, list, prompts_);
}

}  // namespace kordon::ui

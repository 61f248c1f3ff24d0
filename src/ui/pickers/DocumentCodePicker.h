#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "base/Prompts.h"
#include "ui/pickers/ReferencePickerDialog.h"

namespace kordon::ui {

// "Виды документов и сведений": the picker of the two ЭПД lists, the
// classifier of kinds of documents ("NSI_TS_DOC_TAM_OFR.csv", for the
// "Код вида документа" of a ЭПД row) and the types of customs documents
// ("PDTipDoc.csv", titled "ТИПЫ ТАМОЖЕННЫХ ДОКУМЕНТОВ для ЭПД", for the "Тип ТД"
// of the ЭПД header). The list's file lies in the program folder.
class DocumentCodePicker : public ReferencePickerDialog {
    Q_OBJECT

public:
    static constexpr const char* kCaption = "Виды документов и сведений";

    DocumentCodePicker(std::filesystem::path programFolder, Prompts& prompts,
                       QWidget* parent = nullptr);

    // Reads `list` (DocumentKinds or CustomsDocumentTypes) and shows the
    // picker under that list's title. The code of the chosen line; nullopt
    // when the list is missing (after its warning) or the picker was
    // cancelled, so the field keeps its value.
    std::optional<std::string> choose(epd::ReferenceList list);

private:
    std::filesystem::path programFolder_;
    Prompts& prompts_;
};

}  // namespace kordon::ui

#pragma once

namespace kordon::ui {

// The columns of the ЭПД builder's list of attached documents, in order.
enum EpdListColumn {
    ColN,
    ColColumn,
    ColDocCode,
    ColDocNumber,
    ColDocDate,
    ColItems,
    ColIndicated,
    ColRequirement,
    ColFileName,
    ColSize,
    ColumnCount
};

inline constexpr const char* kEpdListColumnTitles[ColumnCount] = {"№п/п",
                                                                  "Графа",
                                                                  "Документ\nКод вида ",
                                                                  "Документ\nНомер",
                                                                  "Документ\nДата",
                                                                  "Номера товаров",
                                                                  "Указан в ТД",
                                                                  "Номер требования",
                                                                  "Имя файла",
                                                                  "Размер при передаче (Мб)"};

}  // namespace kordon::ui

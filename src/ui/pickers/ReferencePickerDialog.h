#pragma once

#include <QDialog>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/Prompts.h"
#include "epd/ReferenceLists.h"

class QPushButton;
class QTableWidget;

namespace kordon::ui {

// The modal picker of a reference list: a two-column grid (the code in a
// fixed first column, the name beside it, which is the cell the user
// selects), "Выбор" and "Отмена". Enter or a double click on the grid acts as
// "Выбор", Escape as "Отмена". The customs-post and the kinds-of-documents
// pickers are this dialog with their own titles and lists.
class ReferencePickerDialog : public QDialog {
    Q_OBJECT

public:
    explicit ReferencePickerDialog(QWidget* parent = nullptr);

    // Shows the rows under the title modally with the grid focused; the
    // chosen row and column, or nullopt when the picker was cancelled.
    // This is the picker window the reference lists' pickInto calls.
    std::optional<epd::PickedCell> pick(const std::string& title,
                                        const std::vector<epd::ReferenceRow>& rows);

    QTableWidget* grid() const { return grid_; }
    QPushButton* btChoose() const { return btChoose_; }
    QPushButton* btCancel() const { return btCancel_; }

protected:
    // Reads `list` from the program folder and lets the user pick from it:
    // the value this list's picker takes, or nullopt when the file is missing
    // (after its warning), cannot be read (after an error message) or the
    // picker was cancelled.
    std::optional<std::string> choosePickerValue(const std::filesystem::path& programFolder,
                                                 epd::ReferenceList list, Prompts& prompts);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fill(const std::vector<epd::ReferenceRow>& rows);
    void takeChoice();

    QTableWidget* grid_;
    QPushButton* btChoose_;
    QPushButton* btCancel_;
    std::optional<epd::PickedCell> choice_;
};

}  // namespace kordon::ui

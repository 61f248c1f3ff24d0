#pragma once

#include <QDialog>
#include <optional>

#include "journal/JournalQueries.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTableView;

namespace kordon::ui {

class JournalGridModel;

// "Выбор ЭДТ,  к которой привязана ЭДТС": the user's goods declarations, page
// by page, for linking a ДТС. The paging controls drive the declaration list;
// the page size typed here is the main window's page size as well.
class DeclarationPicker : public QDialog {
    Q_OBJECT

public:
    static constexpr const char* kCaption = "Выбор ЭДТ,  к которой привязана ЭДТС";

    explicit DeclarationPicker(journal::DeclarationList& list, QWidget* parent = nullptr);

    // "..." of the ДТС panel: stops the journal's countdown, fetches the first
    // page and shows the picker modally. The chosen declaration (the main
    // window copies its doc_guid and file_guid), or nullopt for "Отмена" or
    // Escape. A failed query has been reported; the picker still opens.
    std::optional<transport::JournalRecord> choose();

    QTableView* grid() const { return grid_; }
    QLabel* lbTitle() const { return lbTitle_; }
    QPushButton* btFirst() const { return btFirst_; }
    QPushButton* btBack() const { return btBack_; }
    QPushButton* btNext() const { return btNext_; }
    QComboBox* cbLimit() const { return cbLimit_; }
    QPushButton* btChoose() const { return btChoose_; }
    QPushButton* btCancel() const { return btCancel_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Shows the list's rows, title, captions and page size after a fetch.
    void showList();
    void applyPageSize();
    void takeChoice();

    journal::DeclarationList& list_;
    JournalGridModel* model_;
    QTableView* grid_;
    QLabel* lbTitle_;
    QPushButton* btFirst_;
    QPushButton* btBack_;
    QPushButton* btNext_;
    QComboBox* cbLimit_;
    QPushButton* btChoose_;
    QPushButton* btCancel_;
    std::optional<transport::JournalRecord> choice_;
};

}  // namespace kordon::ui

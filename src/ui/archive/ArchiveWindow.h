#pragma once

#include <QDialog>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "archive/Archive.h"
#include "base/Prompts.h"

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace kordon::ui {

// "Архив": the local archive's search by registration number, GUID,
// outgoing number, release number, the days a document was sent and any
// word of a notice's text. A found document opens its whole file: the
// signed document, its statuses, its notices in order with their text and
// its ЭПД packages; "Сохранить архив документа…" writes that file as one zip.
// Everything works without the gateway.
class ArchiveWindow : public QDialog {
    Q_OBJECT

public:
    // The list shows this many documents at most.
    static constexpr std::size_t kShownAtMost = 500;

    ArchiveWindow(archive::Archive& archive, Prompts& prompts, std::filesystem::path saveFolder,
                  QWidget* parent = nullptr);

    // The search of the boxes; the first document found opens.
    void find();
    // Opens the found document of this row of the list.
    void openRow(int row);
    // "Сохранить архив документа…": the open document's file as a zip where
    // the user chooses; false when nothing was written.
    bool saveZip();
    // "Проверить архив": the integrity check's result as a message.
    void checkArchive();

    const std::vector<archive::DocumentRow>& found() const { return found_; }
    const std::optional<archive::DocumentFile>& openFile() const { return file_; }

    QLineEdit* registrationNumberBox() const { return regNo_; }
    QLineEdit* guidBox() const { return guid_; }
    QLineEdit* outgoingNumberBox() const { return outgoing_; }
    QLineEdit* releaseNumberBox() const { return release_; }
    QLineEdit* wordBox() const { return word_; }
    QCheckBox* fromCheck() const { return fromOn_; }
    QCheckBox* toCheck() const { return toOn_; }
    QDateEdit* fromBox() const { return from_; }
    QDateEdit* toBox() const { return to_; }
    QPushButton* findButton() const { return btFind_; }
    QPushButton* saveButton() const { return btSave_; }
    QTableWidget* foundList() const { return list_; }
    QPlainTextEdit* fileView() const { return view_; }
    QLabel* countLabel() const { return count_; }

private:
    archive::Search searchOfBoxes() const;
    void showFound();

    archive::Archive& archive_;
    Prompts& prompts_;
    std::filesystem::path saveFolder_;
    std::vector<archive::DocumentRow> found_;
    std::optional<archive::DocumentFile> file_;
    QLineEdit* regNo_ = nullptr;
    QLineEdit* guid_ = nullptr;
    QLineEdit* outgoing_ = nullptr;
    QLineEdit* release_ = nullptr;
    QLineEdit* word_ = nullptr;
    QCheckBox* fromOn_ = nullptr;
    QCheckBox* toOn_ = nullptr;
    QDateEdit* from_ = nullptr;
    QDateEdit* to_ = nullptr;
    QPushButton* btFind_ = nullptr;
    QPushButton* btSave_ = nullptr;
    QPushButton* btCheck_ = nullptr;
    QTableWidget* list_ = nullptr;
    QPlainTextEdit* view_ = nullptr;
    QLabel* count_ = nullptr;
};

// The whole file of a document as the window shows it.
std::string documentFileText(const archive::DocumentFile& file);

}  // namespace kordon::ui

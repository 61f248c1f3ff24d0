#pragma once

#include <QDialog>
#include <QProgressDialog>

#include "documents/BatchReport.h"

class QPushButton;
class QTableWidget;

namespace kordon {
class Clipboard;
class Prompts;
}  // namespace kordon

namespace kordon::ui {

// The progress of a batch: "документ k из N" over a bar, and a Cancel that
// stops the batch before its next document. The window thread runs the
// batch; the dialog serves its events between documents.
class BatchProgressDialog : public QProgressDialog {
    Q_OBJECT

public:
    BatchProgressDialog(const QString& caption, std::size_t count, QWidget* parent);
    // The batch's side: progress shown, Cancel asked.
    documents::BatchControl control();

signals:
    // A document starts (k from 0).
    void documentStarted(int index, int count);
};

// The results of a batch: one row per document (file, kind, outgoing number,
// result, signed file or request id, message), copied to the clipboard as a
// table or saved as a CSV file.
class BatchResultsDialog : public QDialog {
    Q_OBJECT

public:
    static constexpr const char* kCaption = "Результаты пакета";

    BatchResultsDialog(documents::BatchReport report, Prompts& prompts, Clipboard& clipboard,
                       QWidget* parent = nullptr);

    const documents::BatchReport& report() const { return report_; }
    QTableWidget* tvResults() const { return tvResults_; }
    QPushButton* btCopy() const { return btCopy_; }
    QPushButton* btSaveCsv() const { return btSaveCsv_; }

    // "Копировать": the table on the clipboard.
    void copyTable();
    // "Сохранить CSV…": asks for the file and writes it; the file written.
    std::optional<std::string> saveCsv();

private:
    documents::BatchReport report_;
    Prompts& prompts_;
    Clipboard& clipboard_;
    QTableWidget* tvResults_;
    QPushButton* btCopy_;
    QPushButton* btSaveCsv_;
};

}  // namespace kordon::ui

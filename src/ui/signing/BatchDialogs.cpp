/*
 * Shows a running batch and then its results. The batch gets a pair of callbacks from the progress
 * dialog: one moves the bar and names the document, the other reports whether Cancel was pressed.
 * Both pump the event loop, because the batch holds the window thread and the dialog would
 * otherwise neither paint nor take clicks. The results dialog keeps its own copy of the report and
 * fills the table from it once; copying and saving read that report again, not the table.
 */
#include "ui/signing/BatchDialogs.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "base/AtomicFile.h"
#include "base/Clipboard.h"
#include "base/Prompts.h"
#include "ui/app/QtText.h"

namespace kordon::ui {

BatchProgressDialog::BatchProgressDialog(const QString& caption, std::size_t count, QWidget* parent)
    : QProgressDialog(parent) {
    // Minimum duration 0 makes the dialog appear without Qt's usual delay. With auto-close and
    // auto-reset off, reaching the maximum neither hides the dialog nor rewinds the bar, so
    // whoever created it decides when it goes.
    setObjectName("pdBatch");
    setWindowTitle(caption);
    setCancelButtonText(qtText("Отмена"));
    setRange(0, static_cast<int>(count));
    setValue(0);
    setMinimumDuration(0);
    setAutoClose(false);
    setAutoReset(false);
    setWindowModality(Qt::WindowModal);
    setMinimumWidth(420);
}

// The callbacks capture this dialog, so it must outlive the batch that was given them.
documents::BatchControl BatchProgressDialog::control() {
    return {
        .progress =
            [this](const documents::BatchProgress& progress) {
                // The index counts from 0, so the bar shows documents already finished: in a batch
                // of 3 the values are 0, 1 and 2.
                setValue(static_cast<int>(progress.index));
                setLabelText(qtText(progress.text() + "\n" + progress.file.filename().string()));
                show();
                QApplication::processEvents();
                // Emitted after the events are served, so a listener finds the dialog already
                // showing this document.
                emit documentStarted(static_cast<int>(progress.index),
                                     static_cast<int>(progress.count));
            },
        .cancelRequested =
            [this] {
                // A click on Cancel may still be waiting in the queue; it must be delivered before
                // the flag is read.
                QApplication::processEvents();
                return wasCanceled();
            }};
}

BatchResultsDialog::BatchResultsDialog(documents::BatchReport report, Prompts& prompts,
                                       Clipboard& clipboard, QWidget* parent)
    : QDialog(parent), report_(std::move(report)), prompts_(prompts), clipboard_(clipboard) {
    setObjectName("fmBatchResults");
    setWindowTitle(qtText(kCaption));
    // The parameter was moved from above, so from here on the report is read through the member.
    auto* summary = new QLabel(qtText(report_.summary()), this);
    summary->setObjectName("laSummary");

    tvResults_ = new QTableWidget(static_cast<int>(report_.rows.size()),
                                  static_cast<int>(documents::kBatchColumnCount), this);
    tvResults_->setObjectName("tvResults");
    QStringList titles;
    for (std::string_view title : documents::kBatchColumns)
        titles << qtText(title);
    tvResults_->setHorizontalHeaderLabels(titles);
    tvResults_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvResults_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tvResults_->setWordWrap(false);
    for (std::size_t row = 0; row < report_.rows.size(); ++row) {
        const documents::BatchRow& result = report_.rows[row];
        for (std::size_t column = 0; column < documents::kBatchColumnCount; ++column) {
            auto* item = new QTableWidgetItem(qtText(documents::batchCell(result, column)));
            item->setToolTip(item->text());
            if (result.outcome == documents::BatchOutcome::Failed)
                item->setForeground(QColor(0xb0, 0, 0));
            tvResults_->setItem(static_cast<int>(row), static_cast<int>(column), item);
        }
    }
    // Column widths are measured from the cells, so this has to follow the filling loop.
    tvResults_->resizeColumnsToContents();
    tvResults_->horizontalHeader()->setStretchLastSection(true);

    btCopy_ = new QPushButton(qtText("Копировать"), this);
    btCopy_->setObjectName("btCopy");
    btSaveCsv_ = new QPushButton(qtText("Сохранить CSV…"), this);
    btSaveCsv_->setObjectName("btSaveCsv");
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(qtText("Закрыть"));
    // The action role leaves the dialog open after a click; Close alone leads to reject().
    buttons->addButton(btCopy_, QDialogButtonBox::ActionRole);
    buttons->addButton(btSaveCsv_, QDialogButtonBox::ActionRole);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(btCopy_, &QPushButton::clicked, this, &BatchResultsDialog::copyTable);
    connect(btSaveCsv_, &QPushButton::clicked, this, [this] { saveCsv(); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(summary);
    layout->addWidget(tvResults_, 1);
    layout->addWidget(buttons);
    resize(900, 420);
}

// The whole report is copied, whatever rows are selected.
void BatchResultsDialog::copyTable() {
    clipboard_.setText(documents::batchReportText(report_));
}

// Gives nullopt for a cancelled choice, an empty name and a failed write; the user is told only of
// the last.
std::optional<std::string> BatchResultsDialog::saveCsv() {
    std::optional<std::string> chosen =
        prompts_.chooseSaveFile({"Сохранить результаты пакета", "", "CSV (*.csv)|*.csv|Any|*.*",
                                 "batch-results.csv", "csv", 0});
    if (!chosen || chosen->empty())
        return std::nullopt;
    const std::string file = withDefaultSuffix(*chosen, "csv");
    try {
        writeFileAtomically(file, {documents::batchReportCsv(report_)});
    } catch (const FileWriteError& failure) {
        prompts_.inform(failure.what(), "Ошибка", PromptIcon::Error);
        return std::nullopt;
    }
    // The path after the suffix step is returned, since it is the one written and may differ from
    // the one chosen.
    return file;
}

}  // namespace kordon::ui

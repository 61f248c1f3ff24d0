/*
 * Lets the user look through a certificate store and confirm one certificate. fillList loads the
 * store named by the current tab into list_ and copies its rows to the table in the same order, so
 * the table's row number is what list_ is asked with afterwards. pickSelected and showSelectedInfo
 * both go through selectedRow; the first stores result_ and accepts the dialog, the second only
 * shows a message. chooseCertificate clears result_, runs the dialog and returns what pickSelected
 * left there.
 */
#include "ui/settings/CertificateChooser.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QTabBar>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "certificates/CertificateSelection.h"
#include "ui/app/QtText.h"

namespace kordon::ui {
namespace {

// The tooltip repeats the text because a column may be too narrow and elide it. The table takes
// ownership of the item once it is set.
QTableWidgetItem* cell(const std::string& text) {
    auto* item = new QTableWidgetItem(qtText(text));
    item->setToolTip(item->text());
    return item;
}

}  // namespace

CertificateChooser::CertificateChooser(const crypto::CryptoProvider& provider, Prompts& prompts,
                                       QWidget* parent)
    : QDialog(parent), list_(provider), prompts_(prompts) {
    setObjectName("fmMain");
    setWindowTitle(QString::fromUtf8("Выбор сертификата"));
    setModal(true);

    const QString infoText = QString::fromUtf8("Сведения о сертификате");
    btInfo_ = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogInfoView), infoText, this);
    btInfo_->setObjectName("btInfo");
    btInfo_->setAutoDefault(false);
    auto* toolbar = new QHBoxLayout;
    toolbar->addWidget(btInfo_);
    toolbar->addStretch();

    tcStores_ = new QTabBar(this);
    tcStores_->setObjectName("tcStores");
    tcStores_->setExpanding(false);
    tcStores_->setDrawBase(false);
    // The first tab added becomes current and raises currentChanged. That signal is connected only
    // further down, so adding tabs does not fill the list; the explicit fillList call does.
    for (std::string_view store : certificates::kChooserStoreNames)
        tcStores_->addTab(qtText(store));

    lvCertificates_ =
        new QTableWidget(0, static_cast<int>(certificates::kCertificateListColumns.size()), this);
    lvCertificates_->setObjectName("lvCertificates");
    QStringList captions;
    for (const auto& column : certificates::kCertificateListColumns)
        captions << qtText(column.caption);
    lvCertificates_->setHorizontalHeaderLabels(captions);
    lvCertificates_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lvCertificates_->horizontalHeader()->setHighlightSections(false);
    lvCertificates_->verticalHeader()->hide();
    lvCertificates_->setShowGrid(true);
    lvCertificates_->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvCertificates_->setSelectionMode(QAbstractItemView::SingleSelection);
    lvCertificates_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvCertificates_->setWordWrap(false);
    lvCertificates_->setTextElideMode(Qt::ElideRight);

    miInfo_ = new QAction(infoText, lvCertificates_);
    miInfo_->setObjectName("miInfo");
    lvCertificates_->addAction(miInfo_);
    // With this policy Qt builds the context menu from the actions added to the table, here
    // miInfo_ alone.
    lvCertificates_->setContextMenuPolicy(Qt::ActionsContextMenu);

    btOk_ = new QPushButton("OK", this);
    btOk_->setObjectName("btOk");
    btOk_->setDefault(true);
    btExit_ = new QPushButton(QString::fromUtf8("Выход"), this);
    btExit_->setObjectName("btExit");
    // An auto-default button becomes the default while it has the focus. With that off here and on
    // btInfo_, Enter stays with OK.
    btExit_->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btOk_);
    buttons->addWidget(btExit_);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(toolbar);
    layout->addSpacing(4);
    layout->addWidget(tcStores_);
    layout->addWidget(lvCertificates_, 1);
    layout->addLayout(buttons);

    connect(btInfo_, &QPushButton::clicked, this, &CertificateChooser::showSelectedInfo);
    connect(miInfo_, &QAction::triggered, this, &CertificateChooser::showSelectedInfo);
    connect(btOk_, &QPushButton::clicked, this, &CertificateChooser::pickSelected);
    connect(btExit_, &QPushButton::clicked, this, &QDialog::reject);
    connect(lvCertificates_, &QTableWidget::cellDoubleClicked, this,
            &CertificateChooser::pickSelected);
    connect(tcStores_, &QTabBar::currentChanged, this, &CertificateChooser::fillList);

    setTabOrder(lvCertificates_, btOk_);
    setTabOrder(btOk_, btExit_);
    setTabOrder(btExit_, btInfo_);
    setTabOrder(btInfo_, tcStores_);

    // The list is filled before the window is sized, since fillList sets the column widths summed
    // below.
    fillList();
    // Both frame edges and a vertical scroll bar are counted along with the columns, so the rows
    // fit without horizontal scrolling even when the scroll bar appears.
    int listWidth =
        lvCertificates_->frameWidth() * 2 + style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    for (int i = 0; i < lvCertificates_->columnCount(); ++i)
        listWidth += lvCertificates_->columnWidth(i);
    resize(listWidth + layout->contentsMargins().left() + layout->contentsMargins().right(), 420);
}

std::optional<crypto::StoredCertificate> CertificateChooser::chooseCertificate() {
    // Drops the pick of an earlier showing, so that result() is empty after a cancel.
    result_.reset();
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    // Returns a copy; result_ keeps the certificate for result().
    return result_;
}

void CertificateChooser::fillList() {
    // Override cursors stack in Qt, so this one needs the matching restore at the end of the
    // method.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    lvCertificates_->clearContents();
    lvCertificates_->setRowCount(0);
    int tab = tcStores_->currentIndex();
    // The tab's caption doubles as the store name passed to the list.
    list_.fill(tab >= 0 ? tcStores_->tabText(tab).toStdString() : std::string());
    const auto& rows = list_.rows();
    lvCertificates_->setRowCount(static_cast<int>(rows.size()));
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        const certificates::CertificateRow& row = rows[static_cast<std::size_t>(i)];
        lvCertificates_->setItem(i, 0, cell(row.subject));
        lvCertificates_->setItem(i, 1, cell(row.issuer));
        lvCertificates_->setItem(i, 2, cell(row.notAfter));
        lvCertificates_->setItem(i, 3, cell(row.serial));
    }
    // The designed widths, widened where this font needs more room for a
    // whole issuer name or serial number (up to twice the designed width).
    const QAbstractItemView* view = lvCertificates_;
    // The hint is asked through the base class because QTableView redeclares sizeHintForColumn as
    // protected.
    for (int i = 0; i < lvCertificates_->columnCount(); ++i) {
        const int designed =
            certificates::kCertificateListColumns[static_cast<std::size_t>(i)].width;
        // For a designed width of 100, a hint of 60 gives 100, 150 gives 150 and 300 gives 200.
        lvCertificates_->setColumnWidth(
            i, std::clamp(view->sizeHintForColumn(i), designed, 2 * designed));
    }
    QApplication::restoreOverrideCursor();
}

// Goes by the selection and not by the current cell. Single selection allows one range of one row
// at most, so the top row of the first range is the answer.
std::optional<std::size_t> CertificateChooser::selectedRow() const {
    const QList<QTableWidgetSelectionRange> ranges = lvCertificates_->selectedRanges();
    if (ranges.isEmpty())
        return std::nullopt;
    return static_cast<std::size_t>(ranges.front().topRow());
}

// Clears result_ first, so a failed attempt leaves no older certificate in it. When list_ gives no
// certificate for the selection, the dialog just stays open.
void CertificateChooser::pickSelected() {
    result_.reset();
    std::optional<crypto::StoredCertificate> picked = list_.certificateAt(selectedRow());
    if (!picked)
        return;
    result_ = std::move(picked);
    accept();
}

// Shows the message over the open dialog and changes neither the selection nor result_. No text
// means no message.
void CertificateChooser::showSelectedInfo() {
    std::optional<std::string> text = list_.describe(selectedRow());
    if (!text)
        return;
    prompts_.inform(*text, std::string(certificates::kPlainMessageCaption), PromptIcon::None);
}

void CertificateChooser::showEvent(QShowEvent* event) {
    // The window offers the first store only (the list is refilled only if
    // another store's tab was the selected one).
    while (tcStores_->count() > 1)
        tcStores_->removeTab(tcStores_->count() - 1);
    tcStores_->show();
    btInfo_->show();
    QDialog::showEvent(event);
}

}  // namespace kordon::ui

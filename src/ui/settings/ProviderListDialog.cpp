/*
 * Shows the text that certificates::providerListLines gives for the caller's provider, one entry
 * to a line, in a read-only field. The constructor only builds the widgets and leaves the field
 * empty; fillList does the filling, either from the button or from showEvent. The provider and the
 * prompts are held by reference, so both must outlive the dialog.
 */
#include "ui/settings/ProviderListDialog.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "certificates/ProviderList.h"

namespace kordon::ui {

ProviderListDialog::ProviderListDialog(const crypto::CryptoProvider& provider, Prompts& prompts,
                                       QWidget* parent)
    : QDialog(parent), provider_(provider), prompts_(prompts) {
    setObjectName("fmProvider");
    setWindowTitle(QString::fromUtf8("Провайдеры"));
    setModal(true);

    meProviders_ = new QPlainTextEdit(this);
    meProviders_->setObjectName("meProviders");
    meProviders_->setReadOnly(true);
    meProviders_->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Measured in the field's own font: a tab stop every 16 spaces.
    meProviders_->setTabStopDistance(meProviders_->fontMetrics().horizontalAdvance(' ') * 16);

    // The first letter of the caption is the Latin C, as the suite has it.
    btList_ =
        new QPushButton(QString::fromUtf8("Cписок установленных криптопровайдеров  Avest"), this);
    btList_->setObjectName("btList");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btList_);
    buttons->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(meProviders_, 1);
    layout->addLayout(buttons);
    resize(620, 440);

    connect(btList_, &QPushButton::clicked, this, &ProviderListDialog::fillList);
}

void ProviderListDialog::fillList() {
    meProviders_->clear();
    QStringList lines;
    for (const std::string& line : certificates::providerListLines(provider_, prompts_))
        lines << QString::fromStdString(line);
    meProviders_->setPlainText(lines.join('\n'));
}

void ProviderListDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A spontaneous show event comes from the window system, as when a minimised window is
    // restored; the list then stays as it is.
    if (!event->spontaneous())
        fillList();
}

}  // namespace kordon::ui

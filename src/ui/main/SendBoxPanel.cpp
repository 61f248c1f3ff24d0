/*
 * Builds the send box as one column: the file row, the row with kind, signature, customs post and
 * send buttons, the declaration panel and a hidden URL label. The constructor creates and lays out
 * the controls but connects none of them; the owner reaches them through the accessors. The one
 * piece of behaviour is the event filter on the customs post field, which turns F8 into a signal.
 */
#include "ui/main/SendBoxPanel.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "journal/JournalQueries.h"
#include "ui/app/QtText.h"

namespace kordon::ui {

namespace {

// The width follows the caption in the button's own font plus 24 pixels, so "..." and "X" stay
// narrow whatever the style would prefer.
QPushButton* smallButton(const QString& caption, const char* name, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setFixedWidth(button->fontMetrics().horizontalAdvance(caption) + 24);
    return button;
}

}  // namespace

// Every control gets this box or the declaration panel as its parent, so Qt deletes them with it
// and the raw pointers need no cleanup.
SendBoxPanel::SendBoxPanel(QWidget* parent) : QGroupBox(qtText("Передача ЭТД"), parent) {
    setObjectName("gbSend");
    auto* column = new QVBoxLayout(this);

    auto* fileRow = new QHBoxLayout;
    auto* fileLabel = new QLabel(qtText("Укажите файл для передачи (*.xml):"), this);
    fileRow->addWidget(fileLabel);
    edFile_ = new QLineEdit(this);
    edFile_->setObjectName("edFile");
    fileLabel->setBuddy(edFile_);
    // Stretch 1 gives the spare width of the row to the file field; the label and buttons keep
    // their own size.
    fileRow->addWidget(edFile_, 1);
    btChooseFile_ = smallButton("...", "btChooseFile", this);
    btChooseFile_->setToolTip(qtText("Выбрать файл"));
    fileRow->addWidget(btChooseFile_);
    btClear_ = smallButton("X", "btClearSendBox", this);
    btClear_->setToolTip(qtText("Очистить"));
    fileRow->addWidget(btClear_);
    column->addLayout(fileRow);

    auto* kindRow = new QHBoxLayout;
    lbKind_ = new QLabel(this);
    lbKind_->setObjectName("lbKind");
    QFont bold = lbKind_->font();
    bold.setBold(true);
    lbKind_->setFont(bold);
    // The kind label takes the spare width, which pushes the signature, customs post and buttons
    // to the right edge.
    kindRow->addWidget(lbKind_, 1);
    lbSignature_ = new QLabel(this);
    lbSignature_->setObjectName("lbSignature");
    lbSignature_->setStyleSheet("color: #0a6e0a;");
    kindRow->addWidget(lbSignature_);
    kindRow->addSpacing(16);
    auto* ptoLabel = new QLabel(qtText("ПТО"), this);
    kindRow->addWidget(ptoLabel);
    edPto_ = new QLineEdit(this);
    edPto_->setObjectName("edPto");
    edPto_->setToolTip(qtText("F8 - выбор ПТО из списка"));
    // Room for nine digits in the current font plus 16 pixels for the frame and margins; the width
    // does not limit what can be typed.
    edPto_->setFixedWidth(edPto_->fontMetrics().horizontalAdvance("000000000") + 16);
    // Without this the field's key presses would never reach eventFilter, and F8 would do nothing.
    edPto_->installEventFilter(this);
    ptoLabel->setBuddy(edPto_);
    kindRow->addWidget(edPto_);
    btChoosePto_ = smallButton("...", "btChoosePto", this);
    btChoosePto_->setToolTip(qtText("Выбор ПТО"));
    kindRow->addWidget(btChoosePto_);
    kindRow->addSpacing(16);
    btSend_ = new QPushButton(qtText("Отправить в НАСТД"), this);
    btSend_->setObjectName("btSend");
    QFont sendFont = btSend_->font();
    sendFont.setBold(true);
    btSend_->setFont(sendFont);
    kindRow->addWidget(btSend_);
    btSendBatch_ = new QPushButton(qtText("Пакет…"), this);
    btSendBatch_->setObjectName("btSendBatch");
    btSendBatch_->setToolTip(
        qtText("Отправить несколько файлов или папку: один ввод пароля, одно подтверждение"));
    kindRow->addWidget(btSendBatch_);
    cbSendAgain_ = new QCheckBox(qtText("повторно"), this);
    cbSendAgain_->setObjectName("cbSendAgain");
    cbSendAgain_->setToolTip(qtText("Отправлять в пакете и документы, которые уже есть в журнале"));
    kindRow->addWidget(cbSendAgain_);
    column->addLayout(kindRow);

    declarationPanel_ = new QWidget(this);
    declarationPanel_->setObjectName("pnDTS");
    // Five columns, 0 to 4: label, field, picker, edit button, journal button. Column 1 alone
    // stretches, so both read-only fields widen with the window.
    auto* panel = new QGridLayout(declarationPanel_);
    panel->setContentsMargins(0, 0, 0, 0);
    auto* guidLabel = new QLabel(qtText("Идентификатор ДТ в НАСТД"), declarationPanel_);
    panel->addWidget(guidLabel, 0, 0);
    edDtGuid_ = new QLineEdit(declarationPanel_);
    edDtGuid_->setObjectName("edDtGuid");
    edDtGuid_->setReadOnly(true);
    // The sample is a 36-character GUID, so a whole identifier is visible. It is a minimum, not a
    // fixed width, which lets the column stretch.
    edDtGuid_->setMinimumWidth(
        edDtGuid_->fontMetrics().horizontalAdvance("6F1C2D3E-0A4B-4C5D-8E9F-000000000000") + 16);
    guidLabel->setBuddy(edDtGuid_);
    panel->addWidget(edDtGuid_, 0, 1);
    btChooseDt_ = smallButton("...", "btChooseDt", declarationPanel_);
    btChooseDt_->setToolTip(qtText("Выбор ДТ "));
    panel->addWidget(btChooseDt_, 0, 2);
    btEditDt_ = new QPushButton(qtText("Редактирование"), declarationPanel_);
    btEditDt_->setObjectName("btEditDt");
    btEditDt_->setCheckable(true);
    panel->addWidget(btEditDt_, 0, 3);
    btDtFromJournal_ = new QPushButton(qtText("Выбор ДТ для ДТС"), declarationPanel_);
    btDtFromJournal_->setObjectName("btDtFromJournal");
    panel->addWidget(btDtFromJournal_, 0, 4);
    auto* fileGuidLabel = new QLabel(qtText("Декларация на товары (ДТ), к которой привязана ДТС:"),
                                     declarationPanel_);
    panel->addWidget(fileGuidLabel, 1, 0, 1, 1);
    edDtFile_ = new QLineEdit(declarationPanel_);
    edDtFile_->setObjectName("edDtFile");
    edDtFile_->setReadOnly(true);
    panel->addWidget(edDtFile_, 1, 1);
    auto* hint = new QLabel(qtText(journal::kManualDeclarationHint), declarationPanel_);
    hint->setObjectName("lbManualDtHint");
    hint->setWordWrap(true);
    hint->setStyleSheet("color: #a00000;");
    // The hint sits in row 2 and spans one row and all five columns, so its wrapped text uses the
    // full panel width.
    panel->addWidget(hint, 2, 0, 1, 5);
    panel->setColumnStretch(1, 1);
    // Hidden explicitly, since a child widget would otherwise appear together with its parent. The
    // controller later sets its visibility from the send box state.
    declarationPanel_->hide();
    column->addWidget(declarationPanel_);

    lbUrlPreview_ = new QLabel(this);
    lbUrlPreview_->setObjectName("lbUrlPreview");
    // The label stays hidden but still receives its text each time the controller redraws the box.
    lbUrlPreview_->hide();
    column->addWidget(lbUrlPreview_);
}

// Returning true consumes F8, so the line edit never sees it. Any other event goes to the base
// class; swallowing it here would stop normal typing in the field.
bool SendBoxPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edPto_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_F8) {
        emit customsPostPickerRequested();
        return true;
    }
    return QGroupBox::eventFilter(watched, event);
}

}  // namespace kordon::ui

/*
 * Asks for a password in a modal window that keeps itself in front, and hands the text back while
 * wiping the intermediate copies. ask() empties the field, runs the dialog and takes the text out
 * whether the user accepted or cancelled. Showing the window starts a one-second timer that raises
 * it again, and hiding it stops the timer, so the timer runs only while the question is open.
 */
#include "ui/signing/ProviderPasswordDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include "base/Secret.h"

namespace kordon::ui {

ProviderPasswordDialog::ProviderPasswordDialog(const QString& caption, const QString& prompt,
                                               QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::WindowStaysOnTopHint) {
    setObjectName("fmProviderPassword");
    setWindowTitle(caption);
    setWindowModality(Qt::ApplicationModal);

    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    icon->setAlignment(Qt::AlignTop);

    lbPrompt_ = new QLabel(prompt, this);
    lbPrompt_->setObjectName("lbPrompt");
    // One line for the usual container names; a long prompt wraps.
    lbPrompt_->setWordWrap(lbPrompt_->fontMetrics().horizontalAdvance(prompt) > 460);
    edPassword_ = new QLineEdit(this);
    edPassword_->setObjectName("edPassword");
    edPassword_->setEchoMode(QLineEdit::Password);
    edPassword_->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData |
                                     Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    edPassword_->setMinimumWidth(280);
    lbPrompt_->setBuddy(edPassword_);

    btOk_ = new QPushButton("OK", this);
    btOk_->setObjectName("btOk");
    btOk_->setDefault(true);
    // OK follows the field through textChanged below, so an empty password cannot be accepted.
    // Enter presses the default button and does nothing while that is disabled.
    btOk_->setEnabled(false);
    btCancel_ = new QPushButton(QString::fromUtf8("Отмена"), this);
    btCancel_->setObjectName("btCancel");
    // Without this, Cancel would become the default button when it has the focus, and Enter would
    // cancel.
    btCancel_->setAutoDefault(false);

    auto* fields = new QVBoxLayout;
    fields->addWidget(lbPrompt_);
    fields->addWidget(edPassword_);
    auto* body = new QHBoxLayout;
    body->addWidget(icon);
    body->addSpacing(8);
    body->addLayout(fields, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btOk_);
    buttons->addWidget(btCancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body);
    layout->addSpacing(6);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    frontTimer_ = new QTimer(this);
    frontTimer_->setInterval(1000);

    connect(edPassword_, &QLineEdit::textChanged, this,
            [this](const QString& text) { btOk_->setEnabled(!text.isEmpty()); });
    connect(btOk_, &QPushButton::clicked, this, &QDialog::accept);
    connect(btCancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(frontTimer_, &QTimer::timeout, this, &ProviderPasswordDialog::bringToFront);
}

// The dialog can be asked repeatedly: clearing first drops earlier text and disables OK again.
std::optional<std::string> ProviderPasswordDialog::ask() {
    edPassword_->clear();
    std::optional<std::string> password;
    const bool accepted = exec() == QDialog::Accepted;
    // The field's text and its UTF-8 form are the typed password's other
    // copies: the field lets go of its text first, so that the copy taken
    // here is the only one left, and both are wiped before they are freed.
    QString typed = edPassword_->text();
    // QString shares its buffer between copies. If the field still held the text, the non-const
    // data() below would detach and only the fresh copy would be wiped.
    edPassword_->clear();
    if (accepted) {
        QByteArray utf8 = typed.toUtf8();
        password.emplace(utf8.constData(), static_cast<std::size_t>(utf8.size()));
        // The size is in bytes, not characters: four Cyrillic letters make 8 bytes of UTF-8.
        wipeSecret(utf8.data(), static_cast<std::size_t>(utf8.size()));
    }
    // This also runs after a cancel, when something may have been typed. QChar takes two bytes, so
    // 8 characters wipe 16.
    if (!typed.isEmpty())
        wipeSecret(typed.data(), static_cast<std::size_t>(typed.size()) * sizeof(QChar));
    return password;
}

// raise() changes the stacking order, activateWindow() asks for the keyboard; one does not bring
// the other.
void ProviderPasswordDialog::bringToFront() {
    raise();
    activateWindow();
}

void ProviderPasswordDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    bringToFront();
    edPassword_->setFocus(Qt::ActiveWindowFocusReason);
    frontTimer_->start();
}

// A timer left running would keep trying to activate a hidden window.
void ProviderPasswordDialog::hideEvent(QHideEvent* event) {
    frontTimer_->stop();
    QDialog::hideEvent(event);
}

}  // namespace kordon::ui

/*
 * Reads the proxy fields from the settings file when the dialog is built and hands them to
 * settings::storeProxyForm when a button is clicked. Both buttons take the same path through store
 * and differ only in the action they pass. Neither closes the dialog, so the user sees the outcome
 * in the fields.
 */
#include "ui/settings/ProxyDialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/app/QtText.h"

namespace kordon::ui {
namespace {}  // namespace

ProxyDialog::ProxyDialog(std::filesystem::path settingsFile, settings::TProxySettings& proxy,
                         Prompts& prompts, QWidget* parent)
    : QDialog(parent), settingsFile_(std::move(settingsFile)), proxy_(proxy), prompts_(prompts) {
    setObjectName("f_proxy_settings");
    setWindowTitle(QString::fromUtf8(kCaption));
    // The settings window creates this dialog as a local variable, so Qt must not delete it on
    // closing.
    setAttribute(Qt::WA_DeleteOnClose, false);

    auto* title = new QLabel(QString::fromUtf8("Настройка прокси-сервера"), this);
    QFont titleFont = title->font();
    titleFont.setBold(true);
    title->setFont(titleFont);

    edServer_ = new QLineEdit(this);
    edServer_->setObjectName("edServer");
    edPort_ = new QLineEdit(this);
    edPort_->setObjectName("edPort");
    // Five characters are enough for the highest port number, 65535.
    edPort_->setMaxLength(5);
    edUser_ = new QLineEdit(this);
    edUser_->setObjectName("edUser");
    edPassword_ = new QLineEdit(this);
    edPassword_->setObjectName("edPassword");
    edPassword_->setEchoMode(QLineEdit::Password);  // a secret is never shown in the clear

    auto* fields = new QFormLayout;
    fields->addRow(QString::fromUtf8("Сервер"), edServer_);
    fields->addRow(QString::fromUtf8("Порт"), edPort_);
    fields->addRow(QString::fromUtf8("Пользователь"), edUser_);
    fields->addRow(QString::fromUtf8("Пароль"), edPassword_);

    btSave_ = new QPushButton(QString::fromUtf8("Сохранить"), this);
    btSave_->setObjectName("btSave");
    btSave_->setDefault(true);
    btClear_ = new QPushButton(QString::fromUtf8("Очистить"), this);
    btClear_->setObjectName("btClear");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btSave_);
    buttons->addWidget(btClear_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    setMinimumWidth(380);

    // The fields come from the file, not from proxy_, which is used only when storing.
    settings::ProxyFormFields stored = settings::readProxyForm(settingsFile_);
    edServer_->setText(qtText(stored.server));
    edPort_->setText(qtText(stored.port));
    edUser_->setText(qtText(stored.username));
    edPassword_->setText(qtText(stored.password));

    connect(btSave_, &QPushButton::clicked, this,
            [this] { store(settings::ProxyFormAction::Save); });
    connect(btClear_, &QPushButton::clicked, this,
            [this] { store(settings::ProxyFormAction::Clear); });
}

// Gathers the four fields into one structure, passes it on with the action, then shows that same
// structure again. A value storeProxyForm changes in it therefore appears in the dialog at once,
// and the fields do not keep text that differs from the structure.
void ProxyDialog::store(settings::ProxyFormAction action) {
    settings::ProxyFormFields fields{edServer_->text().toStdString(), edPort_->text().toStdString(),
                                     edUser_->text().toStdString(),
                                     edPassword_->text().toStdString()};
    settings::storeProxyForm(settingsFile_, action, fields, proxy_, prompts_);
    edServer_->setText(qtText(fields.server));
    edPort_->setText(qtText(fields.port));
    edUser_->setText(qtText(fields.username));
    edPassword_->setText(qtText(fields.password));
}

}  // namespace kordon::ui

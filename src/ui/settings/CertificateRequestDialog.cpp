/*
 * Collects a declarant's details and writes a certificate request for a chosen key to a file.
 * fillKeys offers the provider's key names, and save does the rest in a fixed order: key, details,
 * target file, then the writing, for which the password is asked through a callback. Each step
 * that fails or is cancelled returns with the dialog still open and the entries kept, so the user
 * can correct them and try again. Only a written request accepts the dialog.
 */
#include "ui/settings/CertificateRequestDialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <filesystem>

#include "ui/app/QtText.h"

namespace kordon::ui {
namespace {

constexpr const char* kCaption = "Запрос на сертификат";
// DER first: what certification authorities take most often; PEM for one
// that asks for text.
constexpr const char* kRequestFilter =
    "Запрос на сертификат, DER (*.p10)|*.p10|Запрос на сертификат, PEM (*.pem)|*.pem";

}  // namespace

CertificateRequestDialog::CertificateRequestDialog(const crypto::SoftwareProvider& provider,
                                                   Prompts& prompts, QWidget* parent)
    : QDialog(parent), provider_(provider), prompts_(prompts) {
    setObjectName("CertificateRequestDialog");
    setWindowTitle(qtText(kCaption));
    setModal(true);
    // The object name is set along with the widget, so that each field can be found by name.
    auto field = [this](const char* name) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(name);
        return edit;
    };
    cbKey_ = new QComboBox(this);
    cbKey_->setObjectName("cbRequestKey");
    edName_ = field("edRequestName");
    edName_->setPlaceholderText(qtText("Фамилия Имя Отчество"));
    edUnp_ = field("edRequestUnp");
    // Limits the length only; a shorter entry is possible here and goes on to save.
    edUnp_->setMaxLength(9);
    edOrganisation_ = field("edRequestOrganisation");
    edEmail_ = field("edRequestEmail");
    btSave_ = new QPushButton(qtText("Сохранить запрос…"), this);
    btSave_->setObjectName("btSaveRequest");
    btSave_->setDefault(true);
    btCancel_ = new QPushButton(qtText("Отмена"), this);
    btCancel_->setObjectName("btCancel");

    auto* form = new QFormLayout;
    form->addRow(qtText("Ключ"), cbKey_);
    form->addRow(qtText("Владелец"), edName_);
    form->addRow(qtText("УНП"), edUnp_);
    form->addRow(qtText("Организация"), edOrganisation_);
    form->addRow(qtText("Электронная почта"), edEmail_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btSave_);
    buttons->addWidget(btCancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    // The height comes from the finished layout, so this has to follow the addLayout calls.
    resize(520, sizeHint().height());

    connect(btSave_, &QPushButton::clicked, this, &CertificateRequestDialog::save);
    connect(btCancel_, &QPushButton::clicked, this, &QDialog::reject);
    fillKeys();
}

// Clearing first keeps a repeated call from listing keys twice. The first name added to the empty
// box becomes current, so a key is preselected whenever the provider has one.
void CertificateRequestDialog::fillKeys() {
    cbKey_->clear();
    for (const std::string& name : certificates::providerKeyNames(provider_))
        cbKey_->addItem(qtText(name));
}

void CertificateRequestDialog::save() {
    const std::string key = utf8Text(cbKey_->currentText());
    // The box cannot be typed into, so the text is empty when there is no key to list.
    if (key.empty()) {
        prompts_.inform(
            "В хранилище нет ключей. Создайте ключ (kordon-tool key new) или импортируйте "
            "контейнер ключа.",
            kCaption, PromptIcon::Warning);
        return;
    }
    // simplified also collapses inner runs of spaces, so "  A   B " becomes "A B", while trimmed
    // cuts the ends only. The target and the format stay provisional until a file is chosen.
    certificates::RequestFile request{
        .containerName = key,
        .declarant = {.fullName = utf8Text(edName_->text().simplified()),
                      .taxNumber = utf8Text(edUnp_->text().trimmed()),
                      .organisation = utf8Text(edOrganisation_->text().trimmed()),
                      .email = utf8Text(edEmail_->text().trimmed())},
        .target = {},
        .pem = false,
    };
    // Called only for the exception it throws on details it rejects; the subject itself is
    // dropped. Doing it here reports a bad entry before the user is asked for a file and a
    // password.
    try {
        (void)crypto::declarantSubject(request.declarant);
    } catch (const crypto::CertificateRequestError& error) {
        prompts_.inform(error.what(), kCaption, PromptIcon::Warning);
        return;
    }
    FileChoice choice;
    choice.caption = kCaption;
    choice.filter = kRequestFilter;
    // A key named "work" is offered as "work.p10".
    choice.initialName = key + ".p10";
    choice.defaultSuffix = "p10";
    choice.selectedFilter = 0;
    const std::optional<std::string> chosen = prompts_.chooseSaveFile(choice);
    if (!chosen)
        return;
    // The suffix has to be settled first, because the format is read from the final name.
    request.target = withDefaultSuffix(*chosen, choice.defaultSuffix);
    // The extension decides, not the filter picked in the file dialog: "work.pem" is written as
    // PEM, "work.p10" and other extensions as DER.
    request.pem = request.target.extension() == ".pem";
    try {
        // The password is requested through the callback, so it is never stored in the dialog. The
        // lambda borrows key, a local of this method, and must not outlive the call.
        const std::optional<crypto::BignPublicKey> written =
            certificates::writeRequestFile(provider_, request, [this, &key] {
                return prompts_.askSecret("Kordon", "Пароль контейнера ключа «" + key + "»:");
            });
        // No public key means that no request was written, without an error to report, so the
        // method ends without a message.
        if (!written)
            return;
    } catch (const certificates::CertificateRequestFileError& error) {
        prompts_.inform(error.what(), "Ошибка", PromptIcon::Error);
        return;
    }
    prompts_.inform("Запрос на сертификат записан в файл " + request.target.string() +
                        ".\nПередайте его в удостоверяющий центр; выданный сертификат "
                        "импортируйте кнопкой «Импорт ключа и сертификата…».",
                    kCaption, PromptIcon::Information);
    // Reached only after a successful write; this closes the dialog.
    accept();
}

}  // namespace kordon::ui

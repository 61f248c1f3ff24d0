/*
 * Asks for the files and the password needed to import a key with its certificate, and returns
 * them without opening the files itself. The browse buttons fill the fields through chooseInto,
 * and files turns the fields into the result structure. confirm checks that structure before it
 * accepts the dialog, and askFiles reads it once more after acceptance. The password is wiped
 * around each accepted showing, while the paths stay for the next one.
 */
#include "ui/settings/KeyImportDialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/app/QtText.h"

namespace kordon::ui {
namespace {

constexpr const char* kContainerFilter =
    "Контейнер ключа (*.der *.key *.p8 *.bin)|*.der;*.key;*.p8;*.bin|Все файлы (*.*)|*.*";
constexpr const char* kCertificateFilter =
    "Сертификаты (*.cer *.crt *.pem *.p7b)|*.cer;*.crt;*.pem;*.p7b|Все файлы (*.*)|*.*";
// The chain field holds several files, one after another.
constexpr char kChainSeparator = ';';

}  // namespace

KeyImportDialog::KeyImportDialog(Prompts& prompts, QWidget* parent)
    : QDialog(parent), prompts_(prompts) {
    setObjectName("KeyImportDialog");
    setWindowTitle(qtText("Импорт ключа и сертификата"));
    setModal(true);
    auto field = [this](const char* name) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(name);
        return edit;
    };
    // Creates only the button; what it opens is connected at the end of the constructor, once the
    // fields exist.
    auto browse = [this](const char* name) {
        auto* button = new QToolButton(this);
        button->setObjectName(name);
        button->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
        button->setToolTip(qtText("Выбор файла"));
        return button;
    };
    edContainer_ = field("edContainer");
    btContainer_ = browse("btContainer");
    edPassword_ = field("edContainerPassword");
    edPassword_->setEchoMode(QLineEdit::Password);
    edCertificate_ = field("edCertificateFile");
    btCertificate_ = browse("btCertificateFile");
    edChain_ = field("edChainFiles");
    btChain_ = browse("btChainFiles");
    btImport_ = new QPushButton(qtText("Импортировать"), this);
    btImport_->setObjectName("btImport");
    btImport_->setDefault(true);
    btCancel_ = new QPushButton(qtText("Отмена"), this);
    btCancel_->setObjectName("btCancel");

    auto* grid = new QGridLayout;
    // Each row pairs a caption with its field and browse button. The password is typed, not
    // browsed for, so its button is null and the third column stays empty there.
    const std::pair<const char*, std::pair<QLineEdit*, QToolButton*>> rows[] = {
        {"Контейнер ключа", {edContainer_, btContainer_}},
        {"Пароль контейнера", {edPassword_, nullptr}},
        {"Сертификат", {edCertificate_, btCertificate_}},
        {"Сертификаты удостоверяющего центра", {edChain_, btChain_}},
    };
    int row = 0;
    for (const auto& [label, widgets] : rows) {
        grid->addWidget(new QLabel(qtText(label), this), row, 0);
        grid->addWidget(widgets.first, row, 1);
        if (widgets.second != nullptr)
            grid->addWidget(widgets.second, row, 2);
        ++row;
    }
    // Extra width goes to the fields, which hold long paths.
    grid->setColumnStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btImport_);
    buttons->addWidget(btCancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    resize(560, sizeHint().height());

    connect(btContainer_, &QToolButton::clicked, this,
            [this] { chooseInto(edContainer_, kContainerFilter, false); });
    connect(btCertificate_, &QToolButton::clicked, this,
            [this] { chooseInto(edCertificate_, kCertificateFilter, false); });
    // Only the chain field appends, since it may hold several certificates; the other two replace
    // their text.
    connect(btChain_, &QToolButton::clicked, this,
            [this] { chooseInto(edChain_, kCertificateFilter, true); });
    connect(btImport_, &QPushButton::clicked, this, &KeyImportDialog::confirm);
    connect(btCancel_, &QPushButton::clicked, this, &QDialog::reject);
}

// The dialog object can be shown again, so the password of an earlier showing is cleared before
// this one.
std::optional<certificates::KeyAndCertificateFiles> KeyImportDialog::askFiles() {
    edPassword_->clear();
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    // The fields must be read before the second clear, which would otherwise leave the result
    // without its password.
    certificates::KeyAndCertificateFiles chosen = files();
    edPassword_->clear();
    return chosen;
}

certificates::KeyAndCertificateFiles KeyImportDialog::files() const {
    certificates::KeyAndCertificateFiles files;
    files.container = utf8Text(edContainer_->text().trimmed());
    // Not trimmed, unlike the paths, because spaces may belong to a password.
    files.password = utf8Text(edPassword_->text());
    files.certificate = utf8Text(edCertificate_->text().trimmed());
    // Blank parts are dropped, so "a.cer; b.cer;;" yields two files and an empty field yields an
    // empty chain.
    for (const QString& part : edChain_->text().split(QChar(kChainSeparator))) {
        if (!part.trimmed().isEmpty())
            files.chain.emplace_back(utf8Text(part.trimmed()));
    }
    return files;
}

// Puts a chosen file into the field; a cancelled choice leaves the text as it was.
void KeyImportDialog::chooseInto(QLineEdit* field, const char* filter, bool append) {
    FileChoice choice;
    choice.caption = "Выбор файла";
    choice.filter = filter;
    if (auto chosen = prompts_.chooseOpenFile(choice)) {
        // With "a.cer" in the field, choosing "b.cer" gives "a.cer;b.cer". A blank field is simply
        // set, so the text does not begin with a separator.
        if (append && !field->text().trimmed().isEmpty())
            field->setText(field->text() + QChar(kChainSeparator) + qtText(*chosen));
        else
            field->setText(qtText(*chosen));
    }
}

// Requires a container, a certificate and a password; the chain may stay empty. It tests only that
// the entries are filled in, not that the files exist. Each warning returns without closing, so
// the entries survive for correction.
void KeyImportDialog::confirm() {
    const certificates::KeyAndCertificateFiles chosen = files();
    if (chosen.container.empty() || chosen.certificate.empty()) {
        prompts_.inform("Укажите файл контейнера ключа и файл сертификата.", "Внимание",
                        PromptIcon::Warning);
        return;
    }
    // Since the password is not trimmed, one made of spaces alone passes this test.
    if (chosen.password.empty()) {
        prompts_.inform("Введите пароль контейнера ключа.", "Внимание", PromptIcon::Warning);
        return;
    }
    accept();
}

}  // namespace kordon::ui

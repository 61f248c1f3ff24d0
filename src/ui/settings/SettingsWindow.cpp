/*
 * Edits the program's settings in a modal window. Values go in a circle: loadSettings reads the
 * file into the form, showForm copies the form into the widgets, takeFields copies the widgets
 * back, and saveSettingsForm stores the result. The form and the settings belong to the caller, so
 * edits stay in the widgets until they are saved. Choosing, loading and importing certificates and
 * ending the program go through hooks, and a button whose hook is not set does nothing or takes a
 * default. Closing the window normally reads the file again.
 */
#include "ui/settings/SettingsWindow.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "base/IniFile.h"
#include "ui/app/QtText.h"
#include "ui/main/core/UserInformation.h"
#include "ui/settings/CertificateRequestDialog.h"
#include "ui/settings/KeyImportDialog.h"
#include "ui/settings/ProxyDialog.h"

namespace kordon::ui {
namespace {

// The pages of the portal group, in the order of the portal-address keys.
constexpr std::array<const char*, settings::kPortalAddressCount> kPortalPages = {
    "3.00.02 СД Импорт", "3.00.02.1 СД Экспорт", "3.00.03 ДТТ",  "3.00.08 РС",
    "3.00.10 ДОК",       "3.00.07 СО",           "3.00.12 DT",   "3.00.12.1  ЭЭДТ",
    "3.00.13 КДТ",       "3.00.14 ДТС1",         "3.00.15 ДТС2", "3.00.16 ЗВТ",
};

// Must match the order of the addTab calls in buildSigningArea: the key page is added first and is
// 0, the card page second and is 1.
constexpr int kIdCardPage = 1;

QToolButton* toolButton(QWidget* parent, const char* name, QStyle::StandardPixmap icon,
                        const char* hint) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(parent->style()->standardIcon(icon));
    button->setToolTip(qtText(hint));
    button->setAutoRaise(false);
    return button;
}

QLineEdit* lineEdit(QWidget* parent, const char* name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    return edit;
}

// A field with its button on the right.
QHBoxLayout* withButton(QWidget* field, QWidget* button) {
    // The stretch of 1 gives the field all the spare width, and the button keeps its own size.
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    row->addWidget(field, 1);
    row->addWidget(button);
    return row;
}

// An address field that the user unlocks with its edit button.
void lockAddress(QLineEdit* field, bool locked) {
    // Both properties change together because the edit buttons read isReadOnly to learn the
    // present state and then ask for the opposite one.
    field->setReadOnly(locked);
    field->setEnabled(!locked);
}

}  // namespace

// The order of the steps matters. The four build methods create the groups that the main layout
// then takes; the hidden fields must exist before the signals are connected; and reloadSettings
// comes last because showForm writes to every field.
SettingsWindow::SettingsWindow(const InstallDir& installDir, settings::SettingsForm& form,
                               settings::TSettings& settings,
                               settings::SettingsEnvironment environment, Prompts& prompts,
                               transport::HttpTransport& transport, SettingsDialogHooks hooks,
                               QWidget* parent)
    : QDialog(parent),
      installDir_(installDir),
      form_(form),
      settings_(settings),
      environment_(std::move(environment)),
      prompts_(prompts),
      transport_(transport),
      hooks_(std::move(hooks)) {
    setObjectName("fm_registration");
    setModal(true);

    buildSigningArea();
    buildGatewayGroup();
    buildPortalGroup();
    buildFolderGroup();

    btProxy_ = new QPushButton(qtText("Прокси для доступа в Интернет"), this);
    btProxy_->setObjectName("btProxy");
    btSave_ = new QPushButton(qtText("Сохранить"), this);
    btSave_->setObjectName("btSave");
    btSave_->setToolTip(qtText("Сохранить настройки "));
    // Qt makes push buttons in a dialog auto-default, so Enter in a field could press one of them.
    // Switching this off for the buttons of the bottom row keeps Enter from saving, resetting or
    // ending the program.
    btSave_->setAutoDefault(false);
    btReset_ = new QPushButton(qtText("Сбросить"), this);
    btReset_->setObjectName("btReset");
    btReset_->setToolTip(qtText("Сбросить настройки соединения. Переключится на локальную базу"));
    btReset_->setAutoDefault(false);
    btFinish_ = new QPushButton(qtText("Завершить"), this);
    btFinish_->setObjectName("btFinish");
    btFinish_->setToolTip(qtText("Завершить работу программы"));
    btFinish_->setAutoDefault(false);
    btProxy_->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btProxy_);
    buttons->addStretch();
    buttons->addWidget(btSave_);
    buttons->addWidget(btReset_);
    buttons->addWidget(btFinish_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(rgSign_);
    layout->addWidget(pcSign_);
    layout->addWidget(gbGateway_);
    layout->addWidget(gbPortal_);
    layout->addWidget(gbFolders_);
    layout->addStretch();
    layout->addLayout(buttons);

    // The kept certificate keys are never shown; they only travel with the form.
    edPassword_ = lineEdit(this, "edPassw");
    edSki_ = lineEdit(this, "edSKI");
    edContainerName_ = lineEdit(this, "edContName");
    // These fields are in no layout. They let showForm, takeFields and findCertificate treat the
    // kept keys like any other field.
    for (QLineEdit* hidden : {edPassword_, edSki_, edContainerName_}) {
        hidden->hide();
        hidden->setEchoMode(QLineEdit::Password);
    }

    // The label describes one certificate, so a change to any of these values makes it out of date
    // and "***" replaces it. The signal also comes from setText when the text really differs, so
    // code that sets both a field and the label must set the label last.
    for (QLineEdit* certificateField : {edSerial_, edPassword_, edSki_, edContainerName_}) {
        connect(certificateField, &QLineEdit::textChanged, this,
                [this] { lbCertificate_->setText("***"); });
    }
    connect(btSave_, &QPushButton::clicked, this, &SettingsWindow::save);
    connect(btReset_, &QPushButton::clicked, this, &SettingsWindow::reloadSettings);
    connect(btFinish_, &QPushButton::clicked, this, &SettingsWindow::finish);
    connect(btProxy_, &QPushButton::clicked, this, &SettingsWindow::openProxySettings);

    // The name of the executable decides which of the two groups, gateway or portal, is visible;
    // the fields of the hidden one are still filled and saved.
    applyLayout(installDir_.isKordonExecutable());
    reloadSettings();
}

// Builds the mode buttons and the two pages that go with them. The tab shown follows the mode, but
// the mode does not follow the tab: a click on a tab leaves signingModeIndex_ as it was.
void SettingsWindow::buildSigningArea() {
    rgSign_ = new QGroupBox(qtText(" ЭЦП"), this);
    rgSign_->setObjectName("rgSign");
    modeGroup_ = new QButtonGroup(this);
    auto* modes = new QGridLayout(rgSign_);
    const char* captions[] = {"Norim", "STBCrypt", "ID-карта "};
    const char* names[] = {"rbNorim", "rbSTBCrypt", "rbIdCard"};
    // The position is at once the button's id, its place in modeButtons_ and the number of the
    // signing mode. A click on "STBCrypt" gives 1, which takeFields casts to SigningMode, so the
    // captions must keep the order of that enumeration.
    for (int i = 0; i < 3; ++i) {
        auto* button = new QRadioButton(qtText(captions[i]), rgSign_);
        button->setObjectName(names[i]);
        modeGroup_->addButton(button, i);
        modes->addWidget(button, 0, i);
        modeButtons_[size_t(i)] = button;
    }
    // Four columns, the last one for the mode without a button.
    for (int column = 0; column < 4; ++column)
        modes->setColumnStretch(column, 1);
    // idClicked comes from clicks and not from setChecked, which is why selectSigningMode sets the
    // index and the page itself.
    connect(modeGroup_, &QButtonGroup::idClicked, this, [this](int index) {
        signingModeIndex_ = index;
        showSigningPage();
    });

    pcSign_ = new QTabWidget(this);
    pcSign_->setObjectName("pcSign");

    // "Ключ ЭЦП"
    tsKey_ = new QWidget(pcSign_);
    tsKey_->setObjectName("tsKey");
    auto* serialGroup = new QGroupBox(qtText("Серийный номер сертификата "), tsKey_);
    edSerial_ = lineEdit(serialGroup, "edSerial");
    btFindCertificate_ = toolButton(serialGroup, "btFindCertificate",
                                    QStyle::SP_FileDialogContentsView, "Выбор сертификата");
    edIssuer_ = lineEdit(serialGroup, "edIssuer");
    // The issuer is not typed in: it comes from the form, from the certificate chooser or from
    // loading the certificate.
    edIssuer_->setEnabled(false);
    lbCertificate_ = new QLabel("*", serialGroup);
    lbCertificate_->setObjectName("lbCertificate");
    lbCertificate_->setWordWrap(true);
    auto* serialGrid = new QGridLayout(serialGroup);
    serialGrid->addWidget(new QLabel(qtText("Серийный номер сертификата"), serialGroup), 0, 0);
    serialGrid->addLayout(withButton(edSerial_, btFindCertificate_), 0, 1);
    serialGrid->addWidget(new QLabel(qtText("Поставщик"), serialGroup), 1, 0);
    serialGrid->addWidget(edIssuer_, 1, 1);
    serialGrid->addWidget(lbCertificate_, 2, 0, 1, 2);
    serialGrid->setColumnStretch(1, 1);
    btImportKey_ = new QPushButton(qtText("Импорт ключа и сертификата…"), tsKey_);
    btImportKey_->setObjectName("btImportKey");
    btRequestCertificate_ = new QPushButton(qtText("Запрос на сертификат…"), tsKey_);
    btRequestCertificate_->setObjectName("btRequestCertificate");
    auto* keyPage = new QVBoxLayout(tsKey_);
    keyPage->addWidget(serialGroup);
    auto* importRow = new QHBoxLayout;
    importRow->addWidget(btRequestCertificate_);
    importRow->addWidget(btImportKey_);
    importRow->addStretch();
    keyPage->addLayout(importRow);
    keyPage->addStretch();
    connect(btImportKey_, &QPushButton::clicked, this, &SettingsWindow::importKeyAndCertificates);
    connect(btRequestCertificate_, &QPushButton::clicked, this,
            &SettingsWindow::requestCertificate);
    pcSign_->addTab(tsKey_, qtText("Ключ ЭЦП"));
    connect(btFindCertificate_, &QToolButton::clicked, this, &SettingsWindow::findCertificate);

    // "ID_ карта"
    tsIdCard_ = new QWidget(pcSign_);
    tsIdCard_->setObjectName("tsIdCard");
    auto* cardGroup = new QGroupBox(qtText("ID-карта"), tsIdCard_);
    edAttributeFile_ = lineEdit(cardGroup, "edAttributeFile");
    btAttributeFile_ =
        toolButton(cardGroup, "btAttributeFile", QStyle::SP_DialogOpenButton, "Выбор файла");
    lbAttributeCertificate_ = new QLabel("*", cardGroup);
    lbAttributeCertificate_->setObjectName("lbAttributeCertificate");
    lbAttributeCertificate_->setWordWrap(true);
    auto* cardLayout = new QVBoxLayout(cardGroup);
    cardLayout->addWidget(
        new QLabel(qtText("Атрибутный сертификат ID-карты (файл  * .acr)"), cardGroup));
    cardLayout->addLayout(withButton(edAttributeFile_, btAttributeFile_));
    cardLayout->addWidget(lbAttributeCertificate_);

    auto* localService = new QWidget(tsIdCard_);
    edLocalServiceUrl_ = lineEdit(localService, "edLocalServiceUrl");
    btEditLocalServiceUrl_ = toolButton(localService, "btEditLocalServiceUrl",
                                        QStyle::SP_FileDialogDetailedView, "Редактирование");
    auto* localLayout = new QHBoxLayout(localService);
    localLayout->setContentsMargins(0, 0, 0, 0);
    localLayout->addWidget(new QLabel(qtText("Абсолютная  часть URL КП"), localService));
    localLayout->addLayout(withButton(edLocalServiceUrl_, btEditLocalServiceUrl_), 1);

    pnIdCardSerial_ = new QWidget(tsIdCard_);
    edIdCardSerial_ = lineEdit(pnIdCardSerial_, "edIdCardSerial");
    auto* idSerialLayout = new QHBoxLayout(pnIdCardSerial_);
    idSerialLayout->setContentsMargins(0, 0, 0, 0);
    idSerialLayout->addWidget(
        new QLabel(qtText("Серийный номер сертификата ID-карты"), pnIdCardSerial_));
    idSerialLayout->addWidget(edIdCardSerial_, 1);
    // Hidden here, yet its field is still filled by showForm and read by takeFields, so the stored
    // serial number survives a save.
    pnIdCardSerial_->hide();

    auto* cardPage = new QVBoxLayout(tsIdCard_);
    cardPage->addWidget(cardGroup);
    cardPage->addStretch();
    cardPage->addWidget(pnIdCardSerial_);
    cardPage->addWidget(localService);
    pcSign_->addTab(tsIdCard_, qtText("ID_ карта"));

    // The address starts locked. Each click on its edit button turns the lock round, and locking
    // again keeps the text that was typed.
    lockAddress(edLocalServiceUrl_, true);
    connect(btEditLocalServiceUrl_, &QToolButton::clicked, this,
            [this] { lockAddress(edLocalServiceUrl_, !edLocalServiceUrl_->isReadOnly()); });
    // editingFinished comes when the user presses Enter or leaves the field, not on each
    // keystroke, so the file is not examined while its name is half typed.
    connect(edAttributeFile_, &QLineEdit::editingFinished, this,
            &SettingsWindow::leaveAttributeFile);
    connect(btAttributeFile_, &QToolButton::clicked, this, &SettingsWindow::chooseAttributeFile);
}

void SettingsWindow::buildGatewayGroup() {
    gbGateway_ = new QGroupBox(this);
    gbGateway_->setObjectName("gbGateway");
    edWebServiceUrl_ = lineEdit(gbGateway_, "edWebServiceUrl");
    btEditWebServiceUrl_ = toolButton(gbGateway_, "btEditWebServiceUrl",
                                      QStyle::SP_FileDialogDetailedView, "Редактирование");
    edToken_ = lineEdit(gbGateway_, "edToken");
    // The token is a secret: typed or pasted, never shown.
    edToken_->setEchoMode(QLineEdit::Password);
    edUserId_ = lineEdit(gbGateway_, "edUserId");
    const QString userIdHint = qtText("Идентификационный номер пользователя инициатора услуги");
    edUserId_->setToolTip(userIdHint);
    // Room for a whole identifier (a GUID of 36 characters) and the token.
    const int guidWidth =
        edUserId_->fontMetrics().horizontalAdvance("0f6c8a1e-5b7d-4c3a-9e2f-1a2b3c4d5e6f") + 24;
    edUserId_->setMinimumWidth(guidWidth);
    edToken_->setMinimumWidth(guidWidth);
    btUserInfo_ = new QPushButton(qtText(" ? "), gbGateway_);
    btUserInfo_->setObjectName("btUserInfo");
    btUserInfo_->setAutoDefault(false);
    btUserInfo_->setFixedWidth(btUserInfo_->fontMetrics().horizontalAdvance(" ? ") + 24);
    edLimit_ = lineEdit(gbGateway_, "edLimit");
    // The limit stays text all the way from the form to the field and back. Typing is held to at
    // most three digits: "7", "100" and an empty field are accepted, while a sign, a point or a
    // letter cannot be entered.
    edLimit_->setMaxLength(3);
    edLimit_->setValidator(
        new QRegularExpressionValidator(QRegularExpression("[0-9]{0,3}"), edLimit_));
    edLimit_->setFixedWidth(edLimit_->fontMetrics().horizontalAdvance("0000") + 16);
    cbDeleteSources_ =
        new QCheckBox(qtText("Удалять исходные файлы после отправки в НАСТД "), gbGateway_);
    cbDeleteSources_->setObjectName("cbDeleteSources");

    auto* grid = new QGridLayout(gbGateway_);
    grid->addWidget(
        new QLabel(qtText("Абсолютная часть указателя  ресурса (вэб-сервисов)"), gbGateway_), 0, 0,
        1, 2);
    grid->addLayout(withButton(edWebServiceUrl_, btEditWebServiceUrl_), 1, 0, 1, 2);
    grid->addWidget(new QLabel(qtText("Токен авторизации "), gbGateway_), 2, 0);
    grid->addWidget(edToken_, 2, 1);
    auto* userIdLabel = new QLabel(qtText("Идентификационный номер пользователя "), gbGateway_);
    userIdLabel->setToolTip(userIdHint);
    grid->addWidget(userIdLabel, 3, 0);
    grid->addLayout(withButton(edUserId_, btUserInfo_), 3, 1);
    grid->addWidget(
        new QLabel(qtText("Кол-во записей, возвращаемых Web запросом  [0...100]"), gbGateway_), 4,
        0);
    auto* limitRow = new QHBoxLayout;
    limitRow->addWidget(edLimit_);
    limitRow->addStretch();
    grid->addLayout(limitRow, 4, 1);
    grid->addWidget(cbDeleteSources_, 5, 0, 1, 2);
    grid->setColumnStretch(1, 1);

    lockAddress(edWebServiceUrl_, true);
    connect(btEditWebServiceUrl_, &QToolButton::clicked, this,
            [this] { lockAddress(edWebServiceUrl_, !edWebServiceUrl_->isReadOnly()); });
    connect(btUserInfo_, &QPushButton::clicked, this, &SettingsWindow::showUserInformation);
}

void SettingsWindow::buildPortalGroup() {
    gbPortal_ = new QGroupBox(this);
    gbPortal_->setObjectName("gbPortal");
    pcPortal_ = new QTabWidget(gbPortal_);
    pcPortal_->setObjectName("pcPortal");
    pcPortal_->setUsesScrollButtons(true);
    // One index ties together the key, the caption, the field and the form's address. A new
    // address needs an entry at the same place in both kPortalPages and kPortalAddressKeys, or a
    // page would show the address of another one.
    for (size_t i = 0; i < settings::kPortalAddressCount; ++i) {
        auto* field = new QPlainTextEdit(pcPortal_);
        field->setObjectName(QString("me") + qtText(settings::kPortalAddressKeys[i]));
        // Tab moves on to the next widget; otherwise it would put a tab character into the
        // address.
        field->setTabChangesFocus(true);
        portalFields_[i] = field;
        pcPortal_->addTab(field, qtText(kPortalPages[i]));
    }
    // Room for the tab bar and four lines of text, with 16 pixels for the frames. With a tab bar
    // of 30 and a line spacing of 15 this is 30 + 60 + 16 = 106. It must follow the loop, since it
    // uses the font of the first field.
    pcPortal_->setFixedHeight(pcPortal_->tabBar()->sizeHint().height() +
                              portalFields_[0]->fontMetrics().lineSpacing() * 4 + 16);
    auto* layout = new QVBoxLayout(gbPortal_);
    layout->addWidget(pcPortal_);
}

void SettingsWindow::buildFolderGroup() {
    gbFolders_ =
        new QGroupBox(qtText("Путь доступа к электронным копиям деклараций (*.xml)"), this);
    gbFolders_->setObjectName("gbFolders");
    edInFolder_ = lineEdit(gbFolders_, "edInFolder");
    btInFolder_ = toolButton(gbFolders_, "btInFolder", QStyle::SP_DirOpenIcon, "Выбор папки");
    pnOutFolder_ = new QWidget(gbFolders_);
    edOutFolder_ = lineEdit(pnOutFolder_, "edOutFolder");
    auto* outLayout = new QHBoxLayout(pnOutFolder_);
    outLayout->setContentsMargins(0, 0, 0, 0);
    outLayout->addWidget(new QLabel(qtText("к подписанным XML-документам"), pnOutFolder_));
    outLayout->addWidget(edOutFolder_, 1);
    // Out of sight but still in use: the output folder travels between the form and this field
    // like the visible ones.
    pnOutFolder_->hide();

    auto* grid = new QGridLayout(gbFolders_);
    grid->addWidget(new QLabel(qtText("к исходным XML-документам"), gbFolders_), 0, 0);
    grid->addLayout(withButton(edInFolder_, btInFolder_), 0, 1);
    grid->addWidget(pnOutFolder_, 1, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    connect(btInFolder_, &QToolButton::clicked, this, &SettingsWindow::chooseInFolder);
}

// Picks the caption and shows one of the two groups, never both. The visibility must be set before
// the size is worked out, because hidden groups take no room in the layout.
void SettingsWindow::applyLayout(bool productExecutable) {
    setWindowTitle(qtText(productExecutable ? kProductCaption : kSuiteCaption));
    gbGateway_->setVisible(productExecutable);
    gbPortal_->setVisible(!productExecutable);
    // As tall as the groups shown need, never narrower than they need.
    layout()->activate();
    // 640 is the least width: a hint of 580 by 700 gives 640 by 700, and one of 710 by 700 is used
    // as it is.
    resize(std::max(sizeHint().width(), 640), sizeHint().height());
}

// Drops whatever the widgets hold and shows the stored values. It serves the constructor, the
// reset button and done. When the file cannot be read the user is told so, and showForm still
// runs, so the widgets agree with what the form holds after the attempt.
void SettingsWindow::reloadSettings() {
    try {
        settings::loadSettings(installDir_.settingsFile(), environment_, form_, settings_);
    } catch (const IniError& error) {
        prompts_.inform(error.what(), "Ошибка", PromptIcon::Error, true);
    }
    showForm();
}

// The counterpart of takeFields. A setting added to one must be added to the other: if it is only
// taken, a save overwrites the stored value with an empty field, and if it is only shown, edits to
// it are lost. Filling the certificate fields can turn the certificate label into "***"; showEvent
// replaces that once the certificate is loaded.
void SettingsWindow::showForm() {
    edSerial_->setText(qtText(form_.serialNumber));
    edIssuer_->setText(qtText(form_.issuer));
    edPassword_->setText(qtText(form_.password));
    edSki_->setText(qtText(form_.ski));
    edContainerName_->setText(qtText(form_.containerName));
    edInFolder_->setText(qtText(form_.inFolder));
    edOutFolder_->setText(qtText(form_.outFolder));
    for (size_t i = 0; i < settings::kPortalAddressCount; ++i)
        portalFields_[i]->setPlainText(qtText(form_.portalAddresses[i]));
    edUserId_->setText(qtText(form_.userId));
    edToken_->setText(qtText(form_.token));
    edWebServiceUrl_->setText(qtText(form_.webServiceUrl));
    edLimit_->setText(qtText(form_.limitText));
    cbDeleteSources_->setChecked(form_.deleteSourcesAfterSend);
    edIdCardSerial_->setText(qtText(form_.idCardSerial));
    edAttributeFile_->setText(qtText(form_.attributeCertificateFile));
    edLocalServiceUrl_->setText(qtText(form_.localServiceUrl));
    selectSigningMode(static_cast<int>(form_.signingMode));
    // Long values show from their beginning.
    for (QLineEdit* field : findChildren<QLineEdit*>())
        field->setCursorPosition(0);
}

// Writes to the form it is given and not directly to form_, so that findCertificate can collect
// the fields into a copy. Members without a widget keep the values they had in that form.
void SettingsWindow::takeFields(settings::SettingsForm& form) {
    form.serialNumber = utf8Text(edSerial_->text());
    form.issuer = utf8Text(edIssuer_->text());
    form.password = utf8Text(edPassword_->text());
    form.ski = utf8Text(edSki_->text());
    form.containerName = utf8Text(edContainerName_->text());
    form.inFolder = utf8Text(edInFolder_->text());
    form.outFolder = utf8Text(edOutFolder_->text());
    for (size_t i = 0; i < settings::kPortalAddressCount; ++i)
        form.portalAddresses[i] =
            settings::portalAddressFromField(utf8Text(portalFields_[i]->toPlainText()));
    form.userId = utf8Text(edUserId_->text());
    form.token = utf8Text(edToken_->text());
    form.webServiceUrl = utf8Text(edWebServiceUrl_->text());
    form.limitText = utf8Text(edLimit_->text());
    form.deleteSourcesAfterSend = cbDeleteSources_->isChecked();
    // Taken from the kept index and not from the button group, which has no checked button in the
    // "NTClient" mode and would report -1.
    form.signingMode = static_cast<settings::SigningMode>(signingModeIndex_);
    form.idCardSerial = utf8Text(edIdCardSerial_->text());
    form.attributeCertificateFile = utf8Text(edAttributeFile_->text());
    form.localServiceUrl = utf8Text(edLocalServiceUrl_->text());
}

// Sets the mode from code, as a click does from the user's side: it keeps the index, makes the
// buttons agree with it and turns to the right page. The index is kept even when no button stands
// for it, so a save does not change such a mode.
void SettingsWindow::selectSigningMode(int index) {
    signingModeIndex_ = index;
    if (index >= 0 && index < int(modeButtons_.size())) {
        modeButtons_[size_t(index)]->setChecked(true);
    } else {
        // "NTClient" has no button: none is checked.
        modeGroup_->setExclusive(false);
        // An exclusive group does not let its checked button be unchecked, so exclusiveness is
        // lifted around this loop.
        for (QRadioButton* button : modeButtons_)
            button->setChecked(false);
        // Without this, later clicks could leave several modes checked at once.
        modeGroup_->setExclusive(true);
    }
    showSigningPage();
}

// Only the ID card has a page of its own; every other mode, including the one without a button,
// uses the key page.
void SettingsWindow::showSigningPage() {
    pcSign_->setCurrentIndex(signingModeIndex_ == int(settings::SigningMode::IdCard) ? kIdCardPage
                                                                                     : 0);
}

// Brings the two certificate labels up to date when the window appears, which the constructor
// leaves undone. An empty or blank file name or serial number skips its part, so nothing is looked
// up for a certificate that was never set.
void SettingsWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    pcPortal_->setCurrentIndex(0);
    showSigningPage();
    if (!edAttributeFile_->text().trimmed().isEmpty())
        leaveAttributeFile();
    // The hook is given the form and not the fields, so it works on the values last loaded or
    // saved.
    if (!edSerial_->text().trimmed().isEmpty() && hooks_.save.loadSigningCertificate) {
        if (auto line = hooks_.save.loadSigningCertificate(form_)) {
            // Loading may set the issuer the certificate really has.
            edIssuer_->setText(qtText(form_.issuer));
            // The line comes after the fields are filled, so it replaces the "***" their change
            // signals left. Without a line the label stays as it is.
            lbCertificate_->setText(qtText(*line));
        }
    }
}

// The label is more than display: save passes its text on to saveSettingsForm, so it has to be
// refreshed whenever the file name changes.
void SettingsWindow::leaveAttributeFile() {
    lbAttributeCertificate_->setText(qtText(settings::enterAttributeCertificateFile(
        utf8Text(edAttributeFile_->text()), environment_, settings_, prompts_)));
}

// Opens the chooser at the file named now. "D:/cards/my.acr" gives the folder "D:/cards" and the
// name "my.acr"; an empty field gives neither. If no file is chosen, the field and its label stay
// unchanged.
void SettingsWindow::chooseAttributeFile() {
    const std::filesystem::path current{utf8Text(edAttributeFile_->text().trimmed())};
    FileChoice choice;
    choice.caption = "Выбор файла";
    choice.initialFolder = current.parent_path().string();
    choice.filter = std::string(settings::kAttributeCertificateFilter);
    choice.initialName = current.filename().string();
    if (auto chosen = prompts_.chooseOpenFile(choice)) {
        edAttributeFile_->setText(qtText(*chosen));
        // setText does not send editingFinished, so the check is called here directly.
        leaveAttributeFile();
    }
}

// Starts from the folder in the field; without a choice the field keeps its text.
void SettingsWindow::chooseInFolder() {
    if (auto folder =
            prompts_.chooseFolder("к исходным XML-документам", utf8Text(edInFolder_->text()))) {
        edInFolder_->setText(qtText(*folder));
    }
}

void SettingsWindow::findCertificate() {
    if (!hooks_.chooseCertificate)
        return;
    // The chooser works on what the fields show; nothing reaches the shared
    // form before "Сохранить".
    settings::SettingsForm chosen = form_;
    takeFields(chosen);
    // The present label goes in with the form, so a chooser that leaves both alone leaves the
    // window as it was.
    std::string label = utf8Text(lbCertificate_->text());
    hooks_.chooseCertificate(chosen, label);
    // Only the certificate's own five values are taken back; anything else changed in the copy is
    // dropped with it. The label is set after them because a new serial number or key value resets
    // it to "***".
    edSerial_->setText(qtText(chosen.serialNumber));
    edIssuer_->setText(qtText(chosen.issuer));
    edPassword_->setText(qtText(chosen.password));
    edSki_->setText(qtText(chosen.ski));
    edContainerName_->setText(qtText(chosen.containerName));
    lbCertificate_->setText(qtText(label));
}

// Created on first use and then kept for the life of the window, which deletes it as its Qt
// parent.
KeyImportDialog* SettingsWindow::keyImportDialog() {
    if (keyImportDialog_ == nullptr)
        keyImportDialog_ = new KeyImportDialog(prompts_, this);
    return keyImportDialog_;
}

// Asks for the files, imports them through the hook and reports what went where, then leads
// straight on to choosing the certificate. Without the hook, or when the user cancels, nothing
// happens.
void SettingsWindow::importKeyAndCertificates() {
    if (!hooks_.importKeyAndCertificates)
        return;
    const std::optional<certificates::KeyAndCertificateFiles> files = keyImportDialog()->askFiles();
    if (!files)
        return;
    // Only CertificateImportError is handled here; its text is shown and the chooser is not
    // opened. Any other exception leaves this method.
    try {
        const certificates::KeyAndCertificateImport imported =
            hooks_.importKeyAndCertificates(*files);
        std::string text = "Ключ импортирован в контейнер «" + imported.containerName + "».";
        // One line for each certificate. With the name "A", the serial "01" and the store "S" it
        // reads «A» (01), then S, and ends with "(уже был там)." if the certificate was in the
        // store before.
        for (const certificates::ImportedCertificate& certificate : imported.certificates) {
            text += "\nСертификат «" + certificate.commonName + "» (" + certificate.serialText +
                    ") — в хранилище " + certificate.storeName +
                    (certificate.alreadyThere ? " (уже был там)." : ".");
        }
        text += "\nВыберите сертификат для подписи.";
        prompts_.inform(text, "Kordon", PromptIcon::Information);
    } catch (const certificates::CertificateImportError& error) {
        prompts_.inform(error.what(), "Ошибка", PromptIcon::Error);
        return;
    }
    // Comes after the message, which asks the user to choose the signing certificate. An import
    // alone does not alter the certificate fields.
    findCertificate();
}

// The provider is a pointer and may be null, in which case the button does nothing. The result of
// the dialog is not used, so a request changes no field here.
void SettingsWindow::requestCertificate() {
    if (hooks_.requestProvider == nullptr)
        return;
    CertificateRequestDialog dialog(*hooks_.requestProvider, prompts_, this);
    dialog.exec();
}

// The one place where the fields are written into the shared form. This happens before the outcome
// of the save is known, so a save that keeps the window open still leaves the form with the user's
// values.
void SettingsWindow::save() {
    takeFields(form_);
    const settings::SettingsSaveResult result = settings::saveSettingsForm(
        installDir_.settingsFile(), form_, utf8Text(lbAttributeCertificate_->text()), hooks_.save,
        prompts_);
    if (result == settings::SettingsSaveResult::Close) {
        // accept leads to done, which reads the file just written back into the form and the
        // settings.
        accept();
        return;
    }
    // The window stays open, and the serial number is shown again as the form now has it. If it
    // differs from the typed one, the label turns to "***".
    edSerial_->setText(qtText(form_.serialNumber));
}

// Uses the address, the token and the user identifier as they stand in the fields, so they can be
// tried before saving. The prefix ui:: is needed because this method has the same name and would
// hide the free function.
void SettingsWindow::showUserInformation() {
    ui::showUserInformation(transport_, utf8Text(edWebServiceUrl_->text()),
                            utf8Text(edToken_->text()), utf8Text(edUserId_->text()), prompts_,
                            [](bool waiting) {
                                // Qt keeps override cursors on a stack, so each call with true
                                // needs a matching call with false, or the wait cursor stays.
                                if (waiting)
                                    QApplication::setOverrideCursor(Qt::WaitCursor);
                                else
                                    QApplication::restoreOverrideCursor();
                            });
}

// Ends the program from within the dialog. The flag is up only while reject runs, since done is
// called inside it and would otherwise reload the settings of a program that is about to stop.
void SettingsWindow::finish() {
    closing_ = true;
    reject();
    closing_ = false;
    // The dialog is already closed here. Without a hook the application's event loop is told to
    // end with code 0.
    if (hooks_.terminate) {
        hooks_.terminate();
    } else {
        QApplication::exit(0);
    }
}

// The proxy dialog works on the same settings file and on the live proxy settings, not on the
// form. What it stores is therefore independent of this window's save button.
void SettingsWindow::openProxySettings() {
    ProxyDialog proxy(installDir_.settingsFile(), settings_.proxy, prompts_, this);
    proxy.exec();
}

// Both accept and reject, and so Esc too, end here. The reload discards edits that were not saved
// and runs before the base class finishes the dialog, so the caller finds the form and the
// settings as the file has them. finish is the exception and skips the reload.
void SettingsWindow::done(int result) {
    if (!closing_)
        reloadSettings();
    QDialog::done(result);
}

}  // namespace kordon::ui

// The signing window's menus and body: the controls, where they sit and
// what each one triggers.
#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/Prompts.h"
#include "signature/SignedFiles.h"
#include "ui/app/QtText.h"
#include "ui/signing/ElidedLabel.h"
#include "ui/signing/SigningWindow.h"
#include "ui/signing/core/SigningWindowCore.h"

namespace kordon::ui {

namespace fs = std::filesystem;

// Creates the bar and its actions but does not place the bar: buildBody hands menuBar_ to the
// layout, so this has to run first or the window would get no menu. Commands are wired to
// triggered, which answers the user and not setChecked; switches are wired to toggled, which
// answers each change of state, including one made from code.
void SigningWindow::buildMenus() {
    menuBar_ = new QMenuBar(this);

    QMenu* signMenu = menuBar_->addMenu(qtText("Подпись"));
    modeGroup_ = new QActionGroup(this);
    modeGroup_->setExclusive(true);
    // Each table entry fills the slot of the same index in modeActions_, which has four, so the
    // table must not grow past four without the array growing too.
    for (std::size_t i = 0; i < kSigningModeItems.size(); ++i) {
        const SigningModeItem& item = kSigningModeItems[i];
        QAction* action = signMenu->addAction(qtText(item.caption));
        action->setObjectName(item.objectName);
        action->setCheckable(true);
        modeGroup_->addAction(action);
        const settings::SigningMode mode = item.mode;
        // setChecked does not emit triggered, so ticking a mode from code to match the form does
        // not run chooseMode again.
        connect(action, &QAction::triggered, this, [this, mode] { chooseMode(mode); });
        modeActions_[i] = action;
    }

    QMenu* tools = menuBar_->addMenu(qtText("Инструменты  "));
    miCertificates_ = tools->addAction(qtText("Сертификаты"));
    miCertificates_->setObjectName("miCertificates");
    connect(miCertificates_, &QAction::triggered, this, &SigningWindow::chooseCertificate);
    // The ID card's counterpart of "Сертификаты": the settings dialog holds
    // the attribute-certificate file.
    miAttributeCertificate_ = tools->addAction(qtText("Атрибутный сертификат"));
    miAttributeCertificate_->setObjectName("miAttributeCertificate");
    // The preparation runs after the callback returns, so that the certificate line and the mode
    // line are worked out from what the dialog left behind. It also runs when no callback was
    // given.
    connect(miAttributeCertificate_, &QAction::triggered, this, [this] {
        if (options_.showSettingsDialog)
            options_.showSettingsDialog();
        prepareSigningWindow(PrepareMode::Interactive);
    });
    miReadAttributeCertificates_ =
        tools->addAction(qtText("Чтение аттрибутного сертификата из БД аттрибутных сертификатов"));
    miReadAttributeCertificates_->setObjectName("miReadAttributeCertificates");
    // Hidden like "Проверка подписи" below: Ctrl+Alt+A shows it in the menu
    // and hides it again.
    miReadAttributeCertificates_->setVisible(false);
    connect(miReadAttributeCertificates_, &QAction::triggered, this, [this] {
        if (options_.exportAttributeCertificates)
            options_.exportAttributeCertificates();
    });
    // The key belongs to the window and not to the action, because Qt turns off an action's own
    // shortcut while the action is hidden, and it could then never bring the item back.
    auto* readKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_A), this);
    readKey->setObjectName("miReadAttributeCertificatesShortcut");
    connect(readKey, &QShortcut::activated, this, [this] {
        miReadAttributeCertificates_->setVisible(!miReadAttributeCertificates_->isVisible());
    });
    miVerifySign_ = tools->addAction(qtText("Проверить подпись"));
    miVerifySign_->setObjectName("miVerifySign");
    connect(miVerifySign_, &QAction::triggered, this, [this] { verifySignature(); });
    miCryptoDecode_ = tools->addAction(qtText("Расшифровать криптографическое сообщение (CMS)"));
    miCryptoDecode_->setObjectName("miCryptoDecode");
    connect(miCryptoDecode_, &QAction::triggered, this, [this] { decodeCryptoMessage(); });
    miLog_ = tools->addAction(qtText("Протокол подписи STBCrypt"));
    miLog_->setObjectName("miLog");
    connect(miLog_, &QAction::triggered, this, &SigningWindow::openStbCryptLog);
    tools->addSeparator();
    miCanonL_ = tools->addAction(qtText("Каноникализация D7"));
    miCanonL_->setObjectName("miCanonL");
    miCanonL_->setCheckable(true);
    // A run takes this switch from the form and not from the action. toggled fires only on a real
    // change, so ticking the action to match the form writes the same value back and stops there.
    connect(miCanonL_, &QAction::toggled, this, [this](bool on) { services_.form.canonL = on; });
    // Nothing is connected here: runSettings asks the action for its check state when a run is
    // prepared.
    miDebugCanon_ = tools->addAction(qtText("Debug_canon"));
    miDebugCanon_->setObjectName("miDebug_Canon");
    miDebugCanon_->setCheckable(true);  // not saved: off in every new session
    // "Проверка подписи": the hidden self-check of a fresh own-mode
    // signature. The item stays out of the menu until Ctrl+Alt+V switches it
    // on; from then on it shows checked and can be switched off there too.
    // Not saved: off in every new session.
    miVerify_ = tools->addAction(qtText("Проверка подписи"));
    miVerify_->setObjectName("miVerify");
    miVerify_->setCheckable(true);
    miVerify_->setVisible(false);
    auto* verifyKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_V), this);
    verifyKey->setObjectName("miVerifyShortcut");
    // The tick is flipped first and the visibility then copies it. Press once: checked and shown;
    // press again: unchecked and hidden. If the user unticks the item in the menu it stays listed,
    // and the next press ticks it again instead of hiding it.
    connect(verifyKey, &QShortcut::activated, this, [this] {
        miVerify_->setChecked(!miVerify_->isChecked());
        miVerify_->setVisible(miVerify_->isChecked());
    });
    miCopyFileName_ = tools->addAction(qtText("Копировать имя подписанного файла в буфер обмена"));
    miCopyFileName_->setObjectName("miCopyFileName");
    miCopyFileName_->setCheckable(true);
    connect(miCopyFileName_, &QAction::toggled, this,
            [this](bool on) { services_.form.fileNameToClipboard = on; });

    settingsMenu_ = menuBar_->addMenu(qtText("Настройка "));
    settingsMenuAction_ = settingsMenu_->menuAction();
    QAction* parameters = settingsMenu_->addAction(qtText("Параметры"));
    parameters->setObjectName("miParameters");
    connect(parameters, &QAction::triggered, this, [this] {
        if (options_.showSettingsDialog)
            options_.showSettingsDialog();
        prepareSigningWindow(PrepareMode::Interactive);
    });
    QAction* proxy = settingsMenu_->addAction(qtText("Прокси-сервер"));
    proxy->setObjectName("miProxy");
    connect(proxy, &QAction::triggered, this, [this] {
        if (options_.showProxyDialog)
            options_.showProxyDialog();
    });
    miSkin_ = settingsMenu_->addAction(qtText("Оформление"));
    miSkin_->setObjectName("miSkin");
    miSkin_->setCheckable(true);
    connect(miSkin_, &QAction::toggled, this, [this](bool on) { services_.form.skin = on; });

    aboutAction_ = menuBar_->addAction(qtText("О программе"));
    aboutAction_->setObjectName("miAbout");
    connect(aboutAction_, &QAction::triggered, this, [this] {
        if (options_.showAbout)
            options_.showAbout();
        else
            services_.prompts.inform("Kordon, версия " + options_.programVersion, "О программе",
                                     PromptIcon::Information);
    });
    exitAction_ = menuBar_->addAction(qtText("Выход"));
    exitAction_->setObjectName("miExit");
    // reject() passes through the virtual done(), which this class overrides, so this item leaves
    // by the same way as Esc.
    connect(exitAction_, &QAction::triggered, this, &QDialog::reject);
}

// Creates the controls from top to bottom, then the layouts, then the tab order. The tab order has
// to come last, because it joins widgets that must already exist and belong to the same window.
void SigningWindow::buildBody() {
    // The file to sign, its picker and the run.
    auto* fileLabel = new QLabel(qtText("&Файл для подписи:"), this);
    edFilename_ = new QLineEdit(this);
    edFilename_->setObjectName("ed_Filename");
    edFilename_->setClearButtonEnabled(true);
    fileLabel->setBuddy(edFilename_);
    edFilename_->installEventFilter(this);
    // textChanged also fires for setText, so a name put in by signFromMainWindow takes the same
    // path as a typed one. Setting the text already there emits nothing.
    connect(edFilename_, &QLineEdit::textChanged, this, &SigningWindow::fileNameChanged);
    sbOpen_ = new QToolButton(this);
    sbOpen_->setObjectName("sbOpen");
    sbOpen_->setText(qtText("…"));
    sbOpen_->setToolTip(qtText("Выбрать файл"));
    connect(sbOpen_, &QToolButton::clicked, this, &SigningWindow::chooseFile);
    sbBatch_ = new QToolButton(this);
    sbBatch_->setObjectName("sbBatch");
    sbBatch_->setText(qtText("Пакет…"));
    sbBatch_->setToolTip(qtText("Подписать несколько файлов или папку с одним вводом пароля"));
    sbBatch_->setPopupMode(QToolButton::InstantPopup);
    // Beside the file's own picker, outside the keyboard's way through the
    // run; Ctrl+B opens its menu.
    sbBatch_->setFocusPolicy(Qt::NoFocus);
    auto* batchShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_B), this);
    connect(batchShortcut, &QShortcut::activated, sbBatch_, &QToolButton::showMenu);
    // setMenu does not take ownership, so the parent given here is what deletes the menu with the
    // button. The same holds for the portal menu.
    auto* batchMenu = new QMenu(sbBatch_);
    QAction* batchFiles = batchMenu->addAction(qtText("Несколько файлов…"));
    batchFiles->setObjectName("miBatchFiles");
    connect(batchFiles, &QAction::triggered, this, &SigningWindow::chooseBatchFiles);
    QAction* batchFolder = batchMenu->addAction(qtText("Папка…"));
    batchFolder->setObjectName("miBatchFolder");
    connect(batchFolder, &QAction::triggered, this, &SigningWindow::chooseBatchFolder);
    sbBatch_->setMenu(batchMenu);

    cbStructControl_ = new QCheckBox(qtText("структурный контроль"), this);
    cbStructControl_->setObjectName("cbStructControl");
    cbStructControl_->setChecked(true);
    laStructControl_ = new QLabel(this);
    laStructControl_->setObjectName("laStructControl");
    laStructControl_->setStyleSheet("color: #b00000; font-weight: bold;");
    // The warning stands only while the check is off. The label begins empty, which matches the
    // box ticked above, so no first call is needed. The state does not go into the form:
    // runSettings reads the box.
    connect(cbStructControl_, &QCheckBox::toggled, this, [this](bool on) {
        laStructControl_->setText(on ? QString() : qtText(std::string(kStructureControlOffText)));
    });

    btnSignAll_ = new QPushButton(qtText("Подписать "), this);
    btnSignAll_->setObjectName("btnSignAll");
    btnSignAll_->setDefault(true);
    btnSignAll_->setAutoDefault(true);
    btnSignAll_->setMinimumWidth(120);
    connect(btnSignAll_, &QPushButton::clicked, this, [this] { signFile(); });

    portalButton_ = new QToolButton(this);
    portalButton_->setObjectName("sbPortal");
    portalButton_->setText(qtText("Личный кабинет ЕПЭУ"));
    // The button has two parts: the text emits clicked and opens address 0, the arrow opens the
    // menu of services.
    portalButton_->setPopupMode(QToolButton::MenuButtonPopup);
    portalButton_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto* portalMenu = new QMenu(portalButton_);
    for (const PortalService& service : kPortalServices) {
        // What gets opened is the entry's addressIndex, not its position in the menu, so entries
        // can be reordered without opening another address.
        const std::size_t index = service.addressIndex;
        QAction* action = portalMenu->addAction(qtText(service.caption));
        connect(action, &QAction::triggered, this, [this, index] { openPortal(index); });
    }
    portalButton_->setMenu(portalMenu);
    connect(portalButton_, &QToolButton::clicked, this, [this] { openPortal(0); });

    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(fileLabel);
    fileRow->addWidget(edFilename_, 1);
    fileRow->addWidget(sbOpen_);
    fileRow->addWidget(sbBatch_);

    auto* runRow = new QHBoxLayout;
    runRow->addWidget(cbStructControl_);
    runRow->addSpacing(12);
    runRow->addWidget(laStructControl_, 1);
    runRow->addWidget(portalButton_);
    runRow->addSpacing(12);
    runRow->addWidget(btnSignAll_);

    // The protocol of the runs.
    auto* protocolBox = new QGroupBox(qtText("Протокол"), this);
    meDoc_ = new QPlainTextEdit(protocolBox);
    meDoc_->setObjectName("meDoc");
    meDoc_->setReadOnly(true);
    meDoc_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    meDoc_->setTabChangesFocus(true);
    // The run's progress: its four protocol steps, shown only while a run
    // goes on.
    pbSign_ = new QProgressBar(protocolBox);
    pbSign_->setObjectName("pbSign");
    // runBusy sets 0 when a run starts and kRunSteps, 5, when it ends; 1 to 4 are left for the
    // steps in between.
    pbSign_->setRange(0, kRunSteps);
    pbSign_->setTextVisible(false);
    pbSign_->setVisible(false);
    auto* protocolLayout = new QVBoxLayout(protocolBox);
    protocolLayout->addWidget(pbSign_);
    protocolLayout->addWidget(meDoc_);

    auto* signedLabel = new QLabel(qtText("Имя подписанного файла:"), this);
    edFileNameSgn_ = new QLineEdit(this);
    edFileNameSgn_->setObjectName("ed_FileNameSgn");
    edFileNameSgn_->setReadOnly(true);
    signedLabel->setBuddy(edFileNameSgn_);
    auto* signedRow = new QHBoxLayout;
    signedRow->addWidget(signedLabel);
    signedRow->addWidget(edFileNameSgn_, 1);

    // The signed files beside the source.
    gbOut_ = new QGroupBox(this);
    gbOut_->setObjectName("gbOut");
    auto* outCaption = new ElidedLabel(gbOut_);
    outCaption->setObjectName("laOut");
    laOut_ = outCaption;
    lbOut_ = new QListWidget(gbOut_);
    lbOut_->setObjectName("lbOut");
    lbOut_->setSelectionMode(QAbstractItemView::SingleSelection);
    sbDeleteAll_ = new QPushButton(qtText("Удалить все "), gbOut_);
    sbDeleteAll_->setObjectName("sbDeleteAll");
    // With autoDefault off, Enter while this button has the focus goes to the dialog's default
    // button, btnSignAll_, instead of deleting files; Space still presses it. sbDelete_ is set up
    // likewise.
    sbDeleteAll_->setAutoDefault(false);
    // The files are listed anew for the name in the field at the moment of the click; the rows of
    // lbOut_ are not used. The refresh follows whatever the outcome, so that the box does not keep
    // rows of files that are gone.
    connect(sbDeleteAll_, &QPushButton::clicked, this, [this] {
        signature::deleteAllSignedFiles(
            signature::listSignedFiles(fs::path(edFilename_->text().toStdString())),
            services_.prompts);
        refreshSignedFiles();
    });
    sbDelete_ = new QPushButton(qtText("Удалить файл"), gbOut_);
    sbDelete_->setObjectName("sbDelete");
    sbDelete_->setAutoDefault(false);
    connect(sbDelete_, &QPushButton::clicked, this, [this] {
        QListWidgetItem* item = lbOut_->currentItem();
        // A list can have a current row that is not selected, so both are checked: only a
        // highlighted row is deleted.
        if (item == nullptr || !item->isSelected())
            return;
        // The path comes from the item's UserRole data and not from its visible text, so whatever
        // fills the list must store the path there.
        signature::deleteSignedFile(fs::path(item->data(Qt::UserRole).toString().toStdString()));
        refreshSignedFiles();
    });
    auto* outButtons = new QVBoxLayout;
    outButtons->addWidget(sbDeleteAll_);
    outButtons->addWidget(sbDelete_);
    outButtons->addStretch();
    auto* outLayout = new QGridLayout(gbOut_);
    outLayout->addWidget(laOut_, 0, 0, 1, 2);
    outLayout->addWidget(lbOut_, 1, 0);
    outLayout->addLayout(outButtons, 1, 1);

    // The certificate line and the signing-mode line.
    laCertificate_ = new QLabel(this);
    laCertificate_->setObjectName("laCertificate");
    laCertificate_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    laSign_ = new QLabel(this);
    laSign_->setObjectName("laSign");
    auto* statusRow = new QHBoxLayout;
    statusRow->addWidget(laCertificate_, 1);
    statusRow->addWidget(laSign_);
    auto* statusFrame = new QFrame(this);
    statusFrame->setFrameShape(QFrame::StyledPanel);
    statusFrame->setLayout(statusRow);

    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(menuBar_);
    layout->addLayout(fileRow);
    layout->addLayout(runRow);
    // Stretch 3 here and 2 for gbOut_ share out the height between protocol and file list, while
    // the other rows keep their natural height. When 500 pixels go to the two, they get about 300
    // and 200.
    layout->addWidget(protocolBox, 3);
    layout->addLayout(signedRow);
    layout->addWidget(gbOut_, 2);
    layout->addWidget(statusFrame);

    // Each call puts its second widget right after its first, so the pairs form a chain and must
    // stay in this order. A control added in the middle needs the pair around it split in two.
    // sbBatch_ is left out since it takes no focus.
    setTabOrder(edFilename_, sbOpen_);
    setTabOrder(sbOpen_, cbStructControl_);
    setTabOrder(cbStructControl_, btnSignAll_);
    setTabOrder(btnSignAll_, portalButton_);
    setTabOrder(portalButton_, meDoc_);
    setTabOrder(meDoc_, edFileNameSgn_);
    setTabOrder(edFileNameSgn_, lbOut_);
    setTabOrder(lbOut_, sbDeleteAll_);
    setTabOrder(sbDeleteAll_, sbDelete_);
}

}  // namespace kordon::ui

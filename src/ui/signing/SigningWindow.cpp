#include "ui/signing/SigningWindow.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QEvent>
#include <QFileDialog>
#include <QFocusEvent>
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
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "base/InstallDir.h"
#include "base/Prompts.h"
#include "documents/CustomsDocument.h"
#include "signature/BatchSigning.h"
#include "signature/SignedFiles.h"
#include "signature/SignedMessage.h"
#include "signature/SignedXmlCheck.h"
#include "signature/SignedXmlComponent.h"
#include "signature/StbCryptText.h"
#include "ui/app/QtText.h"
#include "ui/signing/BatchDialogs.h"
#include "ui/signing/core/SigningWindowCore.h"

namespace kordon::ui {

namespace fs = std::filesystem;

namespace {

// A one-line label that shows as much of its text as fits, cutting the
// middle, and the whole text as its tooltip: long paths never widen the
// window nor get clipped at the edge.
class ElidedLabel : public QLabel {
public:
    explicit ElidedLabel(QWidget* parent) : QLabel(parent) {
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    void setFullText(const QString& text) {
        fullText_ = text;
        setToolTip(text);
        elide();
    }
    const QString& fullText() const { return fullText_; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        elide();
    }

private:
    void elide() { setText(fontMetrics().elidedText(fullText_, Qt::ElideMiddle, width())); }
    QString fullText_;
};

}  // namespace

SigningWindow::SigningWindow(SigningWindowServices services, SigningWindowOptions options,
                             QWidget* parent)
    : QDialog(parent), services_(services), options_(std::move(options)) {
    setObjectName("fmMainSign");
    setWindowTitle(qtText(kCaption));
    if (options_.programVersion.empty())
        options_.programVersion = QApplication::applicationVersion().toStdString();
    buildMenus();
    buildBody();
    resize(780, 600);
    if (options_.shrunk) {
        setMinimumSize(0, 0);
        resize(10, 10);
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            move(area.right() - 10, area.bottom() - 10);
        }
    }
    inputFolder_ = services_.form.inFolder;
    // "Проверить подпись" is offered only where the SignedXml component loads.
    miVerifySign_->setVisible(signature::signedXmlComponentAvailable(signedXmlLibrary()));
    refreshSigningMode(false);
    fileNameChanged();
}

SigningWindow::~SigningWindow() = default;

void SigningWindow::buildMenus() {
    menuBar_ = new QMenuBar(this);

    QMenu* signMenu = menuBar_->addMenu(qtText("Подпись"));
    modeGroup_ = new QActionGroup(this);
    modeGroup_->setExclusive(true);
    for (std::size_t i = 0; i < kSigningModeItems.size(); ++i) {
        const SigningModeItem& item = kSigningModeItems[i];
        QAction* action = signMenu->addAction(qtText(item.caption));
        action->setObjectName(item.objectName);
        action->setCheckable(true);
        modeGroup_->addAction(action);
        const settings::SigningMode mode = item.mode;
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
    connect(miAttributeCertificate_, &QAction::triggered, this, [this] {
        if (options_.showSettingsDialog)
            options_.showSettingsDialog();
        prepareSigningWindow(PrepareMode::Interactive);
    });
    miReadAttributeCertificates_ =
        tools->addAction(qtText("Чтение аттрибутного сертификата из БД аттрибутных сертификатов"));
    miReadAttributeCertificates_->setObjectName("miReadAttributeCertificates");
    miReadAttributeCertificates_->setVisible(false);
    connect(miReadAttributeCertificates_, &QAction::triggered, this, [this] {
        if (options_.exportAttributeCertificates)
            options_.exportAttributeCertificates();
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
    connect(miCanonL_, &QAction::toggled, this, [this](bool on) { services_.form.canonL = on; });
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
    connect(exitAction_, &QAction::triggered, this, &QDialog::reject);
}

void SigningWindow::buildBody() {
    // The file to sign, its picker and the run.
    auto* fileLabel = new QLabel(qtText("&Файл для подписи:"), this);
    edFilename_ = new QLineEdit(this);
    edFilename_->setObjectName("ed_Filename");
    edFilename_->setClearButtonEnabled(true);
    fileLabel->setBuddy(edFilename_);
    edFilename_->installEventFilter(this);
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
    portalButton_->setPopupMode(QToolButton::MenuButtonPopup);
    portalButton_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto* portalMenu = new QMenu(portalButton_);
    for (const PortalService& service : kPortalServices) {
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
    sbDeleteAll_->setAutoDefault(false);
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
        if (item == nullptr || !item->isSelected())
            return;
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
    layout->addWidget(protocolBox, 3);
    layout->addLayout(signedRow);
    layout->addWidget(gbOut_, 2);
    layout->addWidget(statusFrame);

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

void SigningWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Under the product itself the main window's menu reaches the settings,
    // the proxy dialog and the portal instead.
    const bool product = services_.installDir.isKordonExecutable();
    settingsMenuAction_->setVisible(!product);
    aboutAction_->setVisible(!product);
    exitAction_->setVisible(!product);
    portalButton_->setVisible(!product);
    prepareSigningWindow(PrepareMode::Interactive);
}

void SigningWindow::prepareSigningWindow(PrepareMode mode) {
    settings::SettingsForm& form = services_.form;
    if (options_.commandLineParameters < 13) {
        std::error_code ignored;
        if (fs::exists(services_.installDir.settingsFile(), ignored)) {
            if (form.signingMode == settings::SigningMode::IdCard) {
                if (options_.attributeCertificateLine)
                    services_.certificate.certificateLine =
                        options_.attributeCertificateLine(form.attributeCertificateFile, true);
            } else {
                certificates::CertificateEnvironment environment = certificateEnvironment();
                certificates::loadSigningCertificate(environment, form, services_.certificate);
            }
        } else if (options_.showSettingsDialog) {
            options_.showSettingsDialog();  // the first run
        }
    }
    inputFolder_ = form.inFolder;
    if (mode == PrepareMode::Interactive)
        edFilename_->setFocus(Qt::OtherFocusReason);
    miSkin_->setChecked(form.skin);
    miCanonL_->setChecked(form.canonL);
    miCopyFileName_->setChecked(form.fileNameToClipboard);
    refreshSigningMode(false);
    if (options_.actOnCommandLine)
        options_.actOnCommandLine();
}

void SigningWindow::refreshSigningMode(bool reloadCertificate) {
    settings::SettingsForm& form = services_.form;
    QAction* chosen = modeAction(form.signingMode);
    if (chosen == nullptr) {
        form.signingMode = settings::SigningMode::Norim;
        chosen = modeAction(settings::SigningMode::Norim);
    }
    chosen->setChecked(true);
    // The local signing service's own mode is offered only while it is chosen.
    modeAction(settings::SigningMode::NTClient)
        ->setVisible(form.signingMode == settings::SigningMode::NTClient);
    laSign_->setText(
        qtText(kordon::ui::signingModeLine(form.signingMode, options_.programVersion)));
    if (reloadCertificate) {
        if (form.signingMode == settings::SigningMode::Norim ||
            form.signingMode == settings::SigningMode::STBCrypt) {
            certificates::CertificateEnvironment environment = certificateEnvironment();
            certificates::loadSigningCertificate(environment, form, services_.certificate);
        } else if (form.signingMode == settings::SigningMode::IdCard &&
                   options_.attributeCertificateLine) {
            services_.certificate.certificateLine =
                options_.attributeCertificateLine(form.attributeCertificateFile, true);
        }
    }
    showCertificateLine(services_.certificate.certificateLine);
    emit statusLinesChanged();
}

void SigningWindow::applySavedSettings() {
    inputFolder_ = services_.form.inFolder;
    refreshSigningMode(false);
}

std::optional<std::string> SigningWindow::loadCertificateOfForm(settings::SettingsForm& form) {
    certificates::CertificateEnvironment environment = certificateEnvironment();
    const bool loaded =
        certificates::loadSigningCertificate(environment, form, services_.certificate);
    showCertificateLine(services_.certificate.certificateLine);
    emit statusLinesChanged();
    if (!loaded)
        return std::nullopt;
    return services_.certificate.certificateLine;
}

void SigningWindow::chooseCertificateForSettings(settings::SettingsForm& form,
                                                 std::string& certificateLabel) {
    certificates::CertificateEnvironment environment = certificateEnvironment();
    certificates::chooseCertificateInSettingsDialog(environment, form, services_.certificate,
                                                    certificateLabel);
    showCertificateLine(services_.certificate.certificateLine);
    emit statusLinesChanged();
}

void SigningWindow::showAttributeCertificateLine(const std::string& line) {
    services_.certificate.certificateLine = line;
    showCertificateLine(line);
    emit statusLinesChanged();
}

void SigningWindow::chooseMode(settings::SigningMode mode) {
    services_.form.signingMode = mode;
    refreshSigningMode(true);
}

QAction* SigningWindow::modeAction(settings::SigningMode mode) const {
    for (std::size_t i = 0; i < kSigningModeItems.size(); ++i) {
        if (kSigningModeItems[i].mode == mode)
            return modeActions_[i];
    }
    return nullptr;
}

settings::SigningMode SigningWindow::menuMode() const {
    for (std::size_t i = 0; i < kSigningModeItems.size(); ++i) {
        if (modeActions_[i]->isChecked())
            return kSigningModeItems[i].mode;
    }
    return settings::SigningMode::Norim;
}

QString SigningWindow::certificateLine() const {
    return laCertificate_->text();
}

QString SigningWindow::signingModeLine() const {
    return laSign_->text();
}

QString SigningWindow::gbOutCaption() const {
    return static_cast<ElidedLabel*>(laOut_)->fullText();
}

void SigningWindow::showCertificateLine(const std::string& line) {
    laCertificate_->setText(qtText(line));
    laCertificate_->setToolTip(qtText(line));
}

void SigningWindow::fileNameChanged() {
    edFileNameSgn_->clear();
    meDoc_->clear();
    refreshSignedFiles();
}

void SigningWindow::refreshSignedFiles() {
    const std::string fileName = edFilename_->text().toStdString();
    // An empty field names no folder (not the current one).
    signature::SignedFilesList list;
    if (!fileName.empty())
        list = signature::listSignedFiles(fs::path(fileName));
    gbOut_->setVisible(list.visible);
    static_cast<ElidedLabel*>(laOut_)->setFullText(qtText(list.caption));
    lbOut_->clear();
    for (const fs::path& file : list.files) {
        auto* item = new QListWidgetItem(qtText(file.filename().string()), lbOut_);
        item->setData(Qt::UserRole, qtText(file.string()));
        item->setToolTip(qtText(file.string()));
    }
    const bool any = !list.files.empty();
    sbDeleteAll_->setVisible(any);
    sbDelete_->setVisible(any);
}

bool SigningWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edFilename_ && event->type() == QEvent::FocusOut) {
        // Only a move to another control of this window leaves the field;
        // switching windows, opening a menu or clicking the field's own file
        // picker does not. Tab onto the picker does: it is the keyboard's way
        // out of the field.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        const bool pickerClicked =
            QApplication::focusWidget() == sbOpen_ && reason != Qt::TabFocusReason &&
            reason != Qt::BacktabFocusReason && reason != Qt::ShortcutFocusReason;
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && !running_ &&
            !pickerClicked) {
            if (!signature::leaveFileField(edFilename_->text().toStdString(), services_.prompts,
                                           protocolSink()))
                QTimer::singleShot(0, edFilename_, [this] { edFilename_->setFocus(); });
        }
    }
    return QDialog::eventFilter(watched, event);
}

void SigningWindow::addProtocolLine(const std::string& line) {
    // "1.Проверка ..." to "4. Подписание документа": the run has reached
    // that step. The run keeps the window thread, so the bar paints at once.
    if (running_ && line.size() >= 2 && line[0] >= '1' && line[0] <= '4' && line[1] == '.') {
        pbSign_->setValue(line[0] - '0');
        pbSign_->repaint();
    }
    QString text = qtText(line);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    meDoc_->appendPlainText(text);
}

documents::ProtocolSink SigningWindow::protocolSink() {
    return [this](const std::string& line) { addProtocolLine(line); };
}

signature::SigningRunSettings SigningWindow::runSettings() const {
    signature::SigningRunSettings settings;
    settings.mode = services_.form.signingMode;
    settings.canonL = services_.form.canonL;
    settings.fileNameToClipboard = services_.form.fileNameToClipboard;
    settings.structureControl = cbStructControl_->isChecked();
    settings.debugCanon = miDebugCanon_->isChecked();
    settings.verifyFreshSignature = miVerify_->isChecked();
    return settings;
}

fs::path SigningWindow::signedXmlLibrary() const {
    return options_.signedXmlLibrary.empty() ? signature::signedXmlLibraryPath(services_.installDir)
                                             : options_.signedXmlLibrary;
}

signature::SigningRunEnvironment SigningWindow::runEnvironment() {
    return signature::SigningRunEnvironment{
        .prompts = services_.prompts,
        .clipboard = services_.clipboard,
        .clock = services_.clock,
        .installDir = services_.installDir,
        .provider = services_.provider,
        .certificate = services_.certificate,
        .protocol = protocolSink(),
        .providerRoot = options_.providerRoot,
        .signedXmlLibrary = signedXmlLibrary(),
        .xsdFolder = options_.xsdFolder,
        .localService =
            {
                .transport =
                    options_.localServiceTransport ? options_.localServiceTransport() : nullptr,
                .serviceUrl = services_.settings.localServiceUrl.empty()
                                  ? std::string(settings::kDefaultLocalServiceUrl)
                                  : services_.settings.localServiceUrl,
                .attributeCertificateFile = services_.form.attributeCertificateFile,
                .commandLine = options_.commandLineParameters > 0,
            },
    };
}

certificates::CertificateEnvironment SigningWindow::certificateEnvironment() {
    return certificates::CertificateEnvironment{services_.provider, services_.prompts,
                                                services_.clock, options_.chooser};
}

template <typename Run>
std::optional<fs::path> SigningWindow::runBusy(Run run) {
    if (running_)
        return std::nullopt;
    running_ = true;
    pbSign_->setVisible(true);
    pbSign_->setValue(0);
    pbSign_->repaint();
    btnSignAll_->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    signature::SigningRunEnvironment environment = runEnvironment();
    std::optional<fs::path> output;
    try {
        output = run(environment);
    } catch (const std::exception& failure) {
        services_.prompts.inform(failure.what(), "Ошибка", PromptIcon::Error);
    }
    QApplication::restoreOverrideCursor();
    btnSignAll_->setEnabled(true);
    running_ = false;
    // At the end, whatever happened, the bar goes.
    pbSign_->setValue(kRunSteps);
    pbSign_->setVisible(false);
    if (output)
        edFileNameSgn_->setText(qtText(output->string()));
    refreshSignedFiles();
    return output;
}

std::optional<fs::path> SigningWindow::signFile() {
    const std::string fileName = edFilename_->text().toStdString();
    const signature::SigningRunSettings settings = runSettings();
    return runBusy([&](signature::SigningRunEnvironment& environment) {
        return signature::runSigning(fileName, settings, environment);
    });
}

std::optional<fs::path> SigningWindow::signFromMainWindow(const std::string& fileName) {
    edFilename_->setText(qtText(fileName));
    const signature::SigningRunSettings settings = runSettings();
    return runBusy([&](signature::SigningRunEnvironment& environment) {
        return kordon::signature::signFromMainWindow(fileName, settings, environment);
    });
}

std::optional<int> SigningWindow::verifySignature() {
    return signature::verifySignedXmlFile(services_.prompts, signedXmlLibrary());
}

std::optional<fs::path> SigningWindow::decodeCryptoMessage() {
    return signature::decodeSignedMessageFile(services_.prompts);
}

void SigningWindow::chooseFile() {
    std::optional<std::string> chosen = services_.prompts.chooseOpenFile(
        {"Выберите файл для подписи", inputFolder_, "XML files (*.xml)|*.XML|Any|*.*", ""});
    if (chosen && !chosen->empty())
        edFilename_->setText(qtText(*chosen));
    edFilename_->setFocus(Qt::OtherFocusReason);
}

documents::BatchReport SigningWindow::signBatch(const std::vector<fs::path>& files) {
    documents::BatchReport report;
    if (running_ || files.empty())
        return report;
    running_ = true;
    btnSignAll_->setEnabled(false);
    sbBatch_->setEnabled(false);
    meDoc_->clear();
    edFileNameSgn_->clear();
    {
        BatchProgressDialog progress(qtText("Подписание пакета"), files.size(), this);
        connect(&progress, &BatchProgressDialog::documentStarted, this,
                &SigningWindow::batchDocumentStarted);
        try {
            report =
                signature::signBatch(files, runSettings(), runEnvironment(), progress.control());
        } catch (const std::exception& failure) {
            services_.prompts.inform(failure.what(), "Ошибка", PromptIcon::Error);
        }
        progress.setValue(static_cast<int>(files.size()));
    }
    btnSignAll_->setEnabled(true);
    sbBatch_->setEnabled(true);
    running_ = false;
    refreshSignedFiles();
    if (batchResults_)
        batchResults_->close();
    batchResults_ = new BatchResultsDialog(report, services_.prompts, services_.clipboard, this);
    batchResults_->setAttribute(Qt::WA_DeleteOnClose);
    batchResults_->open();
    return report;
}

journal::BatchSigningFunction SigningWindow::batchSigner() {
    auto batch = std::make_shared<signature::SigningBatch>(runSettings(), runEnvironment());
    return [batch](const fs::path& source) { return batch->openAndSign(source, true); };
}

BatchResultsDialog* SigningWindow::batchResults() const {
    return batchResults_;
}

void SigningWindow::chooseBatchFiles() {
    const QStringList chosen = QFileDialog::getOpenFileNames(
        this, qtText("Выберите файлы для подписи"), qtText(inputFolder_),
        qtText("XML files (*.xml *.XML);;Any (*)"));
    std::vector<fs::path> files;
    for (const QString& file : chosen)
        files.emplace_back(utf8Text(file));
    signBatch(files);
}

void SigningWindow::chooseBatchFolder() {
    std::optional<std::string> folder =
        services_.prompts.chooseFolder("Выберите папку с документами для подписи", inputFolder_);
    if (!folder || folder->empty())
        return;
    std::vector<fs::path> files;
    try {
        files = documents::batchDocuments({fs::path(*folder)});
    } catch (const documents::DocumentError& failure) {
        services_.prompts.inform(failure.what(), "Ошибка", PromptIcon::Error);
        return;
    }
    if (files.empty()) {
        services_.prompts.inform("В папке нет файлов XML: " + *folder, "Предупреждение",
                                 PromptIcon::Warning);
        return;
    }
    signBatch(files);
}

void SigningWindow::chooseCertificate() {
    certificates::CertificateEnvironment environment = certificateEnvironment();
    certificates::chooseCertificateFromMenu(environment, services_.form, services_.certificate);
    showCertificateLine(services_.certificate.certificateLine);
    emit statusLinesChanged();
}

void SigningWindow::openStbCryptLog() {
    const fs::path log = signature::stbCryptLogFile(services_.clock);
    std::error_code ignored;
    if (fs::is_regular_file(log, ignored))
        QDesktopServices::openUrl(QUrl::fromLocalFile(qtText(log.string())));
}

void SigningWindow::openPortal(std::size_t addressIndex) {
    QDesktopServices::openUrl(
        QUrl(qtText(portalAddress(services_.settings, addressIndex)), QUrl::TolerantMode));
}

void SigningWindow::done(int result) {
    if (!isVisible()) {
        QDialog::done(result);
        return;
    }
    // The provider handle kept for the certificate goes; the next preparation
    // finds it again.
    services_.certificate.providerFound.reset();
    closeSigningWindow(services_.installDir.settingsFile(), menuMode(),
                       options_.commandLineParameters, services_.form,
                       options_.mainWindowSection ? options_.mainWindowSection() : std::nullopt,
                       services_.prompts);
    QDialog::done(result);
}

}  // namespace kordon::ui

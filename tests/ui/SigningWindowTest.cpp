/*
 * Drives the signing window through clicks, keys, menu actions and direct calls, and checks what
 * comes out: files beside the source, protocol text, status lines, prompts and the saved settings.
 * Each test builds its own SigningWindowRig, which owns the form, settings, prompts and provider
 * the window works on, so tests can change them behind the window or read them afterwards. Answers
 * to prompts have to be queued before the action that asks. Tests that press keys or leave the
 * file field first wait until the window is active, since focus and shortcuts depend on it.
 */
#include <QAction>
#include <QCheckBox>
#include <QDesktopServices>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>

#include "SigningTestFixture.h"
#include "WindowShot.h"
#include "base/IniFile.h"
#include "signature/SignedFiles.h"
#include "signing-service-stand/SigningServiceStand.h"
#include "transport/HttpTransport.h"
#include "ui/app/Application.h"
#include "ui/app/QtText.h"
#include "ui/signing/BatchDialogs.h"
#include "ui/signing/SigningWindow.h"

namespace kordon::ui {

namespace fs = std::filesystem;
using testing::SigningFixture;

namespace {

// Blank lines are kept, so the expected lists spell them out as "". An empty protocol still gives
// a list with one empty string, which is why tests for emptiness ask the plain text instead.
QStringList protocolLines(const SigningWindow& window) {
    return window.meDoc()->toPlainText().split('\n');
}

QStringList listed(const SigningWindow& window) {
    QStringList names;
    for (int i = 0; i < window.lbOut()->count(); ++i)
        names << window.lbOut()->item(i)->text();
    return names;
}

// A signing window over a fixture: the test certificate in the settings,
// the settings file in the installation, the shared schemas and component.
struct SigningWindowRig {
    // The executable name decides between the product ("Kordon") and the suite ("Norim.exe"),
    // which show different menus. The parameter count matters on closing: 13 keeps the window from
    // saving its settings.
    explicit SigningWindowRig(const std::string& executable = "Kordon", int parameters = 0)
        : fixture(executable) {
        // Norim is the mode on disk as well as in the form, so a test can tell from this one flag
        // whether closing rewrote the file.
        fixture.install.folder().write("Shlagbaum.ini", "[Sign]\r\nSignatureNorim=1\r\n");
        form.serialNumber = testing::TestSigner::shared().issued.serialText;
        form.signingMode = settings::SigningMode::Norim;
        settings.portalAddresses[2] = "https://portal.example/3.00.03";
        SigningWindowOptions options;
        options.programVersion = "1.4.2";
        options.commandLineParameters = parameters;
        options.providerRoot = testing::TestSigner::shared().root.path();
        options.signedXmlLibrary = testing::signedXmlLibrary();
        options.xsdFolder = testing::schemaDir();
        // The callbacks capture the address of this rig, so a rig must stay where it was built and
        // not be moved.
        options.chooser = [this]() -> std::optional<crypto::StoredCertificate> {
            ++chooserCalls;
            return fixture.certificate.current;
        };
        // The file name is repeated at the end of the line, so a test can see which file the
        // window asked about.
        options.attributeCertificateLine = [](const std::string& file, bool) {
            return " Атриб.сертификат по 31.12.2027  УНП 291456789 " + file;
        };
        options.showSettingsDialog = [this] { ++settingsDialogCalls; };
        options.exportAttributeCertificates = [this] { ++exportCalls; };
        // The pointer is read when the window asks for it, not now. A test can therefore set
        // serviceTransport after the rig has been built.
        options.localServiceTransport = [this] { return serviceTransport; };
        // Built last, once the form, the settings and the options are filled in.
        window = std::make_unique<SigningWindow>(
            SigningWindowServices{form, settings, fixture.prompts, fixture.clipboard, clock,
                                  fixture.install.installDir(), fixture.provider,
                                  fixture.certificate},
            std::move(options));
    }

    fs::path settingsFile() const { return fixture.install.installDir().settingsFile(); }

    SigningFixture fixture;
    SystemClock clock;
    settings::SettingsForm form;
    settings::TSettings settings;
    int chooserCalls = 0;
    int settingsDialogCalls = 0;
    int exportCalls = 0;
    transport::HttpTransport* serviceTransport = nullptr;
    // Declared last so that it is destroyed first, while the form, the settings, the clock and the
    // fixture it works with still exist.
    std::unique_ptr<SigningWindow> window;
};

}  // namespace

class SigningWindowTest : public QObject {
    Q_OBJECT

public slots:
    // The desktop's browser, as the portal items call it.
    void openUrl(const QUrl& url) { openedUrls_ << url.toString(); }

private slots:
    void signsASampleAndListsTheSignedFile() {
        SigningWindowRig rig;
        SigningWindow& window = *rig.window;
        const fs::path source = rig.fixture.sample("goods-declaration-r055.xml", "dt_0001.xml");
        // The window has to be on screen before the focus check below and before the click on the
        // sign button.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.windowTitle(), QString::fromUtf8("Подписание  декларации  ЭЦП "));
        QCOMPARE(window.laSign()->text(), QString::fromUtf8("Подпись: Norim (v.1.4.2)"));
        QVERIFY(window.certificateLine().startsWith(QString::fromUtf8("Cертификат по: ")));
        QVERIFY(window.certificateLine().contains(QString::fromUtf8("УНП: 291456789")));
        QVERIFY(window.edFilename()->hasFocus());

        window.edFilename()->setText(qtText(source.string()));
        QVERIFY(window.gbOut()->isHidden());  // no "Out" beside the source yet
        QTest::mouseClick(window.btnSignAll(), Qt::LeftButton);

        // The output goes into "Out" beside the source, with ".sgn" put before the extension:
        // dt_0001.xml gives Out/dt_0001.sgn.xml.
        const fs::path output = source.parent_path() / "Out" / "dt_0001.sgn.xml";
        QVERIFY(fs::exists(output));
        QCOMPARE(window.edFileNameSgn()->text(), qtText(output.string()));
        // Leaving the field of a goods declaration writes no key fields, so the run's own row of
        // 20 dashes is the first line of the protocol.
        QCOMPARE(
            protocolLines(window),
            (QStringList{QString(20, '-'),
                         QString::fromUtf8("Протокол подписи  (Norim) , каноникализация XML (D7)"),
                         QString::fromUtf8("1.Проверка д-та на подпись"),
                         QString::fromUtf8("2. Структурный контроль"),
                         QString::fromUtf8("3. Открытие контейнера ключей"),
                         QString::fromUtf8("4. Подписание документа"), "",
                         QString::fromUtf8("ДОКУМЕНТ ПОДПИСАН! "), "",
                         QString::fromUtf8("Имя файла:"), qtText(output.string())}));
        QCOMPARE(qtText(rig.fixture.prompts.lastMessage().caption),
                 QString::fromUtf8("Информация"));
        // The menu item for copying the file name has not been switched on in this rig, so the
        // copy comes from running under this executable name.
        QCOMPARE(qtText(rig.fixture.clipboard.text()), qtText(output.string()));  // runs as Kordon
        // The check returns its objection as text; an empty text means the signature held.
        QCOMPARE(qtText(testing::independentCheck(testing::readFileBytes(output))), QString());

        QVERIFY(window.gbOut()->isVisibleTo(&window));
        QCOMPARE(window.gbOutCaption(),
                 QString::fromUtf8("Директорий с подпис. файлами файлами: ") +
                     qtText((source.parent_path() / "Out" / "*sgn.xml").string()));
        QCOMPARE(listed(window), QStringList{"dt_0001.sgn.xml"});
        QVERIFY(window.sbDeleteAll()->isVisibleTo(&window));
        QVERIFY(window.sbDelete()->isVisibleTo(&window));

        // A second run on the same source would overwrite nothing: the
        // already signed output is refused when it is named.
        window.edFilename()->setText(qtText(output.string()));
        // Naming another file empties the signed-file field at once, before a run, so it never
        // pairs an earlier output with the new source.
        QVERIFY(window.edFileNameSgn()->text().isEmpty());
        QVERIFY(!window.signFile());
        QCOMPARE(qtText(rig.fixture.prompts.lastMessage().text),
                 QString::fromUtf8("Документ уже подписан "));

        // The picture: a statistical declaration (its schema is not among
        // the shared ones, so without structural control) signed beside the
        // goods declaration, with the lines its file field gave.
        rig.fixture.sample("statistical-declaration.xml", "sd_0002.xml");
        // Focus events reach the widgets only in an active window, and the next steps depend on
        // one.
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        window.edFilename()->setFocus();
        window.edFilename()->setText(qtText((source.parent_path() / "sd_0002.xml").string()));
        // Moving the focus away is what makes the file field write the key fields. signFile() then
        // adds its lines after them, so the protocol checked below begins with the document type
        // and not with the dashes.
        window.cbStructControl()->setFocus();
        window.cbStructControl()->setChecked(false);
        QVERIFY2(window.signFile(), rig.fixture.prompts.lastMessage().text.c_str());
        QCOMPARE(protocolLines(window).first(), QString::fromUtf8("Тип док-та      СД"));
        QCOMPARE(listed(window), (QStringList{"dt_0001.sgn.xml", "sd_0002.sgn.xml"}));
        window.lbOut()->setCurrentRow(1);
        QVERIFY(!testing::saveWindowShot(window, "signing-window").isEmpty());
    }

    void aFailedRunOfTheSameFileShowsNoSignedFile() {
        SigningWindowRig rig;
        SigningWindow& window = *rig.window;
        const fs::path source = rig.fixture.sample("goods-declaration-r055.xml", "dt_0003.xml");
        window.edFilename()->setText(qtText(source.string()));
        QVERIFY(window.signFile());
        QVERIFY(!window.edFileNameSgn()->text().isEmpty());

        // The same file, now broken: the second run fails, and the field
        // does not go on naming the first run's file.
        rig.fixture.work.write("dt_0003.xml", "<ESADout_CU><broken>");
        // The path in the field has not changed, so no text change can have emptied the
        // signed-file field. The run has to clear it itself.
        QVERIFY(!window.signFile());
        QCOMPARE(window.edFileNameSgn()->text(), QString());
    }

    void checksSignaturesAndSaysWhatItFound() {
        SigningWindowRig rig;
        SigningWindow& window = *rig.window;
        QVERIFY(window.miVerifySign()->isVisible());  // the component loads here
        // A guarantee certificate keeps its own ID: the file is named after it.
        const fs::path source =
            rig.fixture.sample("guarantee-certificate.xml", "guarantee-certificate.xml");
        window.edFilename()->setText(qtText(source.string()));
        auto output = window.signFile();
        QVERIFY(output);

        // `chosen` is the answer given to the file question; an empty optional stands for a
        // cancelled dialog.
        struct Case {
            const char* name;
            std::optional<std::string> chosen;
            const char* message;
            const char* caption;
        };
        // One character of the signed content changes.
        std::string tampered = testing::readFileBytes(*output);
        const auto at = tampered.find("14000.00");
        QVERIFY(at != std::string::npos);
        // Index 7 is the last digit, so 14000.00 becomes 14000.01. The length stays the same and
        // the XML stays well-formed, so the case fails on the signature and not on reading the
        // file.
        tampered[at + 7] = '1';
        const fs::path changed = rig.fixture.work.write("changed.xml", tampered);
        const Case cases[] = {
            {"valid", output->string(), "Подпись верна! ", "Информация"},
            {"changed", changed.string(), "Неверная подпись!", "Ошибка"},
            {"unsigned", source.string(), "Документ не подписан ", "Ошибка"},
            {"missing", (source.parent_path() / "gone.xml").string(), "Файл не существует 2 ",
             "Ошибка"},
            {"cancelled", std::nullopt, "Не указана информация для проверки  подписи ",
             "Предупреждение"},
        };
        for (const Case& c : cases) {
            rig.fixture.prompts.answerNextText(c.chosen);
            window.miVerifySign()->trigger();
            // The queued answer must have been taken, which proves that the menu item asked for a
            // file. Otherwise the message compared below could be left over from the case before.
            QVERIFY2(rig.fixture.prompts.scriptUsedUp(), c.name);
            QCOMPARE(qtText(rig.fixture.prompts.lastMessage().text), QString::fromUtf8(c.message));
            QCOMPARE(qtText(rig.fixture.prompts.lastMessage().caption),
                     QString::fromUtf8(c.caption));
        }
    }

    // A signature the component finds sound counts only when its signer's
    // certificate chains to an authority this provider trusts: a provider
    // without that authority says which link fails.
    void aSignatureOfAnUntrustedSignerIsNotConfirmed() {
        for (settings::SigningMode mode :
             {settings::SigningMode::Norim, settings::SigningMode::STBCrypt}) {
            SigningWindowRig rig;
            // Norim is already the rig's mode; for STBCrypt this switches the window before it
            // signs.
            rig.window->modeAction(mode)->trigger();
            const fs::path source = rig.fixture.sample("goods-declaration-r055.xml", "dt.xml");
            rig.window->edFilename()->setText(qtText(source.string()));
            const auto output = rig.window->signFile();
            QVERIFY(output);

            // A provider over an empty folder knows no authority at all. The folder is declared
            // before the provider and so outlives it.
            testing::TemporaryFolder emptyRoot;
            crypto::SoftwareProvider untrusting(emptyRoot.path());
            SigningWindowOptions options;
            options.signedXmlLibrary = testing::signedXmlLibrary();
            options.xsdFolder = testing::schemaDir();
            // This second window shares the form, settings, prompts and certificate with the rig's
            // window. What differs for the check is the provider, so the two verdicts on the same
            // file come down to whom it trusts.
            SigningWindow checking(
                SigningWindowServices{
                    rig.form, rig.settings, rig.fixture.prompts, rig.fixture.clipboard, rig.clock,
                    rig.fixture.install.installDir(), untrusting, rig.fixture.certificate},
                std::move(options));
            rig.fixture.prompts.answerNextText(output->string());
            // An empty optional also differs from 0, so this line alone would accept a check that
            // never ran. The message text below pins down the reason.
            QVERIFY(checking.verifySignature() != std::optional<int>(0));
            const std::string text = rig.fixture.prompts.lastMessage().text;
            // The usual verdict comes first, then a blank line, then the sentence that names the
            // signature and the link of the chain that failed.
            QVERIFY2(text.starts_with("Неверная подпись!\r\n\r\nПодпись «"), text.c_str());
            QVERIFY2(text.find("не найден в доверенных") != std::string::npos, text.c_str());
            QCOMPARE(rig.fixture.prompts.lastMessage().caption, std::string("Ошибка"));

            // The same file through the window that trusts its authority.
            rig.fixture.prompts.answerNextText(output->string());
            QCOMPARE(rig.window->verifySignature(), std::optional<int>(0));
            QCOMPARE(rig.fixture.prompts.lastMessage().text, std::string("Подпись верна! "));
        }
    }

    void deletesSignedFilesOnlyWhenAskedAndNamedSo() {
        SigningWindowRig rig;
        SigningWindow& window = *rig.window;
        const fs::path source = rig.fixture.sample("goods-declaration-r055.xml", "dt.xml");
        // The list takes names ending in "sgn.xml", so c_sgn.xml is shown and notes.txt is not.
        // Deleting all is stricter and wants ".sgn.xml": of these four it removes a and b, and
        // leaves c_sgn.xml although it is listed.
        for (const char* name : {"a.sgn.xml", "b.sgn.xml", "c_sgn.xml", "notes.txt"})
            rig.fixture.work.write(std::string("Out/") + name, "<x/>");
        window.show();
        window.edFilename()->setText(qtText(source.string()));
        QCOMPARE(listed(window), (QStringList{"a.sgn.xml", "b.sgn.xml", "c_sgn.xml"}));

        // "Удалить файл" without a selection does nothing.
        window.lbOut()->clearSelection();
        QTest::mouseClick(window.sbDelete(), Qt::LeftButton);
        QCOMPARE(window.lbOut()->count(), 3);
        // Row 1 is b.sgn.xml. The single delete removes it without asking, so no answer is queued
        // here.
        window.lbOut()->setCurrentRow(1);
        QTest::mouseClick(window.sbDelete(), Qt::LeftButton);
        QCOMPARE(listed(window), (QStringList{"a.sgn.xml", "c_sgn.xml"}));
        QVERIFY(!fs::exists(rig.fixture.work.file("Out/b.sgn.xml")));

        // "Удалить все " asks; No keeps everything.
        rig.fixture.prompts.answerNext(PromptAnswer::No);
        QTest::mouseClick(window.sbDeleteAll(), Qt::LeftButton);
        QCOMPARE(qtText(rig.fixture.prompts.lastMessage().text),
                 QString::fromUtf8("Удалить все файлы? "));
        QCOMPARE(window.lbOut()->count(), 2);
        // Yes deletes the files whose name says ".sgn.xml".
        rig.fixture.prompts.answerNext(PromptAnswer::Yes);
        QTest::mouseClick(window.sbDeleteAll(), Qt::LeftButton);
        QCOMPARE(listed(window), QStringList{"c_sgn.xml"});
        QVERIFY(fs::exists(rig.fixture.work.file("Out/notes.txt")));

        // Only "c_sgn.xml" is left; once it goes too the buttons go.
        fs::remove(rig.fixture.work.file("Out/c_sgn.xml"));
        // The list is read again when the text of the field changes, and setting the same text
        // again is no change. The extra blank makes the second call a real one.
        window.edFilename()->setText(qtText(source.string()) + " ");
        window.edFilename()->setText(qtText(source.string()));
        // The box depends on the "Out" folder, which still exists and holds notes.txt; the two
        // buttons depend on the list having entries. Clearing the field names no folder, and then
        // the box goes as well.
        QVERIFY(window.gbOut()->isVisibleTo(&window));
        QCOMPARE(window.lbOut()->count(), 0);
        QVERIFY(!window.sbDeleteAll()->isVisibleTo(&window));
        QVERIFY(!window.sbDelete()->isVisibleTo(&window));
        window.edFilename()->clear();
        QVERIFY(window.gbOut()->isHidden());
    }

    void leavingTheFileFieldWritesTheDeclarationsKeyFields() {
        SigningWindowRig rig;
        SigningWindow& window = *rig.window;
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        const fs::path source = rig.fixture.sample("statistical-declaration.xml", "sd.xml");
        window.edFilename()->setFocus();
        window.edFilename()->setText(qtText(source.string()));
        // Any other widget that takes the focus would do; setting the text alone writes nothing to
        // the protocol.
        window.cbStructControl()->setFocus();
        QCOMPARE(protocolLines(window),
                 (QStringList{QString::fromUtf8("Тип док-та      СД"),
                              QString::fromUtf8("Дата заполнения 2024-07-05"),
                              QString::fromUtf8("Исх.номер      СД-0088/07")}));

        // Another file clears the protocol; a missing one is named and the
        // focus goes back into the field.
        const std::size_t shown = rig.fixture.prompts.records().size();
        window.edFilename()->setFocus();
        window.edFilename()->setText(qtText((source.parent_path() / "gone.xml").string()));
        // The protocol is cleared as soon as the text changes, while the focus is still in the
        // field.
        QVERIFY(window.meDoc()->toPlainText().isEmpty());
        window.cbStructControl()->setFocus();
        // Exactly one more message: sending the focus back into the field must not report the same
        // file again.
        QCOMPARE(rig.fixture.prompts.records().size(), shown + 1);
        QCOMPARE(qtText(rig.fixture.prompts.lastMessage().text),
                 QString::fromUtf8("Файл не существует "));
        // The focus may come back only after the focus change in progress has been dealt with, so
        // the check keeps processing events until it does.
        QTRY_VERIFY(window.edFilename()->hasFocus());
    }

    // Tab out of the field goes to "..." first: the keyboard path leaves the
    // field like any other move, so the key fields and a missing file are
    // reported there too.
    void leavingTheFileFieldWithTabReportsLikeAnyOtherMove() {
        SigningWindowRig rig;
        SigningWindow& window = *rig.window;
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        const fs::path source = rig.fixture.sample("statistical-declaration.xml", "sd.xml");
        window.edFilename()->setFocus();
        window.edFilename()->setText(qtText(source.string()));
        QTest::keyClick(window.edFilename(), Qt::Key_Tab);
        // The focus rests on the button beside the field, so the lines below were written on the
        // way there, with no further move.
        QCOMPARE(QApplication::focusWidget()->objectName(), QString("sbOpen"));
        QCOMPARE(protocolLines(window).size(), 3);
        QCOMPARE(protocolLines(window).at(2), QString::fromUtf8("Исх.номер      СД-0088/07"));

        const std::size_t shown = rig.fixture.prompts.records().size();
        window.edFilename()->setFocus();
        window.edFilename()->setText(qtText((source.parent_path() / "gone.xml").string()));
        QTest::keyClick(window.edFilename(), Qt::Key_Tab);
        // The count is compared with the one taken before the move, so a missing report and a
        // double one both fail.
        QCOMPARE(rig.fixture.prompts.records().size(), shown + 1);
        QCOMPARE(qtText(rig.fixture.prompts.lastMessage().text),
                 QString::fromUtf8("Файл не существует "));
        QTRY_VERIFY(window.edFilename()->hasFocus());
    }

    // The hidden "Проверка подписи": off and out of the menu at first;
    // Ctrl+Alt+V switches it on, and a fresh signature is then checked at once.
    void hiddenSignatureCheckVerifiesAFreshSignature() {
        SigningWindowRig rig;
        SigningWindow& window = *rig.window;
        const fs::path source = rig.fixture.sample("goods-declaration-r055.xml", "dt_0002.xml");
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QVERIFY(window.miVerify() != nullptr);
        QCOMPARE(window.miVerify()->text(), QString::fromUtf8("Проверка подписи"));
        QVERIFY(!window.miVerify()->isVisible());
        QVERIFY(!window.miVerify()->isChecked());

        window.edFilename()->setText(qtText(source.string()));
        QTest::mouseClick(window.btnSignAll(), Qt::LeftButton);
        // Counts the message with a full stop, which belongs to the check after signing. The
        // menu's own check says "Подпись верна! " and would not be counted.
        auto checks = [&rig] {
            int count = 0;
            for (const auto& text : rig.fixture.prompts.messageTexts())
                count += text == "Подпись верна." ? 1 : 0;
            return count;
        };
        QCOMPARE(checks(), 0);

        // The key goes to the window as a whole, as a shortcut does, and it both checks the item
        // and puts it into the menu.
        QTest::keyClick(&window, Qt::Key_V, Qt::ControlModifier | Qt::AltModifier);
        QVERIFY(window.miVerify()->isChecked());
        QVERIFY(window.miVerify()->isVisible());
        // The first run left this file. With it gone, finding it again below proves that the
        // second run wrote it.
        fs::remove(source.parent_path() / "Out" / "dt_0002.sgn.xml");
        QTest::mouseClick(window.btnSignAll(), Qt::LeftButton);
        QCOMPARE(checks(), 1);
        QVERIFY(fs::exists(source.parent_path() / "Out" / "dt_0002.sgn.xml"));
    }

    // The progress bar goes over the run's steps while it runs and is gone
    // at the end, whether the run signed or stopped.
    void progressBarFollowsTheRunsSteps() {
        SigningWindowRig rig;
        SigningWindow& window = *rig.window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QProgressBar* bar = window.pbSign();
        QVERIFY(bar != nullptr);
        QVERIFY(!bar->isVisible());
        QList<int> values;
        bool shownDuringRun = true;
        // Connected before the run, which finishes inside the click: looking at the bar afterwards
        // would show only that it is hidden.
        connect(bar, &QProgressBar::valueChanged, this, [&](int value) {
            values << value;
            // The final value is left out of the visibility check, so the bar may be hidden at the
            // moment it is reached.
            if (value < kRunSteps)
                shownDuringRun = shownDuringRun && bar->isVisible();
        });
        const fs::path source = rig.fixture.sample("goods-declaration-r055.xml", "dt_0003.xml");
        window.edFilename()->setText(qtText(source.string()));
        QTest::mouseClick(window.btnSignAll(), Qt::LeftButton);
        QVERIFY(fs::exists(source.parent_path() / "Out" / "dt_0003.sgn.xml"));
        // valueChanged is emitted only when the value differs from the one before. The list
        // therefore shows the order of the steps and that none was passed over, but not a step set
        // twice.
        QCOMPARE(values, (QList<int>{0, 1, 2, 3, 4, kRunSteps}));
        QVERIFY(shownDuringRun);
        QVERIFY(!bar->isVisible());

        // A run that stops at its first step: the bar still goes away.
        values.clear();
        window.edFilename()->setText(qtText((source.parent_path() / "gone.xml").string()));
        QTest::mouseClick(window.btnSignAll(), Qt::LeftButton);
        // The bar starts again from 0 although the last run left it at kRunSteps, and a run that
        // stops early still brings it to the end value.
        QCOMPARE(values.first(), 0);
        QCOMPARE(values.last(), kRunSteps);
        QVERIFY(!bar->isVisible());
    }

    void tabGoesFromTheFileThroughTheRunToTheSignedFiles() {
        // The suite's name is needed here: under the product the portal button is hidden and would
        // drop out of the tab order.
        SigningWindowRig rig("Norim.exe");
        SigningWindow& window = *rig.window;
        const fs::path source = rig.fixture.sample("goods-declaration-r055.xml", "dt.xml");
        // A signed file beside the source brings up the list and both delete buttons; without it
        // Tab would pass them by.
        rig.fixture.work.write("Out/dt.sgn.xml", "<x/>");
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        window.edFilename()->setText(qtText(source.string()));
        window.edFilename()->setFocus();
        QStringList visited;
        for (int i = 0; i < 10; ++i) {
            // The key goes to whichever widget has the focus now, so one wrong stop shows in all
            // that follow. There are ten stops, and the tenth is the file field again, which
            // closes the ring. The protocol is a text editor, so this also shows that Tab moves on
            // from it.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(visited, (QStringList{"sbOpen", "cbStructControl", "btnSignAll", "sbPortal",
                                       "meDoc", "ed_FileNameSgn", "lbOut", "sbDeleteAll",
                                       "sbDelete", "ed_Filename"}));
        // Alt+Ф brings the focus back into the file field.
        window.lbOut()->setFocus();
        const QChar ef(0x0424);  // "Ф", the label's mnemonic
        // Qt::Key has no named value for a Cyrillic letter. The key code is the character's
        // Unicode value, 0x0424, and the text is passed along with it.
        QTest::sendKeyEvent(QTest::Click, &window, Qt::Key(ef.unicode()), QString(ef),
                            Qt::AltModifier);
        QVERIFY(window.edFilename()->hasFocus());
    }

    void modeMenuSwitchesTheBottomLabelAndClosingSavesTheChoice() {
        SigningWindowRig rig;
        SigningWindow& window = *rig.window;
        window.show();
        QSignalSpy changed(&window, &SigningWindow::statusLinesChanged);
        QVERIFY(window.modeAction(settings::SigningMode::Norim)->isChecked());
        // Hidden in the menu, but the action still works when triggered, as the test with the
        // local service does.
        QVERIFY(!window.modeAction(settings::SigningMode::NTClient)->isVisible());

        window.modeAction(settings::SigningMode::STBCrypt)->trigger();
        QCOMPARE(window.laSign()->text(), QString::fromUtf8("Подпись: STBCrypt (v.1.4.2)"));
        // The form takes the mode on the switch itself; the file follows only when the window
        // closes.
        QCOMPARE(rig.form.signingMode, settings::SigningMode::STBCrypt);
        QVERIFY(window.certificateLine().startsWith(QString::fromUtf8("Cертификат по: ")));

        // Set before the switch, because switching to the ID card reads this name to build the
        // certificate line.
        rig.form.attributeCertificateFile = "/cards/ivanov.acr";
        window.modeAction(settings::SigningMode::IdCard)->trigger();
        QCOMPARE(window.laSign()->text(),
                 QString::fromUtf8("Подпись: ID-карта (CMS-формат) (v.1.4.2)"));
        QCOMPARE(
            window.certificateLine(),
            QString::fromUtf8(" Атриб.сертификат по 31.12.2027  УНП 291456789 /cards/ivanov.acr"));
        QVERIFY(window.modeAction(settings::SigningMode::IdCard)->isChecked());
        QVERIFY(!window.modeAction(settings::SigningMode::STBCrypt)->isChecked());
        // At least one signal for each of the two switches. It is a lower bound, so a switch may
        // report more than one changed line.
        QVERIFY(changed.count() >= 2);

        // "Каноникализация D7" and the clipboard item are settings too.
        window.miCanonL()->trigger();
        window.miCopyFileName()->trigger();
        window.reject();
        // Loaded from disk afresh, with the opposite of the expected value as each default, so a
        // key that was not written cannot pass as saved.
        IniFile saved = IniFile::load(rig.settingsFile());
        QVERIFY(saved.readBool("Sign", "SignatureID_Card", false));
        QVERIFY(!saved.readBool("Sign", "SignatureNorim", true));
        QVERIFY(!saved.readBool("Sign", "CanonL", true));
        QVERIFY(saved.readBool("Sign", "FileNameClipBrd", false));
        QVERIFY(!rig.fixture.certificate.providerFound);

        // Opened again, the window shows what was saved and reads it back.
        window.show();
        QVERIFY(window.modeAction(settings::SigningMode::IdCard)->isChecked());
        QVERIFY(!window.miCanonL()->isChecked());
        QVERIFY(!window.runSettings().canonL);
        QVERIFY(window.runSettings().fileNameToClipboard);
        QCOMPARE(window.runSettings().mode, settings::SigningMode::IdCard);
    }

    // What the settings dialog's "Сохранить" hands over reaches the window
    // without it being shown: the mode line, the certificate line, the folder.
    void takesTheSavedSettingsFromTheSettingsDialog() {
        SigningWindowRig rig;
        SigningWindow& window = *rig.window;
        QSignalSpy changed(&window, &SigningWindow::statusLinesChanged);
        // Changing the form alone does not touch the window; the label and the menu follow at
        // applySavedSettings().
        rig.form.signingMode = settings::SigningMode::STBCrypt;
        window.applySavedSettings();
        QCOMPARE(window.laSign()->text(), QString::fromUtf8("Подпись: STBCrypt (v.1.4.2)"));
        QVERIFY(window.modeAction(settings::SigningMode::STBCrypt)->isChecked());

        const std::optional<std::string> line = window.loadCertificateOfForm(rig.form);
        QVERIFY(line.has_value());
        // The returned line and the displayed one are the same text, so a caller can show it
        // elsewhere without building it again.
        QCOMPARE(window.certificateLine(), qtText(*line));
        QVERIFY(window.certificateLine().startsWith(QString::fromUtf8("Cертификат по: ")));

        window.showAttributeCertificateLine(" Атриб.сертификат по 31.12.2027  УНП 291456789 ");
        QCOMPARE(window.certificateLine(),
                 QString::fromUtf8(" Атриб.сертификат по 31.12.2027  УНП 291456789 "));
        // One signal at least for each of the three calls: the saved settings, the loaded
        // certificate and the attribute certificate line.
        QVERIFY(changed.count() >= 3);
    }

    void theLongCommandLineClosesWithoutSaving() {
        SigningWindowRig rig("Kordon", 13);
        SigningWindow& window = *rig.window;
        window.show();
        window.modeAction(settings::SigningMode::STBCrypt)->trigger();
        window.reject();
        // Memory and disk differ on purpose here: the form holds STBCrypt for the rest of the
        // process, while the file still says Norim.
        QCOMPARE(rig.form.signingMode, settings::SigningMode::STBCrypt);
        QVERIFY(IniFile::load(rig.settingsFile()).readBool("Sign", "SignatureNorim", false));
    }

    void structureControlBoxShowsItsStateAndReachesTheRun() {
        SigningWindowRig rig;
        SigningWindow& window = *rig.window;
        QVERIFY(window.cbStructControl()->isChecked());
        QVERIFY(window.laStructControl()->text().isEmpty());
        window.cbStructControl()->setChecked(false);
        QCOMPARE(window.laStructControl()->text(),
                 QString::fromUtf8("Структурный контроль отключен!"));
        // runSettings() collects what a run would use from the controls as they are now, so it
        // shows a changed box or menu item without signing anything.
        QVERIFY(!window.runSettings().structureControl);
        window.miDebugCanon()->trigger();
        QVERIFY(window.runSettings().debugCanon);

        // With the box off an invalid declaration is signed without the
        // schema line; with it on the run stops at the schema.
        const fs::path source = rig.fixture.sample("goods-declaration-r055.xml", "bad.xml");
        std::string text = testing::readFileBytes(source);
        // The 27 characters replaced are the opening tag itself, which is put back after the new
        // element. The document only gains an element: still well-formed, but no longer what the
        // schema allows.
        text.replace(text.find("<casdo:DeclarationKindCode>"), 27,
                     "<casdo:Unexpected>1</casdo:Unexpected><casdo:DeclarationKindCode>");
        rig.fixture.work.write("bad.xml", text);
        window.cbStructControl()->setChecked(true);
        window.edFilename()->setText(qtText(source.string()));
        QVERIFY(!window.signFile());
        // Only the start is compared, since the rest of the message may go into what the schema
        // objected to.
        QVERIFY(qtText(rig.fixture.prompts.lastMessage().text)
                    .startsWith(QString::fromUtf8("Не пройден структурный контроль!")));
        window.cbStructControl()->setChecked(false);
        // Same file and same window: the box alone decides between refusal and a signature.
        QVERIFY(window.signFile());
    }

    void productHidesTheSettingsMenusAndThePortal() {
        SigningWindowRig product("Kordon");
        product.window->show();
        QVERIFY(!product.window->settingsMenu()->menuAction()->isVisible());
        QVERIFY(!product.window->aboutAction()->isVisible());
        QVERIFY(!product.window->exitAction()->isVisible());
        // isHidden() asks whether the button itself was hidden, and isVisibleTo() whether it would
        // show with its window, so neither depends on what covers it on the screen.
        QVERIFY(product.window->portalButton()->isHidden());

        SigningWindowRig suite("Norim.exe");
        SigningWindow& window = *suite.window;
        window.show();
        QVERIFY(window.settingsMenu()->menuAction()->isVisible());
        QVERIFY(window.aboutAction()->isVisible());
        QVERIFY(window.exitAction()->isVisible());
        QVERIFY(window.portalButton()->isVisibleTo(&window));
        QVERIFY(!testing::saveWindowShot(window, "signing-window-suite").isEmpty());

        // The portal opens in the desktop's browser: the service's address,
        // or the portal's home page when none is set.
        QDesktopServices::setUrlHandler("https", this, "openUrl");
        openedUrls_.clear();
        // The button does two things: a click on it opens the portal's home page, while its menu
        // leads to the single services.
        QTest::mouseClick(window.portalButton(), Qt::LeftButton);
        const QList<QAction*> items = window.portalButton()->menu()->actions();
        QCOMPARE(items.size(), 12);
        QCOMPARE(items[1]->text(), QString::fromUtf8("Транзитные декларации (услуга 3.00.03)"));
        // Menu order and address order differ: the item at position 1 opens the address the rig
        // stored at index 2.
        items[1]->trigger();
        // The handler belongs to the whole process and not to this window, so it is taken off once
        // the clicks are done.
        QDesktopServices::unsetUrlHandler("https");
        QCOMPARE(openedUrls_,
                 (QStringList{"https://portal.gov.by/", "https://portal.example/3.00.03"}));

        // "Выход" closes through the close rules.
        QVERIFY(window.isVisible());
        window.exitAction()->trigger();
        QVERIFY(!window.isVisible());
        QVERIFY(IniFile::load(suite.settingsFile()).readBool("Sign", "SignatureNorim", false));
    }

    void certificatesMenuTakesTheChosenCertificate() {
        SigningWindowRig rig;
        SigningWindow& window = *rig.window;
        window.show();
        // Emptied first, so the serial number found below can only have come from the chosen
        // certificate.
        rig.form.serialNumber.clear();
        window.miCertificates()->trigger();
        QCOMPARE(rig.chooserCalls, 1);
        QCOMPARE(qtText(rig.form.serialNumber),
                 qtText(testing::TestSigner::shared().issued.serialText));
        QVERIFY(window.certificateLine().contains(QString::fromUtf8("УНП: 291456789")));
    }

    // "Атрибутный сертификат" opens the settings dialog, where the ID card's
    // file is chosen, under the product too; the replica's item is there but hidden.
    void attributeCertificateItemsOpenTheSettingsAndTheReplica() {
        SigningWindowRig rig("Kordon");
        SigningWindow& window = *rig.window;
        window.show();
        QCOMPARE(window.miAttributeCertificate()->text(),
                 QString::fromUtf8("Атрибутный сертификат"));
        QVERIFY(window.miAttributeCertificate()->isVisible());
        window.miAttributeCertificate()->trigger();
        QCOMPARE(rig.settingsDialogCalls, 1);

        QCOMPARE(
            window.miReadAttributeCertificates()->text(),
            QString::fromUtf8("Чтение аттрибутного сертификата из БД аттрибутных сертификатов"));
        QVERIFY(!window.miReadAttributeCertificates()->isVisible());
        // Hiding takes the item out of the menu but leaves the action working, so the callback
        // runs.
        window.miReadAttributeCertificates()->trigger();
        QCOMPARE(rig.exportCalls, 1);
        // Ctrl+Alt+A puts the hidden item into the menu, and takes it out again.
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // The shortcut toggles: the first press shows the item, the second hides it again.
        QTest::keyClick(&window, Qt::Key_A, Qt::ControlModifier | Qt::AltModifier);
        QVERIFY(window.miReadAttributeCertificates()->isVisible());
        QTest::keyClick(&window, Qt::Key_A, Qt::ControlModifier | Qt::AltModifier);
        QVERIFY(!window.miReadAttributeCertificates()->isVisible());
    }

    // NTClient mode through the local signing service's stand-in, then the
    // CMS message opened back with "Расшифровать криптографическое сообщение (CMS)".
    void signsABatchShowingItsProgressAndItsResults() {
        SigningWindowRig rig;
        SigningWindow& window = *rig.window;
        std::vector<fs::path> files;
        for (int i = 1; i <= 4; ++i)
            files.push_back(rig.fixture.sample("goods-declaration-r055.xml",
                                               "dt_" + std::to_string(i) + ".xml"));
        // The file that is no customs document goes in at index 2, which gives dt_1, dt_2, dt_x,
        // dt_3, dt_4. The failure thus has good documents on both sides, and the ones after it
        // show that the batch goes on.
        files.insert(files.begin() + 2, rig.fixture.work.write("dt_x.xml", "<a>not customs</a>"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QStringList progressTexts;
        QString runningShot;
        // Connected before the call, because signBatch() returns only when the batch is over. The
        // signal comes while the progress dialog exists, so the dialog is looked up by its object
        // name in here.
        connect(&window, &SigningWindow::batchDocumentStarted, this, [&](int index, int count) {
            auto* progress = window.findChild<QProgressDialog*>("pdBatch");
            // Inside the lambda a failed QVERIFY marks the test as failed but returns only from
            // the lambda; the batch runs on.
            QVERIFY(progress != nullptr);
            progressTexts << progress->labelText().section('\n', 0, 0);
            QCOMPARE(progress->maximum(), count);
            // The index counts from 0, so this is the fourth document, while the label text counts
            // from 1.
            if (index == 3) {
                runningShot = testing::saveWindowShot(window, "signing-window-batch-running");
                testing::saveWindowShot(*progress, "signing-window-batch-progress");
            }
        });
        const documents::BatchReport report = window.signBatch(files);
        QCOMPARE(progressTexts,
                 (QStringList{"документ 1 из 5", "документ 2 из 5", "документ 3 из 5",
                              "документ 4 из 5", "документ 5 из 5"}));
        QVERIFY(!runningShot.isEmpty());
        QCOMPARE(report.count(documents::BatchOutcome::Signed), 4);
        QCOMPARE(report.count(documents::BatchOutcome::Failed), 1);
        // A failure inside a batch goes into the report and the protocol; a message box would hold
        // up the remaining documents.
        QVERIFY(rig.fixture.prompts.messageTexts().empty());
        // Each document's protocol section is in the window's protocol.
        QCOMPARE(protocolLines(window).filter(QString::fromUtf8("==== Пакет: документ ")).size(),
                 5);
        QVERIFY(protocolLines(window).contains(
            QString::fromUtf8("Документов: 5, подписано: 4, ошибок: 1")));
        QVERIFY(window.btnSignAll()->isEnabled());

        BatchResultsDialog* results = window.batchResults();
        // The results are already open when signBatch() returns and do not block the test, so it
        // can go on using both windows.
        QVERIFY(results != nullptr);
        QVERIFY(results->isVisible());
        QCOMPARE(results->windowTitle(), QString::fromUtf8("Результаты пакета"));
        QCOMPARE(results->tvResults()->rowCount(), 5);
        QCOMPARE(results->tvResults()->columnCount(), 6);
        // Row 2 is dt_x, as rows keep the order of the files. Column 3 holds the outcome and
        // column 5 the reason for the failure.
        QCOMPARE(results->tvResults()->item(2, 3)->text(), QString::fromUtf8("ошибка"));
        QVERIFY(results->tvResults()->item(2, 5)->text().contains(
            QString::fromUtf8("Недопустимый тип декларации")));
        // The last row is dt_4, and column 4 names its output. The expected path comes from the
        // same function that gives the signed file its place.
        QCOMPARE(results->tvResults()->item(4, 4)->text(),
                 qtText(signature::signedOutputFile(files[4]).string()));
        QVERIFY(!testing::saveWindowShot(*results, "signing-window-batch-results").isEmpty());
        QVERIFY(!testing::saveWindowShot(window, "signing-window-batch-after").isEmpty());

        results->btCopy()->click();
        QCOMPARE(rig.fixture.clipboard.text(), documents::batchReportText(report));
        // The name is given without an extension, and saving adds it: "results" is written as
        // results.csv.
        const fs::path csv = rig.fixture.work.path() / "results";
        rig.fixture.prompts.answerNextText(csv.string());
        results->btSaveCsv()->click();
        QCOMPARE(testing::readFileBytes(csv.string() + ".csv"), documents::batchReportCsv(report));
        results->close();
    }

    void cancelStopsTheBatchBetweenDocuments() {
        SigningWindowRig rig;
        SigningWindow& window = *rig.window;
        std::vector<fs::path> files;
        for (int i = 1; i <= 6; ++i)
            files.push_back(rig.fixture.sample("goods-declaration-r055.xml",
                                               "dt_" + std::to_string(i) + ".xml"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The user presses Cancel while the third document is signed.
        connect(&window, &SigningWindow::batchDocumentStarted, this, [&](int index, int) {
            // Index 2 is the third document. Its signing is finished and not broken off, so three
            // are signed and the other three are reported as cancelled.
            if (index == 2)
                window.findChild<QProgressDialog*>("pdBatch")->cancel();
        });
        const documents::BatchReport report = window.signBatch(files);
        QVERIFY(report.cancelled);
        QCOMPARE(report.count(documents::BatchOutcome::Signed), 3);
        QCOMPARE(report.count(documents::BatchOutcome::Cancelled), 3);
        // The list shows the "Out" folder of the file named in the field. That field is empty
        // here, so it stays empty although three files were written.
        QCOMPARE(listed(window).size(), 0);  // the file field names none of them
        QStringList out;
        for (const auto& entry : fs::directory_iterator(rig.fixture.work.path() / "Out"))
            out << qtText(entry.path().filename().string());
        // A directory is listed in no fixed order, so the names are sorted before they are
        // compared.
        out.sort();
        QCOMPARE(out, (QStringList{"dt_1.sgn.xml", "dt_2.sgn.xml", "dt_3.sgn.xml"}));
        window.batchResults()->close();
    }

    void signsThroughTheLocalServiceAndOpensTheMessage() {
        SigningWindowRig rig;
        stand::SigningServiceStand service(
            {.providerRoot = testing::TestSigner::shared().root.path(),
             .port = 0,
             .certificateSerial = {},
             .errorCode = std::nullopt});
        // Port 0 lets the system pick a free one, so the address is known only after the start and
        // baseUrl() is asked for later.
        service.start();
        testing::TemporaryFolder logs;
        transport::TransportLog log(logs.file("transport.log"), rig.clock);
        transport::HttpTransport http(log, rig.fixture.prompts);
        // The rig was built with a null transport; its callback hands out this one from now on.
        // The rig does not own it.
        rig.serviceTransport = &http;
        rig.settings.localServiceUrl = service.baseUrl();
        SigningWindow& window = *rig.window;
        window.show();
        window.modeAction(settings::SigningMode::IdCard)->trigger();
        QCOMPARE(rig.form.signingMode, settings::SigningMode::IdCard);
        // The ID card has no attribute certificate: nothing is written.
        const fs::path source = rig.fixture.sample("guarantee-certificate.xml", "gc.xml");
        window.edFilename()->setText(qtText(source.string()));
        QVERIFY(!window.signFile());
        // The refusal comes before any output, so not even the folder is created.
        QVERIFY(!fs::exists(source.parent_path() / "Out"));

        // The mode can be changed between two runs on the same window, and the file field keeps
        // its document.
        window.modeAction(settings::SigningMode::NTClient)->trigger();
        QCOMPARE(window.laSign()->text(),
                 QString::fromUtf8("Подпись: NTClient (CMS-формат) (v.1.4.2)"));
        std::optional<fs::path> result = window.signFile();
        QVERIFY2(result, rig.fixture.prompts.lastMessage().text.c_str());
        // A CMS message is no XML file, so the extension changes too: gc.xml gives gc.sgn.sig, not
        // gc.sgn.xml.
        QCOMPARE(*result, source.parent_path() / "Out" / "gc.sgn.sig");
        QCOMPARE(window.edFileNameSgn()->text(), qtText(result->string()));

        QCOMPARE(window.miCryptoDecode()->text(),
                 QString::fromUtf8("Расшифровать криптографическое сообщение (CMS)"));
        rig.fixture.prompts.answerNextText(result->string());
        window.miCryptoDecode()->trigger();
        // The content goes beside the message under a name of its own, with "_in" after the first
        // part: gc.sgn.sig gives gc_in.sgn.sig, so the message is not overwritten.
        const fs::path content = source.parent_path() / "Out" / "gc_in.sgn.sig";
        QCOMPARE(qtText(rig.fixture.prompts.lastMessage().text),
                 qtText("Сохранено в файле  " + content.string()));
        // The message carries the document itself, so opening it gives back readable XML.
        QVERIFY(testing::readFileBytes(content).find("<GC><Declarant ID=\"gc\">") !=
                std::string::npos);
        window.reject();
        QVERIFY(IniFile::load(rig.settingsFile()).readBool("Sign", "SignatureNTClient", false));
    }

private:
    // Filled by openUrl() and kept for the life of the test object, so a test clears it before it
    // counts on its content.
    QStringList openedUrls_;
};

}  // namespace kordon::ui

int main(int argc, char* argv[]) {
    // Has to exist before any widget is made, and so before the tests run.
    QApplication application(argc, argv);
    // Called once here, ahead of the tests, so the windows they build come after it.
    kordon::ui::setUpProcessFormats(application);
    kordon::ui::SigningWindowTest test;
    // The result is the number of failed tests, so the process ends with 0 only when all of them
    // passed.
    return QTest::qExec(&test, argc, argv);
}

#include "SigningWindowTest.moc"

/*
 * Drives the settings dialog through clicks, key presses and direct field edits, then checks its
 * widgets, the in-memory settings and the bytes of the settings file. A rig writes a Windows-1251
 * settings file into a temporary installation folder and builds the dialog over it, so the load
 * path has already run when a test starts. Hooks and scripted prompts stand in for the certificate
 * lookup, file pickers and message boxes, and their records are what the tests inspect afterwards.
 * Modal child dialogs are handled by a zero-delay timer armed before the click that opens them,
 * because that click does not return until the child closes. The import and request tests use a
 * real software key provider, and one test talks to a running gateway stand.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <memory>

#include "StandFixture.h"
#include "TestPki.h"
#include "WindowShot.h"
#include "base/IniFile.h"
#include "base/TextCodec.h"
#include "certificates/AttributeCertificate.h"
#include "crypto/CertificateRequest.h"
#include "crypto/FileIo.h"
#include "crypto/StandardKeyContainer.h"
#include "support/ScriptedPrompts.h"
#include "support/TemporaryFolder.h"
#include "transport/HttpTransport.h"
#include "ui/app/Application.h"
#include "ui/app/QtText.h"
#include "ui/settings/CertificateChooser.h"
#include "ui/settings/CertificateRequestDialog.h"
#include "ui/settings/KeyImportDialog.h"
#include "ui/settings/ProxyDialog.h"
#include "ui/settings/SettingsWindow.h"

namespace kordon::ui {
namespace {

// A settings file as the suite leaves it (Windows-1251 bytes, CR LF), with a
// section the dialog does not know.
const std::string kStoredSettings =
    "[CERT]\r\nSERIALNOMER=40 00 1A 2B 3C 4D\r\nISSUER=ГосСУОК\r\n"
    "[FILE]\r\nIN=/home/declarant/XML\r\n"
    "[OAIS]\r\nСonnectOAIS=https://portal.gov.by/cabinet\r\n"
    "ConnectOAIS_DTT=https://portal.gov.by/transit\r\n"
    "UserIdServiceOAIS=0f6c8a1e-5b7d-4c3a-9e2f-1a2b3c4d5e6f\r\n"
    "TokenISZL=6a1f0c3e-2d4b-4e8a-9c7f-5b3d2e1a0f9c\r\n"
    "WEB_SERVICE_URL=https://ecd.customs.gov.by:10446/ServiceISZL/ecd/v1/\r\n"
    "Limit=50\r\nFileIn_Del=0\r\n"
    "[Sign]\r\nSignatureNorim=1\r\n"
    "[PROXY]\r\nServer=proxy.local\r\nPort=3128\r\n"
    "[Other]\r\nKept=как было\r\n";

// One dialog over a settings file in a pretend installation folder.
struct DialogRig {
    // The hooks and the environment may hold references or pointers to a test's locals, so those
    // locals have to be declared before the rig and outlive it.
    explicit DialogRig(const std::string& executable = "Kordon",
                       const std::string& settingsText = kStoredSettings,
                       SettingsDialogHooks hooks = {},
                       settings::SettingsEnvironment environment = {})
        : install(executable) {
        // Empty text writes no file at all, which is different from writing an empty one. The text
        // is held as UTF-8 in the source and converted here, since the dialog reads Windows-1251.
        if (!settingsText.empty())
            install.folder().write("Shlagbaum.ini", utf8ToWindows1251(settingsText));
        // The file has to be in place before this point: the constructor loads it and fills both
        // the form and the settings passed by reference.
        dialog = std::make_unique<SettingsWindow>(install.installDir(), form, settings,
                                                  std::move(environment), prompts, http,
                                                  std::move(hooks));
    }

    // Raw bytes, so a before-and-after comparison also notices changes in encoding, line ends or
    // section order that a parsed view would hide.
    std::string fileBytes() const { return testing::readFileBytes(settingsFile()); }
    std::filesystem::path settingsFile() const { return install.installDir().settingsFile(); }
    // Parsed anew on each call, so it shows what is on disk now and not what the dialog holds in
    // memory.
    IniFile ini() const { return IniFile::load(settingsFile()); }

    // Member order matters from here on: each later member may refer to an earlier one, and
    // destruction runs the other way round. Moving a member above something it uses would hand it
    // an object that is not yet constructed.
    testing::TemporaryInstallDir install;
    testing::ScriptedPrompts prompts;
    // A fixed date, 16 December 2026, used for the transport log so that it does not depend on the
    // day of the run.
    testing::ManualClock clock{std::chrono::sys_days{std::chrono::year{2026} / 12 / 16}};
    testing::TemporaryFolder logs;
    // Needs both the folder and the clock above, which is why they come first.
    transport::TransportLog log{logs.file("transport.log"), clock};
    transport::HttpTransport http{log, prompts};
    // The form and the settings belong to the rig and are shared with the dialog, so tests can
    // tell what was committed from what is merely typed into a field.
    settings::SettingsForm form;
    settings::TSettings settings;
    // Last, so the dialog is destroyed first, while the form, settings, prompts and transport it
    // refers to still exist.
    std::unique_ptr<SettingsWindow> dialog;
};

// A click on a radio button's indicator.
void clickRadio(QRadioButton* button) {
    // QTest clicks the middle of a widget by default, and a radio button stretched wider than its
    // text ignores a click there. Six pixels from the left at half height, for example (6, 10) on
    // a button 20 high, lands on the indicator.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

// Looks for the text anywhere in the file after converting it to the file's encoding. Callers end
// the line with CR LF to pin the whole value: "Limit=20" alone would also match "Limit=200".
bool contains(const std::string& bytes, const std::string& utf8Line) {
    return bytes.find(utf8ToWindows1251(utf8Line)) != std::string::npos;
}

}  // namespace

// Every test function builds its own rig, so the tests do not depend on the order they run in. The
// class is declared in a source file, so its meta-object code has to be included at the end of
// that file, or the private slots would not link.
class SettingsWindowTest : public QObject {
    Q_OBJECT

private slots:
    void creationLoadsTheFileIntoTheFields() {
        DialogRig rig;
        SettingsWindow& d = *rig.dialog;
        QCOMPARE(d.edSerial()->text(), QString("40 00 1A 2B 3C 4D"));
        QCOMPARE(d.edIssuer()->text(), qtText("ГосСУОК"));
        QVERIFY(!d.edIssuer()->isEnabled());
        // The stored address ends in v1 and the field shows v2: loading moves the old service
        // version to the new one.
        QCOMPARE(d.edWebServiceUrl()->text(),
                 QString("https://ecd.customs.gov.by:10446/ServiceISZL/ecd/v2/"));
        QCOMPARE(d.edToken()->echoMode(), QLineEdit::Password);
        QCOMPARE(d.edLimit()->text(), QString("50"));
        QVERIFY(!d.cbDeleteSources()->isChecked());
        QCOMPARE(d.mePortalAddress(0)->toPlainText(), QString("https://portal.gov.by/cabinet"));
        QCOMPARE(d.mePortalAddress(2)->toPlainText(), QString("https://portal.gov.by/transit"));
        // SignatureNorim=1 in the file corresponds to the first button, index 0.
        QVERIFY(d.rbMode(0)->isChecked());
        // Construction alone fills the shared settings; the dialog has not been shown here.
        QCOMPARE(rig.settings.pageSize, 50);
    }

    void closingDropsUnsavedChanges() {
        DialogRig rig;
        SettingsWindow& d = *rig.dialog;
        // Taken after construction, so the later comparison covers only what showing, editing and
        // closing do to the file.
        const std::string before = rig.fileBytes();
        d.show();
        d.edToken()->setText("11111111-2222-3333-4444-555555555555");
        d.edLimit()->setText("7");
        d.cbDeleteSources()->setChecked(true);
        clickRadio(d.rbMode(1));
        // Proves the click really moved the mode. Without this the later check that button 0 is
        // selected would pass even if the click had missed.
        QCOMPARE(d.signingModeIndex(), 1);
        d.close();  // the window button

        QVERIFY(!d.isVisible());
        QCOMPARE(rig.fileBytes(), before);
        // The fields themselves go back to the stored values, because the same dialog object can
        // be shown again, as the second half of this test does.
        QCOMPARE(d.edToken()->text(), QString("6a1f0c3e-2d4b-4e8a-9c7f-5b3d2e1a0f9c"));
        QCOMPARE(d.edLimit()->text(), QString("50"));
        QVERIFY(!d.cbDeleteSources()->isChecked());
        QVERIFY(d.rbMode(0)->isChecked());
        // The shared form and the settings are checked apart from the widgets: a typed value must
        // not have slipped into either of them.
        QCOMPARE(rig.form.token, std::string("6a1f0c3e-2d4b-4e8a-9c7f-5b3d2e1a0f9c"));
        QCOMPARE(rig.settings.token, std::string("6a1f0c3e-2d4b-4e8a-9c7f-5b3d2e1a0f9c"));

        // Esc closes the same way.
        d.show();
        d.edUserId()->setText("changed");
        QTest::keyClick(&d, Qt::Key_Escape);
        QVERIFY(!d.isVisible());
        QCOMPARE(d.edUserId()->text(), QString("0f6c8a1e-5b7d-4c3a-9e2f-1a2b3c4d5e6f"));
        QCOMPARE(rig.fileBytes(), before);
    }

    // Reset restores the same stored values as closing does, but the window has to remain visible.
    // One line edit and one multi-line address field are changed so that both kinds are covered.
    void resetDropsUnsavedChangesAndStaysOpen() {
        DialogRig rig;
        SettingsWindow& d = *rig.dialog;
        d.show();
        d.edInFolder()->setText("/tmp/elsewhere");
        d.mePortalAddress(0)->setPlainText("https://changed");
        QTest::mouseClick(d.btReset(), Qt::LeftButton);
        QVERIFY(d.isVisible());
        QCOMPARE(d.edInFolder()->text(), QString("/home/declarant/XML"));
        QCOMPARE(d.mePortalAddress(0)->toPlainText(), QString("https://portal.gov.by/cabinet"));
    }

    void saveWritesTheFileInWindows1251() {
        std::vector<std::string> applied;
        SettingsDialogHooks hooks;
        // Records each call as folder, space, limit text. The form carries what was typed, so an
        // emptied limit leaves nothing after the space.
        hooks.save.applyToWindows = [&](const settings::SettingsForm& form) {
            applied.push_back(form.inFolder + " " + form.limitText);
        };
        // Returning a label means the certificate was found and lets the save go through;
        // returning nothing keeps the dialog open, as the next test shows.
        hooks.save.loadSigningCertificate =
            [](settings::SettingsForm&) -> std::optional<std::string> {
            return std::string("Cертификат по: 01.01.2028");
        };
        DialogRig rig("Kordon", kStoredSettings, hooks);
        SettingsWindow& d = *rig.dialog;
        d.show();
        d.edToken()->setText("aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee");
        d.edUserId()->setText("12345678-9abc-4def-8123-456789abcdef");
        d.edInFolder()->setText(qtText("/home/декларант/Декларации"));
        // An emptied limit is saved as the default of 20, checked below both in the file and in
        // the page size.
        d.edLimit()->clear();
        // The address field is read-only and disabled until its edit button is pressed, so the
        // button comes first, as it would for a user.
        QTest::mouseClick(d.btEditWebServiceUrl(), Qt::LeftButton);
        // Typed without the closing slash; the file is expected to hold the same address ending in
        // "v2/".
        d.edWebServiceUrl()->setText("https://ecd-stage.customs.gov.by:10446/ServiceISZL/ecd/v2");
        d.cbDeleteSources()->setChecked(true);
        clickRadio(d.rbMode(1));
        QTest::mouseClick(d.btSave(), Qt::LeftButton);

        QVERIFY(!d.isVisible());
        const std::string bytes = rig.fileBytes();
        QVERIFY(contains(bytes, "TokenISZL=aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee\r\n"));
        QVERIFY(contains(bytes, "UserIdServiceOAIS=12345678-9abc-4def-8123-456789abcdef\r\n"));
        QVERIFY(contains(bytes, "IN=/home/декларант/Декларации\r\n"));
        // Written as raw bytes on purpose. The other checks convert their text with the same
        // function the rig uses, so an error in that conversion could cancel itself out there but
        // not here.
        QVERIFY(bytes.find("\xE4\xE5\xEA\xEB\xE0\xF0\xE0\xED\xF2") != std::string::npos);
        QVERIFY(contains(bytes, "Limit=20\r\n"));
        QVERIFY(contains(
            bytes,
            "WEB_SERVICE_URL=https://ecd-stage.customs.gov.by:10446/ServiceISZL/ecd/v2/\r\n"));
        QVERIFY(contains(bytes, "FileIn_Del=1\r\n"));
        // Changing the mode takes two writes: the new mode's flag becomes 1 and the old one's 0.
        // If the old flag stayed at 1, the next load would find two modes selected.
        QVERIFY(contains(bytes, "SignatureSTBCrypt=1\r\n"));
        QVERIFY(contains(bytes, "SignatureNorim=0\r\n"));
        // Saving must keep sections the dialog does not know, along with their non-ASCII text.
        QVERIFY(contains(bytes, "[Other]\r\nKept=как было\r\n"));
        QVERIFY(contains(bytes, "Server=proxy.local\r\n"));
        // Exactly one call is expected, and the trailing space is the empty limit: the hook sees
        // the text as typed, while the file received 20.
        QCOMPARE(applied, (std::vector<std::string>{"/home/декларант/Декларации "}));
        // Closing loads the saved file into memory.
        QCOMPARE(rig.settings.token, std::string("aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee"));
        QCOMPARE(rig.settings.pageSize, 20);
        QCOMPARE(rig.form.signingMode, settings::SigningMode::STBCrypt);
        // A successful save shows no message and asks nothing.
        QVERIFY(rig.prompts.records().empty());
    }

    // The hook accepts only the stored serial number, so saving any other one takes the failure
    // path: the window stays, the field returns to the last serial that loaded, and the file keeps
    // it too.
    void saveWithoutTheCertificateStaysOpenWithTheSerialThatWorked() {
        SettingsDialogHooks hooks;
        hooks.save.loadSigningCertificate =
            [](settings::SettingsForm& form) -> std::optional<std::string> {
            // The serial is compared as text, spaces included, so it has to match the stored
            // spelling exactly.
            if (form.serialNumber == "40 00 1A 2B 3C 4D")
                return std::string("Cертификат по: 01.01.2028");
            return std::nullopt;
        };
        DialogRig rig("Kordon", kStoredSettings, hooks);
        SettingsWindow& d = *rig.dialog;
        d.show();
        // The label comes from the hook, so by the time the window is shown the stored serial has
        // already been looked up.
        QCOMPARE(d.lbCertificate()->text(), qtText("Cертификат по: 01.01.2028"));
        d.edSerial()->setText("99 99");
        // Editing the serial masks the certificate text at once, before any save, since that text
        // described the previous certificate.
        QCOMPARE(d.lbCertificate()->text(), QString("***"));
        QTest::mouseClick(d.btSave(), Qt::LeftButton);
        QVERIFY(d.isVisible());
        QCOMPARE(d.edSerial()->text(), QString("40 00 1A 2B 3C 4D"));
        QCOMPARE(rig.ini().readString("CERT", "SERIALNOMER", ""), std::string("40 00 1A 2B 3C 4D"));
    }

    // Qt Test calls this function first because of its _data suffix and then runs the test of the
    // same name once for each row. The rows pair an executable name with the caption and with
    // whether the gateway group is shown.
    void layoutFollowsTheExecutableName_data() {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("gateway");
        QTest::newRow("the product") << "Kordon" << qtText(" Настройки ЭЦП ,  Kordon") << true;
        // Differs from the first row in letter case and has a suffix, yet expects the same layout,
        // so the name is not matched exactly.
        QTest::newRow("the product, lower case")
            << "kordon-test" << qtText(" Настройки ЭЦП ,  Kordon") << true;
        QTest::newRow("another program of the suite")
            << "Declarant" << qtText(" Настройки ЭЦП , Личный кабинет ОАИС") << false;
    }

    void layoutFollowsTheExecutableName() {
        QFETCH(QString, executable);
        QFETCH(QString, caption);
        QFETCH(bool, gateway);
        DialogRig rig(executable.toStdString());
        SettingsWindow& d = *rig.dialog;
        // The window has to be shown before the visibility checks: isVisible() is false for every
        // child of a hidden window, whatever the layout chose.
        d.show();
        QCOMPARE(d.windowTitle(), caption);
        // The two groups exclude each other: exactly one is visible for any executable name, while
        // the folders group is there in both layouts.
        QCOMPARE(d.gbGateway()->isVisible(), gateway);
        QCOMPARE(d.gbPortal()->isVisible(), !gateway);
        QVERIFY(d.gbFolders()->isVisible());
        // The portal tabs exist in both layouts, even when their group is hidden, so the count
        // holds for every row.
        QCOMPARE(d.pcPortal()->count(), 12);
        QCOMPARE(d.pcPortal()->tabText(0), qtText("3.00.02 СД Импорт"));
        QCOMPARE(d.pcPortal()->tabText(7), qtText("3.00.12.1  ЭЭДТ"));
        QCOMPARE(d.pcPortal()->currentIndex(), 0);
        // The window is as tall as what it shows.
        QVERIFY(d.height() <= d.sizeHint().height() + 1);
    }

    void editButtonsToggleTheAddressFields() {
        DialogRig rig;
        SettingsWindow& d = *rig.dialog;
        d.show();
        // Ties each address field to the button that unlocks it, so both pairs go through the same
        // steps.
        struct Pair {
            QLineEdit* field;
            QToolButton* button;
        };
        for (Pair pair : {Pair{d.edWebServiceUrl(), d.btEditWebServiceUrl()},
                          Pair{d.edLocalServiceUrl(), d.btEditLocalServiceUrl()}}) {
            QVERIFY(pair.field->isReadOnly());
            QVERIFY(!pair.field->isEnabled());
            QCOMPARE(pair.button->toolTip(), qtText("Редактирование"));
            // The local service address sits on the second signing page and the other address on
            // the first, so the right page is brought forward before its button is clicked.
            d.pcSign()->setCurrentIndex(pair.field == d.edLocalServiceUrl() ? 1 : 0);
            QTest::mouseClick(pair.button, Qt::LeftButton);
            QVERIFY(!pair.field->isReadOnly());
            QVERIFY(pair.field->isEnabled());
            // A second click on the same button locks the field again, so the button is a toggle
            // and not a one-way switch.
            QTest::mouseClick(pair.button, Qt::LeftButton);
            QVERIFY(pair.field->isReadOnly());
            QVERIFY(!pair.field->isEnabled());
        }
    }

    void signingModeChoosesThePage() {
        testing::TemporaryFolder cards;
        // The content does not matter because the reader below is a stub that ignores its
        // argument, but the path should exist: a missing file gives a message instead, as the end
        // of this test shows.
        const auto card = cards.write("card.acr", "0");
        settings::SettingsEnvironment environment;
        environment.readAttributeCertificate = [](const std::filesystem::path&) {
            settings::Attr_Cert_Info info;
            info.valid = true;
            // The label turns this ISO time into a day: 2027-03-15T10:00:00Z becomes 15.03.2027.
            info.notAfter = "2027-03-15T10:00:00Z";
            info.unp = "291456789";
            info.title = "Директор";
            return info;
        };
        DialogRig rig(
            "Kordon",
            "[Sign]\r\nSignatureID_Card=1\r\n[ID_CARD]\r\nFileName_acr=" + card.string() + "\r\n",
            {}, environment);
        SettingsWindow& d = *rig.dialog;
        d.show();
        // Mode index and page index are different things: the ID card is mode 2 but page 1, while
        // mode 0 uses page 0.
        QVERIFY(d.rbMode(2)->isChecked());
        QCOMPARE(d.pcSign()->currentIndex(), 1);
        QCOMPARE(d.pcSign()->tabText(1), qtText("ID_ карта"));
        QCOMPARE(d.lbAttributeCertificate()->text(),
                 qtText("Атриб.сертификат по 15.03.2027  УНП 291456789  Директор"));
        // The certificate data also reaches the shared settings during loading, not only the
        // label.
        QCOMPARE(rig.settings.attributeCertificate.unp, std::string("291456789"));

        // Goes to mode 0 and back, so the page is seen to follow the click and not just the value
        // loaded from the file.
        clickRadio(d.rbMode(0));
        QCOMPARE(d.pcSign()->currentIndex(), 0);
        clickRadio(d.rbMode(2));
        QCOMPARE(d.pcSign()->currentIndex(), 1);

        // Leaving the field with a file that is not there.
        const std::string missing = cards.file("lost.acr").string();
        d.edAttributeFile()->setFocus();
        d.edAttributeFile()->setText(qtText(missing));
        // Return ends editing the way a user would; setText() on its own does not make a line edit
        // report that editing has finished.
        QTest::keyClick(d.edAttributeFile(), Qt::Key_Return);
        // The details of the previous card are cleared, so the label cannot describe a file that
        // was not read.
        QCOMPARE(d.lbAttributeCertificate()->text(), QString());
        QCOMPARE(rig.prompts.lastMessage().text,
                 "Файл атрибутного сертификата " + missing + " не найден!");
        QCOMPARE(rig.prompts.lastMessage().caption, std::string("Ошибка !"));
        QVERIFY(d.isVisible());  // Enter in the field does not save or close

        // Puts the existing card back so that the picture is taken with the label filled in. An
        // empty result from the picture helper counts as a failure.
        d.edAttributeFile()->setText(qtText(card.string()));
        QTest::keyClick(d.edAttributeFile(), Qt::Key_Return);
        QVERIFY(!testing::saveWindowShot(d, "settings-window-idcard").isEmpty());
    }

    // The ID card's page over an attribute certificate issued by the test PKI
    // and read by the program's own reader.
    void idCardPageShowsALoadedAttributeCertificate() {
        testing::TemporaryFolder cards;
        // The authority keeps its files in a subfolder of the same temporary folder, so they go
        // away together with the cards.
        pki::TestPki pki(cards.path() / "provider", "authority-pin");
        pki.init();
        pki::IssueRequest holder;
        holder.name = "Козлов Кирилл";
        holder.taxNumber = "190000009";
        holder.password = "holder-pin";
        pki::AttributeCertificateRequest request;
        // The holder's ordinary certificate is issued first because the attribute certificate is
        // requested for its encoded bytes.
        request.holderCertificate = pki.issue(holder).der;
        request.attributes = pki::organisationAttributes(
            "190000009", "", "г. Минск", "ул. Тимирязева, 67", "ООО \"Кордон Трейд\"",
            "Специалист по таможенному декларированию");
        // The expiry date that the label has to show as 15.03.2027.
        request.notAfter = std::chrono::sys_days{std::chrono::year{2027} / 3 / 15};
        const auto card = cards.write("card.acr", toString(pki.issueAttributeCertificate(request)));

        settings::SettingsEnvironment environment;
        // Captures the folder by reference, so the folder has to outlive the rig. It is also
        // handed to the reader as its second argument, and the text file checked further down
        // appears there.
        environment.readAttributeCertificate = [&cards](const std::filesystem::path& file) {
            return certificates::readAttributeCertificate(file, cards.path());
        };
        DialogRig rig("Kordon", "[Sign]\r\nSignatureID_Card=1\r\n", {}, environment);
        SettingsWindow& d = *rig.dialog;
        d.show();
        QCOMPARE(d.pcSign()->currentIndex(), 1);
        // With the ID card mode set but no card file in the settings, the label starts as a single
        // asterisk.
        QCOMPARE(d.lbAttributeCertificate()->text(), qtText("*"));
        d.edAttributeFile()->setFocus();
        d.edAttributeFile()->setText(qtText(card.string()));
        QTest::keyClick(d.edAttributeFile(), Qt::Key_Return);
        QCOMPARE(d.lbAttributeCertificate()->text(),
                 qtText("Атриб.сертификат по 15.03.2027  УНП 190000009  Специалист по таможенному "
                        "декларированию"));
        // Reading a card updates the shared settings straight away, without a save.
        QVERIFY(rig.settings.attributeCertificate.valid);
        QCOMPARE(rig.settings.attributeCertificate.organisation,
                 std::string("ООО \"Кордон Трейд\""));
        QVERIFY(std::filesystem::exists(cards.file("Ans1Txt.txt")));
        QVERIFY(!testing::saveWindowShot(d, "settings-window-idcard-loaded").isEmpty());

        // Another file that is not an attribute certificate clears the УНП.
        const auto other = cards.write("other.acr", std::string("\x30\x03\x02\x01\x05", 5));
        d.edAttributeFile()->setText(qtText(other.string()));
        QTest::keyClick(d.edAttributeFile(), Qt::Key_Return);
        // This file exists, so unlike the missing one in the previous test it gets as far as the
        // reader. The earlier holder's number must not survive the failed read, or it would be
        // taken for the new file's.
        QVERIFY(!rig.settings.attributeCertificate.valid);
        QCOMPARE(rig.settings.attributeCertificate.unp, std::string());
    }

    void pickersFillTheFieldsOnly() {
        SettingsDialogHooks hooks;
        // Plays the user picking a certificate: it fills the form it is given and the label text,
        // and the dialog then has to copy these into its fields.
        hooks.chooseCertificate = [](settings::SettingsForm& form, std::string& label) {
            form.serialNumber = "40 00 77 88";
            form.issuer = "Республиканский удостоверяющий центр ГосСУОК";
            label = "Cертификат по: 01.02.2029";
        };
        DialogRig rig("Kordon", kStoredSettings, hooks);
        SettingsWindow& d = *rig.dialog;
        d.show();
        QTest::mouseClick(d.btFindCertificate(), Qt::LeftButton);
        QCOMPARE(d.edSerial()->text(), QString("40 00 77 88"));
        QCOMPARE(d.edIssuer()->text(), qtText("Республиканский удостоверяющий центр ГосСУОК"));
        QCOMPARE(d.lbCertificate()->text(), qtText("Cертификат по: 01.02.2029"));

        // The answer is queued before the click, because the folder prompt takes it while the
        // click is still being handled.
        rig.prompts.answerNextText(std::string("/home/declarant/Входящие"));
        QTest::mouseClick(d.btInFolder(), Qt::LeftButton);
        QCOMPARE(d.edInFolder()->text(), qtText("/home/declarant/Входящие"));
        QCOMPARE(rig.prompts.records().back().kind, testing::ScriptedPrompts::Record::Kind::Folder);

        // Nothing reaches the shared form or the file before "Сохранить".
        QCOMPARE(rig.form.serialNumber, std::string("40 00 1A 2B 3C 4D"));
        // The picked folder shows in the field, yet the shared form still holds the stored one:
        // picking edits only the window until it is saved.
        QCOMPARE(rig.form.inFolder, std::string("/home/declarant/XML"));
        QCOMPARE(rig.ini().readString("CERT", "SERIALNOMER", ""), std::string("40 00 1A 2B 3C 4D"));
    }

    void importOfAKeyAndItsCertificateThenTheChooserListsIt() {
        // What a certification authority hands a declarant: the reference
        // container, a certificate issued by the test authority for its key
        // (from the declarant's request) and the authority's certificate.
        testing::TemporaryFolder files;
        const std::filesystem::path container = testing::testDataDir() / "stb78" / "key1.der";
        const std::string password =
            testing::readFileBytes(testing::testDataDir() / "stb78" / "key1.pass");
        pki::TestPki authority(files.path() / "authority", "ca-password");
        const std::filesystem::path authorityFile = authority.init();
        // The same key the import will later read from the container. It is opened here only to
        // sign the request, so that the issued certificate matches the container's key.
        const crypto::BignPrivateKey key =
            crypto::unsealStandardKeyContainer(crypto::readWholeFile(container), password);
        const Bytes request = crypto::buildDeclarantRequest({.fullName = "Иванов Иван Иванович",
                                                             .taxNumber = "190000009",
                                                             .organisation = "",
                                                             .email = ""},
                                                            key);
        // Issued from the request, so its public key is the one in the container and its subject
        // is the name the chooser must list later.
        const pki::IssuedCertificate issued = authority.issueForRequest(request);
        const std::filesystem::path certificateFile =
            files.write("declarant.cer", toString(issued.der));

        // The declarant's own provider starts in a fresh folder, apart from the authority's, so
        // whatever its stores hold at the end came from the import.
        crypto::SoftwareProvider provider(files.path() / "declarant");
        SettingsDialogHooks hooks;
        // Runs the real import against the test's provider, so the messages and stores checked
        // below are not made up by a stub.
        hooks.importKeyAndCertificates = [&](const certificates::KeyAndCertificateFiles& chosen) {
            return certificates::importKeyAndCertificates(provider, chosen);
        };
        QStringList listed;
        int choosings = 0;
        // Called by the dialog after a successful import. It fills a real chooser from the
        // provider and notes the names instead of showing a window, and it leaves the form and the
        // label as they were.
        hooks.chooseCertificate = [&](settings::SettingsForm&, std::string&) {
            ++choosings;
            // Prompts of its own, so nothing the chooser might show can replace the last message
            // the test reads from the rig.
            testing::ScriptedPrompts chooserPrompts;
            CertificateChooser chooser(provider, chooserPrompts);
            chooser.fillList();
            for (int row = 0; row < chooser.lvCertificates()->rowCount(); ++row)
                listed << chooser.lvCertificates()->item(row, 0)->text();
        };
        DialogRig rig("Kordon", kStoredSettings, hooks);
        SettingsWindow& d = *rig.dialog;
        d.show();
        QCOMPARE(d.btImportKey()->text(), qtText("Импорт ключа и сертификата…"));

        struct Case {
            const char* label;
            std::string password;
            std::string message;  // how the message begins
            PromptIcon icon;
            QStringList listed;
        };
        // The wrong password comes first, while the provider is still empty: no name may be listed
        // then, and the same files must still import with the right password afterwards.
        const std::vector<Case> cases = {
            {"a wrong password",
             "wrong",
             "Неверный пароль контейнера ключа «key1.der»",
             PromptIcon::Error,
             {}},
            {"the right password",
             password,
             "Ключ импортирован в контейнер «key1».",
             PromptIcon::Information,
             {qtText("Иванов Иван Иванович")}},
        };
        for (const Case& c : cases) {
            // Emptied for each case, so names noted earlier cannot satisfy the comparison.
            listed.clear();
            bool filled = false;
            // Armed before the click: the timer fires inside the import dialog's own event loop,
            // while the click on the main window is still waiting. Nothing in the callback closes
            // the dialog, so it has to end by itself after a failed import as well, or the click
            // would never return.
            QTimer::singleShot(0, [&] {
                auto* dialog = qobject_cast<KeyImportDialog*>(QApplication::activeModalWidget());
                if (dialog == nullptr)
                    return;
                dialog->edContainer()->setText(qtText(container.string()));
                dialog->edPassword()->setText(qtText(c.password));
                dialog->edCertificate()->setText(qtText(certificateFile.string()));
                dialog->edChain()->setText(qtText(authorityFile.string()));
                filled = true;
                QTest::mouseClick(dialog->btImport(), Qt::LeftButton);
            });
            QTest::mouseClick(d.btImportKey(), Qt::LeftButton);
            // If the expected dialog was not the active modal window, the callback left early and
            // this reports which case it was.
            QVERIFY2(filled, c.label);
            QVERIFY2(rig.prompts.lastMessage().text.starts_with(c.message),
                     rig.prompts.lastMessage().text.c_str());
            QCOMPARE(rig.prompts.lastMessage().icon, c.icon);
            QCOMPARE(listed, c.listed);
        }
        // Two attempts but one opening of the chooser: the failed import must not lead to it.
        QCOMPARE(choosings, 1);
        const auto my = provider.openStore(crypto::kStoreMy);
        QVERIFY(my.has_value());
        // Only the declarant's certificate goes into the personal store; the authority's one is
        // counted in the root store below.
        QCOMPARE(my->certificates.size(), size_t(1));
        // The container takes its name from the file without the extension: key1.der gives "key1".
        QCOMPARE(my->certificates[0].keyProvider->containerName, std::string("key1"));
        QCOMPARE(provider.openStore(crypto::kStoreRoot)->certificates.size(), size_t(1));
    }

    // "Запрос на сертификат…": a request for a key of the provider, saved
    // where the user says, signed with the key the container opens to; a
    // wrong password writes nothing.
    void certificateRequestForAKeyOfTheProvider() {
        testing::TemporaryFolder files;
        const crypto::BignPrivateKey key = crypto::unsealStandardKeyContainer(
            crypto::readWholeFile(testing::testDataDir() / "stb78" / "key1.der"),
            testing::readFileBytes(testing::testDataDir() / "stb78" / "key1.pass"));
        crypto::SoftwareProvider provider(files.path() / "declarant");
        // The key is stored under a new password, so the one typed in this test belongs to the
        // provider's container and not to the reference file.
        provider.createContainer("declarant-key", key, "container-password");
        SettingsDialogHooks hooks;
        // A bare pointer, so the provider is declared before the rig and has to stay alive as long
        // as the dialog does.
        hooks.requestProvider = &provider;
        DialogRig rig("Kordon", kStoredSettings, hooks);
        SettingsWindow& d = *rig.dialog;
        d.show();
        QCOMPARE(d.btRequestCertificate()->text(), qtText("Запрос на сертификат…"));

        struct Case {
            const char* label;
            std::string typedName;  // as typed in the save dialog
            std::string password;
            std::string written;  // the file written, empty for none
            std::string message;  // how the last message begins
        };
        // "wrong" is refused and writes nothing, "request" gains the .p10 extension, and
        // "request.pem" keeps its own extension and changes the format.
        const std::vector<Case> cases = {
            {"a wrong password", "wrong", "not-the-password", "",
             "Неверный пароль контейнера ключа «declarant-key»"},
            {"a name without its extension", "request", "container-password", "request.p10",
             "Запрос на сертификат записан в файл "},
            {"the PEM form", "request.pem", "container-password", "request.pem",
             "Запрос на сертификат записан в файл "},
        };
        for (const Case& c : cases) {
            bool filled = false;
            QTimer::singleShot(0, [&] {
                auto* dialog =
                    qobject_cast<CertificateRequestDialog*>(QApplication::activeModalWidget());
                if (dialog == nullptr)
                    return;
                QCOMPARE(dialog->cbKey()->currentText(), qtText("declarant-key"));
                dialog->edName()->setText(qtText("Иванов Иван Иванович"));
                dialog->edUnp()->setText("190000009");
                dialog->edOrganisation()->setText(qtText("ООО «Тест»"));
                filled = true;
                QTest::mouseClick(dialog->btSave(), Qt::LeftButton);
                // A refused save may leave the dialog open. Rejecting it ends the modal loop, so
                // the outer click can return and the next case can start.
                if (dialog->isVisible())
                    dialog->reject();
            });
            // Two answers are queued for each case before the click, first the file path and then
            // the password.
            rig.prompts.answerNextText(files.file(c.typedName).string());
            rig.prompts.answerNextText(c.password);
            QTest::mouseClick(d.btRequestCertificate(), Qt::LeftButton);
            QVERIFY2(filled, c.label);
            QVERIFY2(rig.prompts.lastMessage().text.starts_with(c.message),
                     rig.prompts.lastMessage().text.c_str());
            if (c.written.empty()) {
                // Both spellings are checked, since the extension is added to a bare name and a
                // stray file could appear under either one.
                QVERIFY(!std::filesystem::exists(files.file("wrong")));
                QVERIFY(!std::filesystem::exists(files.file("wrong.p10")));
                continue;
            }
            const std::filesystem::path written = files.file(c.written);
            QVERIFY2(std::filesystem::exists(written), c.label);
            const std::string bytes = testing::readFileBytes(written);
            // Compares two yes-or-no values: request.pem must begin with the PEM header, and
            // request.p10 must not.
            QCOMPARE(bytes.starts_with("-----BEGIN CERTIFICATE REQUEST-----"),
                     c.written.ends_with(".pem"));
            // The same reader is used for both forms, so the checks after it hold for the binary
            // file and for the PEM text.
            const crypto::ReadCertificateRequest read =
                crypto::readCertificateRequest(toBytes(bytes));
            // Ties the request to the key that the container opened to, not just to some
            // well-formed key.
            QVERIFY(read.publicKey == crypto::bignPublicKey(key));
            QVERIFY(!read.subject.empty());
            QCOMPARE(read.subject.front().value, std::string("Иванов Иван Иванович"));
        }
        // Three cases with two answers each make six, and all of them must have been asked for,
        // including both in the case with the wrong password.
        QVERIFY(rig.prompts.scriptUsedUp());
    }

    // The fourth mode, index 3, can come from the file but has no button of its own. The dialog
    // must show no button checked, so that none of the other modes appears to be in force, and it
    // uses the first page.
    void ntClientModeChecksNoButton() {
        DialogRig rig("Kordon", "[Sign]\r\nSignatureNTClient=1\r\n");
        SettingsWindow& d = *rig.dialog;
        QCOMPARE(d.signingModeIndex(), 3);
        for (int i = 0; i < 3; ++i)
            QVERIFY(!d.rbMode(i)->isChecked());
        QCOMPARE(d.pcSign()->currentIndex(), 0);
    }

    void userInformationFromTheGateway() {
        testing::SharedStand& stand = testing::SharedStand::get();
        // The stand's own credentials go into the settings file below, so the first request is
        // made as a user the gateway knows.
        const auto& user = stand.process().credentials();
        DialogRig rig("Kordon", "[OAIS]\r\nWEB_SERVICE_URL=" + stand.baseUrl() + "\r\nTokenISZL=" +
                                    user.token + "\r\nUserIdServiceOAIS=" + user.userId + "\r\n");
        SettingsWindow& d = *rig.dialog;
        d.show();
        QTest::mouseClick(d.btUserInfo(), Qt::LeftButton);
        // Exactly one message so far, so neither loading nor showing the dialog raised one of its
        // own.
        QCOMPARE(rig.prompts.records().size(), size_t(1));
        QCOMPARE(rig.prompts.lastMessage().text,
                 std::string("Декларант Стенда\r\n291456789\r\nООО \"ТЕХНОСНАБ-ЗАПАД\""));
        QCOMPARE(rig.prompts.lastMessage().caption, std::string("Пользователь Kordon"));
        QCOMPARE(rig.prompts.lastMessage().icon, PromptIcon::Information);
        QVERIFY(rig.prompts.lastMessage().topmost);

        // The dialog's own (unsaved) token is the one asked about.
        d.edToken()->setText("00000000-0000-0000-0000-000000000000");
        QTest::mouseClick(d.btUserInfo(), Qt::LeftButton);
        QCOMPARE(rig.prompts.records().size(), size_t(2));
        QCOMPARE(rig.prompts.lastMessage().text,
                 std::string("Unauthorized - не удалось\r\nпроизвести авторизацию.\r\n"
                             "Проверьте токен авторизации."));
        QCOMPARE(rig.prompts.lastMessage().caption, std::string("Информация"));
        // The refusal must not repeat the token to the user. This fragment occurs in the token
        // typed above, so finding it would mean the token had leaked into the text.
        QVERIFY(rig.prompts.lastMessage().text.find("0000-0000") == std::string::npos);
        // Asking with an unsaved token does not store it; the file still has the working one.
        QCOMPARE(rig.ini().readString("OAIS", "TokenISZL", ""), user.token);
    }

    void finishEndsTheProgramWithoutSaving() {
        int terminated = 0;
        SettingsDialogHooks hooks;
        // Counts the calls instead of ending the process, which would take the test run down with
        // it.
        hooks.terminate = [&] { ++terminated; };
        DialogRig rig("Kordon", kStoredSettings, hooks);
        SettingsWindow& d = *rig.dialog;
        const std::string before = rig.fileBytes();
        d.show();
        d.edToken()->setText("changed");
        QTest::mouseClick(d.btFinish(), Qt::LeftButton);
        QCOMPARE(terminated, 1);
        QVERIFY(!d.isVisible());
        QCOMPARE(rig.fileBytes(), before);
        // The edited token is dropped from the shared form as well, so finishing discards changes
        // just as closing does.
        QCOMPARE(rig.form.token, std::string("6a1f0c3e-2d4b-4e8a-9c7f-5b3d2e1a0f9c"));
    }

    void proxyButtonOpensTheProxyDialog() {
        DialogRig rig;
        SettingsWindow& d = *rig.dialog;
        d.show();
        QString opened;
        QString server;
        // Copies the title and server out and closes the dialog, so the comparisons run later in
        // the test function itself. If the dialog never opened, both strings stay empty and the
        // comparisons fail.
        QTimer::singleShot(0, [&] {
            if (auto* proxy = qobject_cast<ProxyDialog*>(QApplication::activeModalWidget())) {
                opened = proxy->windowTitle();
                server = proxy->edServer()->text();
                proxy->close();
            }
        });
        QTest::mouseClick(d.btProxy(), Qt::LeftButton);
        QCOMPARE(opened, qtText("Настройки Прокси-Сервера"));
        QCOMPARE(server, QString("proxy.local"));
        // Closing the child dialog must not take the settings window with it.
        QVERIFY(d.isVisible());
    }

    void pictureOfTheFilledDialog() {
        SettingsDialogHooks hooks;
        hooks.save.loadSigningCertificate =
            [](settings::SettingsForm&) -> std::optional<std::string> {
            // A long text on purpose: it puts the label width check at the end of this test to
            // real use.
            return std::string(
                "Cертификат по: 14.08.2027   УНП: 291456789   Пользователь: Иванова Мария "
                "Петровна   ");
        };
        // One round for each layout, since the groups shown and the widths available differ
        // between them.
        for (const char* executable : {"Kordon", "Declarant"}) {
            DialogRig rig(executable, kStoredSettings, hooks);
            SettingsWindow& d = *rig.dialog;
            d.show();
            const QString name =
                QString("settings-window") + (std::string(executable) == "Kordon" ? "" : "-suite");
            QVERIFY(!testing::saveWindowShot(d, name).isEmpty());
            // Tab goes through the fields in the order they are seen.
            const QList<QWidget*> order = {d.rbMode(0),         d.edSerial(), d.btFindCertificate(),
                                           d.edAttributeFile(), d.edToken(),  d.edUserId(),
                                           d.btUserInfo(),      d.edLimit(),  d.cbDeleteSources(),
                                           d.edInFolder(),      d.btSave(),   d.btFinish()};
            QList<QWidget*> chain;
            // The focus chain is a ring that leads back to the window, which ends the walk. It
            // also holds widgets that Tab skips, so only relative positions are compared and not
            // neighbours.
            for (QWidget* w = d.nextInFocusChain(); w != &d; w = w->nextInFocusChain())
                chain.push_back(w);
            for (qsizetype i = 1; i < order.size(); ++i)
                QVERIFY2(chain.indexOf(order[i - 1]) < chain.indexOf(order[i]),
                         qPrintable(order[i]->objectName()));
            // The identifier has to be readable without scrolling, so the field must be at least
            // as wide as its text in the current font.
            QVERIFY(d.edUserId()->width() >=
                    d.edUserId()->fontMetrics().horizontalAdvance(d.edUserId()->text()));
            // Every label has the room its text needs.
            for (QLabel* label : d.findChildren<QLabel*>()) {
                // Hidden labels may not have been laid out, and a wrapping label can be narrower
                // than its hint and still show all its text, so neither is measured.
                if (!label->isVisible() || label->wordWrap())
                    continue;
                QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->text()));
            }
        }
    }
};

}  // namespace kordon::ui

int main(int argc, char* argv[]) {
    // Qt needs the application object before any widget is created, so it comes ahead of the test
    // object.
    QApplication application(argc, argv);
    // Done once before the tests run, so that every dialog is built under the same process-wide
    // formats as set by the program's own function.
    kordon::ui::setUpProcessFormats(application);
    kordon::ui::SettingsWindowTest test;
    // The result is zero when all tests pass, which makes it usable directly as the exit code.
    return QTest::qExec(&test, argc, argv);
}

#include "SettingsWindowTest.moc"

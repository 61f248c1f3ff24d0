#include <QAbstractButton>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>
#include <set>

#include "journal/Sending.h"
#include "support/TemporaryFolder.h"
#include "ui/app/Application.h"
#include "ui/app/KordonProgram.h"
#include "ui/app/QtPrompts.h"
#include "ui/app/QtText.h"
#include "ui/main/MainWindow.h"

namespace kordon::ui {

class UiSmokeTest : public QObject {
    Q_OBJECT

private slots:
    void mainWindowOpensWithItsCaption() {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.windowTitle(),
                 QString::fromUtf8("Kordon   Передача ЭТД  в НАСТД через ОАИС"));
        QCOMPARE(QApplication::applicationName(), QString("Kordon"));
    }

    void promptsShowCaptionIconAndAnswer() {
        QtPrompts prompts;
        QString seenCaption;
        QString seenText;
        QMessageBox::Icon seenIcon = QMessageBox::NoIcon;
        bool seenTopmost = false;
        // Answer the modal box from inside its own event loop.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box != nullptr);
            seenCaption = box->windowTitle();
            seenText = box->text();
            seenIcon = box->icon();
            seenTopmost = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
            box->button(QMessageBox::No)->click();
        });
        PromptAnswer answer = prompts.show({.text = "Продолжить?\r\nДа или нет",
                                            .caption = "Предупреждение",
                                            .icon = PromptIcon::Warning,
                                            .buttons = PromptButtons::YesNo,
                                            .topmost = true});
        QCOMPARE(answer, PromptAnswer::No);
        QCOMPARE(seenCaption, QString::fromUtf8("Предупреждение"));
        QCOMPARE(seenText, QString::fromUtf8("Продолжить?\nДа или нет"));
        QCOMPARE(seenIcon, QMessageBox::Warning);
        QVERIFY(seenTopmost);
    }

    // "--screenshots" runs unattended: nothing is shown or asked, questions
    // get the answer that changes nothing, a newer version does not stop it.
    void unattendedPromptsShowNothingAndChangeNothing() {
        KordonPrompts prompts;
        prompts.answerWithoutWindows(unattendedConsent("", true));
        const struct {
            PromptButtons buttons;
            Question question;
            PromptAnswer answer;
        } cases[] = {
            {PromptButtons::Ok, Question::None, PromptAnswer::Ok},
            {PromptButtons::OkCancel, Question::None, PromptAnswer::Cancel},
            {PromptButtons::YesNo, Question::ConfirmSend, PromptAnswer::No},
            {PromptButtons::YesNo, Question::ForgetGatewayCredentials, PromptAnswer::No},
            {PromptButtons::YesNoCancel, Question::ReplaceExistingFile, PromptAnswer::No},
            {PromptButtons::YesNo, Question::ContinueWithoutUpdate, PromptAnswer::Yes},
        };
        for (const auto& c : cases) {
            // A box left open would never return on the offscreen platform.
            QCOMPARE(prompts.show({.text = "?",
                                   .caption = "Внимание",
                                   .buttons = c.buttons,
                                   .question = c.question}),
                     c.answer);
            QVERIFY(QApplication::activeModalWidget() == nullptr);
        }
        QVERIFY(!prompts.askText("Отзыв ЭТД", std::string(journal::kRevocationReasonLabel), ""));
        QVERIFY(!prompts.askSecret("Kordon", "Пароль"));
        QVERIFY(!prompts.chooseOpenFile({"", "/tmp", "XML|*.xml", ""}));
        QVERIFY(!prompts.chooseSaveFile({"", "/tmp", "XML|*.xml", ""}));
        QVERIFY(!prompts.chooseFolder("", "/tmp"));
    }

    // A headless run consents to what KORDON_CONSENT names, no more; only a
    // run that pictures the windows goes on past a newer version unasked.
    void unattendedConsentIsNamedOrPicturesTheWindows() {
        using Consent = std::set<Question>;
        QCOMPARE(unattendedConsent("", false), Consent{});
        QCOMPARE(unattendedConsent("ConfirmSend", false), Consent{Question::ConfirmSend});
        QCOMPARE(unattendedConsent("ConfirmSend", true),
                 (Consent{Question::ConfirmSend, Question::ContinueWithoutUpdate}));
    }

    void clipboardRoundTrip() {
        QtClipboard clipboard;
        clipboard.setText("C:\\Out\\файл.sgn.xml");
        QCOMPARE(QString::fromStdString(clipboard.text()),
                 QString::fromUtf8("C:\\Out\\файл.sgn.xml"));
        clipboard.clear();
        QVERIFY(clipboard.text().empty());
    }

    // The save dialog opens on the filter it is given and adds its default
    // extension to a name typed without one.
    void saveDialogSelectsItsFilterAndAddsItsExtension() {
        testing::TemporaryFolder folder;
        QtPrompts prompts;
        QString seenFilter;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog != nullptr);
            seenFilter = dialog->selectedNameFilter();
            auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
            QVERIFY(name != nullptr);
            name->setText("notice");
            QMetaObject::invokeMethod(dialog, "accept");
        });
        const std::optional<std::string> chosen = prompts.chooseSaveFile(
            {"", folder.path().string(), "All file|*.*|Extensible markup language|*.xml;", "",
             "xml", 1});
        QCOMPARE(seenFilter, QString("Extensible markup language (*.xml )"));
        QVERIFY(chosen.has_value());
        QCOMPARE(qtText(*chosen), qtText((folder.path() / "notice.xml").string()));
    }

    void suiteFilterBecomesQtFilter() {
        QCOMPARE(qtNameFilter("атриб серт files (*.acr)|*.acr|Any|*.*"),
                 QString::fromUtf8("атриб серт files (*.acr) (*.acr);;Any (*.*)"));
        QCOMPARE(qtNameFilter("XML|*.xml;*.XML"), QString("XML (*.xml *.XML)"));
    }
};

}  // namespace kordon::ui

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    kordon::ui::setUpProcessFormats(application);
    kordon::ui::UiSmokeTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "UiSmokeTest.moc"

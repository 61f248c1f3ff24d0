#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "TestPki.h"
#include "WindowShot.h"
#include "support/TemporaryFolder.h"
#include "ui/app/Application.h"
#include "ui/app/QtPrompts.h"
#include "ui/signing/ProviderPasswordDialog.h"

namespace kordon::ui {
namespace {

const QString kCaption = QStringLiteral("Kordon Software CSP");
const QString kPrompt = QString::fromUtf8("Пароль контейнера ключа «kordon-190123456»:");

// Runs `action` on the password dialog once it is open (as the active modal window).
void whenAsked(std::function<void(ProviderPasswordDialog&)> action) {
    QTimer::singleShot(0, [action = std::move(action)] {
        ProviderPasswordDialog* dialog = nullptr;
        (void)QTest::qWaitFor(
            [&dialog] {
                dialog = qobject_cast<ProviderPasswordDialog*>(QApplication::activeModalWidget());
                return dialog != nullptr;
            },
            5000);
        if (dialog == nullptr) {
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
            QFAIL("the password dialog did not come up");
        }
        action(*dialog);
    });
}

}  // namespace

class ProviderPasswordDialogTest : public QObject {
    Q_OBJECT

private slots:
    void staysInFrontAndHidesWhatIsTyped() {
        ProviderPasswordDialog dialog(kCaption, kPrompt);
        QCOMPARE(dialog.windowTitle(), kCaption);
        QCOMPARE(dialog.lbPrompt()->text(), kPrompt);
        QVERIFY(dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QCOMPARE(dialog.windowModality(), Qt::ApplicationModal);
        QCOMPARE(dialog.edPassword()->echoMode(), QLineEdit::Password);
        QCOMPARE(dialog.btCancel()->text(), QString::fromUtf8("Отмена"));
        QVERIFY(!dialog.btOk()->isEnabled());  // nothing typed yet

        // A program window that comes up while the question is open does not hide it.
        QMainWindow program;
        program.setWindowTitle("Kordon");
        program.resize(640, 480);
        program.show();
        QVERIFY(QTest::qWaitForWindowExposed(&program));
        bool activeWhenShown = false;
        bool programWasActive = false;
        bool backInFront = false;
        bool masked = false;
        whenAsked([&](ProviderPasswordDialog& asked) {
            activeWhenShown =
                QTest::qWaitFor([&asked] { return QApplication::activeWindow() == &asked; }, 3000);
            QTest::keyClicks(asked.edPassword(), "sekret-190123456");
            masked = asked.edPassword()->displayText() != "sekret-190123456" &&
                     !asked.edPassword()->displayText().contains("sekret");
            QVERIFY(!testing::saveWindowShot(asked, "ProviderPasswordDialog").isEmpty());
            program.raise();
            program.activateWindow();
            programWasActive = QTest::qWaitFor(
                [&program] { return QApplication::activeWindow() == &program; }, 500);
            backInFront =
                QTest::qWaitFor([&asked] { return QApplication::activeWindow() == &asked; }, 3000);
            QTest::mouseClick(asked.btOk(), Qt::LeftButton);
        });
        std::optional<std::string> password = dialog.ask();
        QVERIFY(activeWhenShown);
        QVERIFY(masked);
        QVERIFY(programWasActive);
        QVERIFY(backInFront);
        QCOMPARE(password, std::optional<std::string>("sekret-190123456"));
        QVERIFY(dialog.edPassword()->text().isEmpty());  // nothing kept after the answer
    }

    void cancelGivesNoPassword() {
        ProviderPasswordDialog dialog(kCaption, kPrompt);
        whenAsked([](ProviderPasswordDialog& asked) {
            QTest::keyClicks(asked.edPassword(), "typed-then-cancelled");
            QTest::mouseClick(asked.btCancel(), Qt::LeftButton);
        });
        QCOMPARE(dialog.ask(), std::optional<std::string>());
        QVERIFY(dialog.edPassword()->text().isEmpty());

        whenAsked([](ProviderPasswordDialog& asked) { QTest::keyClick(&asked, Qt::Key_Escape); });
        QCOMPARE(dialog.ask(), std::optional<std::string>());
    }

    // The software provider asks for a container's password through the
    // program's prompts: this dialog, whose answer opens the container.
    void theSoftwareProviderAsksThroughTheDialog() {
        testing::TemporaryFolder folder;
        pki::TestPki pki(folder.path(), "authority-password");
        pki.init();
        pki::IssueRequest request;
        request.name = "Ковалёв Сергей Николаевич";
        request.taxNumber = "190123456";
        request.password = "pin-190123456";
        pki::IssuedCertificate issued = pki.issue(request);
        crypto::SoftwareProvider provider(folder.path(),
                                          [] { return std::optional<std::string>(); });
        QtPrompts prompts;

        QString caption;
        QString prompt;
        whenAsked([&](ProviderPasswordDialog& asked) {
            caption = asked.windowTitle();
            prompt = asked.lbPrompt()->text();
            QTest::keyClicks(asked.edPassword(), "pin-190123456");
            QTest::keyClick(asked.edPassword(), Qt::Key_Return);
        });
        auto key =
            provider.acquireContainer(issued.containerName, crypto::kSoftwareProviderType, prompts);
        QVERIFY(key != nullptr);
        QCOMPARE(QString::fromStdString(key->containerName()),
                 QString::fromStdString(issued.containerName));
        QCOMPARE(caption, kCaption);
        QCOMPARE(prompt, QString::fromUtf8("Пароль контейнера ключа «") +
                             QString::fromStdString(issued.containerName) +
                             QString::fromUtf8("»:"));

        whenAsked([](ProviderPasswordDialog& asked) { asked.reject(); });
        try {
            provider.acquireContainer(issued.containerName, crypto::kSoftwareProviderType, prompts);
            QFAIL("a cancelled question must not open the container");
        } catch (const crypto::CryptoError& error) {
            QCOMPARE(error.code(), crypto::error::kCancelled);
        }
    }
};

}  // namespace kordon::ui

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    kordon::ui::setUpProcessFormats(application);
    kordon::ui::ProviderPasswordDialogTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ProviderPasswordDialogTest.moc"

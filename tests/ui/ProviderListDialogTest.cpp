/*
 * Checks that the provider list window fills its read-only text each time it is shown and when its
 * button is clicked. The single test follows one window through a fixed order: empty before the
 * first show, then shown, clicked, hidden and shown again. Before each later refill the text is
 * replaced by "stale", so a window that kept its old list would fail.
 */
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include "WindowShot.h"
#include "certificates/ProviderList.h"
#include "crypto/SoftwareProvider.h"
#include "support/ScriptedPrompts.h"
#include "support/TemporaryFolder.h"
#include "ui/app/Application.h"
#include "ui/settings/ProviderListDialog.h"

namespace kordon::ui {

class ProviderListDialogTest : public QObject {
    Q_OBJECT

private slots:
    void listsTheInstalledProvidersWhenShownAndOnItsButton() {
        testing::TemporaryFolder folder;
        crypto::SoftwareProvider provider(folder.path());
        testing::ScriptedPrompts prompts;
        ProviderListDialog window(provider, prompts);
        QCOMPARE(window.windowTitle(), QString::fromUtf8("Провайдеры"));
        QCOMPARE(window.btList()->text(),
                 QString::fromUtf8("Cписок установленных криптопровайдеров  Avest"));
        // The Latin and the Cyrillic letter look the same on screen, so this check tells apart
        // what the eye cannot.
        QVERIFY(window.btList()->text().startsWith(QChar('C')));  // the Latin letter
        QVERIFY(window.meProviders()->isReadOnly());
        QVERIFY(window.meProviders()->toPlainText().isEmpty());

        // The whole text is compared, so the tabs, the order of the lines and the last line break
        // count too.
        const QString expected = QString::fromUtf8(
            "Криптопровайдер: Kordon Software CSP\n"
            "Тип: 80 - Unknown provider\n"
            "Версия: 1.0\n"
            "Тип реализации: программный\n"
            "Поддерживает алгоритмы:\n"
            "belt-hash\tдлина ключа - 256 бит\tID: 32817\n"
            "bign\tдлина ключа - 256 бит\tID: 8241\n"
            "**************************\n");
        window.show();
        QCOMPARE(window.meProviders()->toPlainText(), expected);

        window.meProviders()->setPlainText("stale");
        QTest::mouseClick(window.btList(), Qt::LeftButton);
        QCOMPARE(window.meProviders()->toPlainText(), expected);

        // The window must be hidden first, because show() on a visible window brings no new show
        // event.
        window.hide();
        window.meProviders()->setPlainText("stale");
        window.show();
        QCOMPARE(window.meProviders()->toPlainText(), expected);
        QVERIFY(prompts.records().empty());
        QVERIFY(!testing::saveWindowShot(window, "provider-list").isEmpty());
    }
};

}  // namespace kordon::ui

// The application object must exist before any widget is made. qExec returns the number of failed
// tests, so the exit code is 0 only when none failed.
int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    kordon::ui::setUpProcessFormats(application);
    kordon::ui::ProviderListDialogTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ProviderListDialogTest.moc"

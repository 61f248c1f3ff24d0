#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "WindowShot.h"
#include "base/IniFile.h"
#include "support/ScriptedPrompts.h"
#include "support/TemporaryFolder.h"
#include "ui/app/Application.h"
#include "ui/settings/ProxyDialog.h"

namespace kordon::ui {

class ProxyDialogTest : public QObject {
    Q_OBJECT

private slots:
    void opensWithTheStoredFieldsAndSavesAnEmptyPortAsZero() {
        testing::TemporaryFolder folder;
        folder.write("Shlagbaum.ini",
                     "[PROXY]\r\nServer=old.proxy\r\nPort=3128\r\nUsername=u\r\nPassword=p\r\n");
        testing::ScriptedPrompts prompts;
        settings::TProxySettings proxy;
        ProxyDialog dialog(folder.file("Shlagbaum.ini"), proxy, prompts);
        QCOMPARE(dialog.windowTitle(), QString::fromUtf8("Настройки Прокси-Сервера"));
        QCOMPARE(dialog.edServer()->text(), QString("old.proxy"));
        QCOMPARE(dialog.edPort()->text(), QString("3128"));
        QCOMPARE(dialog.edPassword()->echoMode(), QLineEdit::Password);
        QVERIFY(!testing::saveWindowShot(dialog, "proxy-dialog").isEmpty());

        dialog.edServer()->setText("new.proxy");
        dialog.edPort()->clear();
        QTest::mouseClick(dialog.btSave(), Qt::LeftButton);
        IniFile saved = IniFile::load(folder.file("Shlagbaum.ini"));
        QCOMPARE(QString::fromStdString(saved.readString("PROXY", "Server", "")),
                 QString("new.proxy"));
        QCOMPARE(QString::fromStdString(saved.readString("PROXY", "Port", "")), QString("0"));
        QCOMPARE(proxy.Server, std::string("new.proxy"));
        QCOMPARE(QString::fromStdString(prompts.lastMessage().text),
                 QString::fromUtf8("Настройки прокси сохранены !"));
    }

    void clearEmptiesTheFields() {
        testing::TemporaryFolder folder;
        folder.write("Shlagbaum.ini", "[PROXY]\r\nServer=old.proxy\r\nPort=3128\r\n");
        testing::ScriptedPrompts prompts;
        settings::TProxySettings proxy;
        ProxyDialog dialog(folder.file("Shlagbaum.ini"), proxy, prompts);
        QTest::mouseClick(dialog.btClear(), Qt::LeftButton);
        QVERIFY(dialog.edServer()->text().isEmpty());
        QCOMPARE(QString::fromStdString(
                     IniFile::load(folder.file("Shlagbaum.ini")).readString("PROXY", "Port", "")),
                 QString("0"));
        QCOMPARE(QString::fromStdString(prompts.lastMessage().text),
                 QString::fromUtf8("Настройки прокси очищены !"));
    }
};

}  // namespace kordon::ui

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    kordon::ui::setUpProcessFormats(application);
    kordon::ui::ProxyDialogTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ProxyDialogTest.moc"

#include <QAction>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QtTest>
#include <fstream>
#include <set>
#include <sstream>

#include "SigningTestFixture.h"
#include "WindowShot.h"
#include "support/TemporaryFolder.h"
#include "ui/app/Application.h"
#include "ui/app/HelpWindow.h"
#include "ui/app/QtText.h"
#include "ui/main/MainWindow.h"
#include "ui/signing/SigningWindow.h"

namespace kordon::ui {

namespace fs = std::filesystem;

namespace {

fs::path guideFile() {
    return testing::sourceDir() / "docs" / kUserGuideFileName;
}

QString guideText() {
    std::ifstream in(guideFile(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return QString::fromStdString(text.str());
}

// The heading of the section shown at the top of the guide's page: the
// nearest heading at or above the first line in view.
QString sectionInView(const HelpWindow& help) {
    QTextBrowser* browser = help.browser();
    QTextBlock block = browser->cursorForPosition(QPoint(4, 4)).block();
    while (block.isValid() && block.blockFormat().headingLevel() == 0)
        block = block.previous();
    return block.isValid() ? headingAnchor(block.text()) : QString();
}

// A signing window over the test PKI, as the program makes it.
struct SigningWindowRig {
    SigningWindowRig() {
        SigningWindowOptions options;
        options.programVersion = "1.0";
        options.providerRoot = testing::TestSigner::shared().root.path();
        window = std::make_unique<SigningWindow>(
            SigningWindowServices{form, settings, fixture.prompts, fixture.clipboard, clock,
                                  fixture.install.installDir(), fixture.provider,
                                  fixture.certificate},
            std::move(options));
    }
    testing::SigningFixture fixture;
    SystemClock clock;
    settings::SettingsForm form;
    settings::TSettings settings;
    std::unique_ptr<SigningWindow> window;
};

}  // namespace

class HelpWindowTest : public QObject {
    Q_OBJECT

private slots:
    void anchorsAreMadeAsTheGuidesLinksWriteThem() {
        const struct {
            const char* heading;
            const char* anchor;
        } cases[] = {
            {"Главное окно", "главное-окно"},
            {"Электронные прилагаемые документы (ЭПД)", "электронные-прилагаемые-документы-эпд"},
            {"Атрибутный сертификат (ID-карта)", "атрибутный-сертификат-id-карта"},
            {"  Прокси-сервер ", "прокси-сервер"},
        };
        for (const auto& c : cases)
            QCOMPARE(headingAnchor(qtText(c.heading)), qtText(c.anchor));
    }

    // Every section a window opens at and every link inside the guide names
    // a heading of the guide; every picture it shows is in docs/.
    void theGuidesLinksSectionsAndPicturesExist() {
        const QString text = guideText();
        QVERIFY2(!text.isEmpty(), guideFile().c_str());
        std::set<QString> anchors;
        static const QRegularExpression heading("^#{1,6} (.+)$",
                                                QRegularExpression::MultilineOption);
        for (auto match = heading.globalMatch(text); match.hasNext();)
            anchors.insert(headingAnchor(match.next().captured(1)));
        for (const char* window :
             {"MainWindow", "SigningWindow", "CertificateChooser", "ProviderListDialog",
              "SettingsWindow", "ProxyDialog", "CustomsPostPicker", "DeclarationPicker",
              "MessageListWindow", "NewDataPopup", "DownloadWindow", "EpdBuilderWindow",
              "DocumentCodePicker", "ArchiveWindow"}) {
            const QString section = helpSectionOfWindow(window);
            QVERIFY2(!section.isEmpty(), window);
            QVERIFY2(anchors.count(section), qPrintable(section));
        }
        static const QRegularExpression link("\\]\\(#([^)]+)\\)");
        int links = 0;
        for (auto match = link.globalMatch(text); match.hasNext(); ++links) {
            const QString target = match.next().captured(1);
            QVERIFY2(anchors.count(target), qPrintable(target));
        }
        QVERIFY(links > 10);
        static const QRegularExpression picture("!\\[[^]]*\\]\\(([^)]+)\\)");
        int pictures = 0;
        for (auto match = picture.globalMatch(text); match.hasNext(); ++pictures) {
            const fs::path file =
                guideFile().parent_path() / match.next().captured(1).toStdString();
            QVERIFY2(fs::is_regular_file(file), file.c_str());
        }
        QVERIFY(pictures >= 5);
    }

    void f1InTheMainWindowOpensItsSection() {
        HelpWindow help(guideFile());
        help.installF1();
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::keyClick(&window, Qt::Key_F1);
        QVERIFY(help.isVisible());
        QCOMPARE(help.currentSection(), headingAnchor(qtText("Главное окно")));
        QTRY_COMPARE(sectionInView(help), headingAnchor(qtText("Главное окно")));
        // The guide is rendered with its pictures, not as Markdown source.
        QVERIFY(!help.browser()->toPlainText().contains("![", Qt::CaseSensitive));
        QVERIFY(help.browser()->verticalScrollBar()->value() > 0);
        testing::saveWindowShot(help, "HelpWindow");

        // Shift+F1 belongs to the grids: no guide.
        help.hide();
        QTest::keyClick(&window, Qt::Key_F1, Qt::ShiftModifier);
        QVERIFY(!help.isVisible());

        // "Справка": the main window's section and the setup chapter.
        help.connectMenu(window.helpContentsAction(), window.helpSetupAction(), &window);
        window.helpSetupAction()->trigger();
        QCOMPARE(help.currentSection(), headingAnchor(qtText("Установка и настройка")));
        QTRY_COMPARE(sectionInView(help), headingAnchor(qtText("Установка и настройка")));
        window.helpContentsAction()->trigger();
        QTRY_COMPARE(sectionInView(help), headingAnchor(qtText("Главное окно")));
    }

    void f1InTheSigningWindowOpensItsSectionAboveTheModalWindow() {
        HelpWindow help(guideFile());
        help.installF1();
        SigningWindowRig rig;
        // The signing window runs modal, as the program opens it.
        rig.window->setWindowModality(Qt::ApplicationModal);
        rig.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(rig.window.get()));
        QTest::keyClick(rig.window.get(), Qt::Key_F1);
        QVERIFY(help.isVisible());
        QCOMPARE(help.currentSection(), headingAnchor(qtText("Подписание документа")));
        QTRY_COMPARE(sectionInView(help), headingAnchor(qtText("Подписание документа")));
        // Above a modal window the guide is modal itself, so it can be read.
        QCOMPARE(help.windowModality(), Qt::ApplicationModal);
        rig.window->hide();
    }

    void aMissingGuideSaysWhereItWasLookedFor() {
        testing::TemporaryFolder folder;
        HelpWindow help(folder.file("user-guide.md"));
        help.showSection(headingAnchor(qtText("Главное окно")));
        QVERIFY(help.browser()->toPlainText().startsWith(qtText("Файл справки не найден: ")));
        QVERIFY(help.browser()->toPlainText().contains(
            QString::fromStdString(folder.file("user-guide.md").string())));
        QVERIFY(help.currentSection().isEmpty());
    }
};

}  // namespace kordon::ui

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    kordon::ui::setUpProcessFormats(application);
    kordon::ui::HelpWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "HelpWindowTest.moc"

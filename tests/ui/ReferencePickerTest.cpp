// The reference pickers as the user drives them: the customs-post picker
// (CustomsPostPicker) and the picker of the two ЭПД lists (DocumentCodePicker), over
// list files written in Windows-1251 as the suite writes them.
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "WindowShot.h"
#include "base/TextCodec.h"
#include "support/ScriptedPrompts.h"
#include "support/TemporaryFolder.h"
#include "ui/app/Application.h"
#include "ui/pickers/CustomsPostPicker.h"
#include "ui/pickers/DocumentCodePicker.h"

namespace kordon::ui {

namespace {

const char* const kPosts =
    "06501;Таможенный пост \"Минск-Белтаможсервис\"\r\n"
    "06611;Таможенный пост \"Брест-ДАП\"\r\n"
    "06612;Таможенный пост \"Козловичи\"\r\n"
    "06650;Таможенный пост \"Минск-Белтаможсервис-2\"\r\n"
    "06529;Таможенный пост \"Гродно-ДАП\"\r\n"
    "06411;Таможенный пост \"Гомель-ДАП\"\r\n";

const char* const kKinds =
    "01011;Декларация на товары\r\n"
    "02015;Международная товарно-транспортная накладная (CMR)\r\n"
    "03011;Договор (контракт)\r\n"
    "04021;Счет-фактура (инвойс) к договору\r\n"
    "09031;Платежный документ, подтверждающий уплату таможенных платежей\r\n";

const char* const kCustomsDocumentTypes =
    "ДТ;Декларация на товары\r\n"
    "ТД;Транзитная декларация\r\n"
    "ДТС;Декларация таможенной стоимости\r\n"
    "ПИ;Предварительная информация\r\n";

void writeList(const testing::TemporaryFolder& folder, const std::string& name, const char* text) {
    folder.write(name, utf8ToWindows1251(text));
}

// Runs `act` on the picker once it is shown modally.
void whenShown(ReferencePickerDialog& picker, std::function<void()> act) {
    QTimer::singleShot(0, &picker, [&picker, act = std::move(act)] {
        QVERIFY(picker.isVisible());
        act();
        // A picker the step left open is closed so the test cannot hang.
        if (picker.isVisible())
            picker.reject();
    });
}

QString cell(const QTableWidget* grid, int row, int column) {
    return grid->item(row, column) ? grid->item(row, column)->text() : QString();
}

}  // namespace

class ReferencePickerTest : public QObject {
    Q_OBJECT

private slots:
    void postPickerTakesTheCodeBesideTheChosenName_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("Выбор") << "button";
        QTest::newRow("Enter") << "enter";
        QTest::newRow("double click") << "double";
        QTest::newRow("click on the code") << "code";
    }

    void postPickerTakesTheCodeBesideTheChosenName() {
        QFETCH(QString, how);
        testing::TemporaryFolder folder;
        writeList(folder, "pto.csv", kPosts);
        testing::ScriptedPrompts prompts;
        CustomsPostPicker picker(folder.path(), prompts);
        QCOMPARE(picker.windowTitle(), QString::fromUtf8("Выбор ПТО для отправки в НАСТД"));
        whenShown(picker, [&] {
            QTableWidget* grid = picker.grid();
            QCOMPARE(grid->rowCount(), 6);
            QCOMPARE(cell(grid, 0, 0), QString("06501"));  // the first line is a post too
            QCOMPARE(cell(grid, 3, 1),
                     QString::fromUtf8("Таможенный пост \"Минск-Белтаможсервис-2\""));
            QCOMPARE(grid->currentColumn(), 1);
            QCOMPARE(picker.focusWidget(), static_cast<QWidget*>(grid));
            const QRect place = grid->visualItemRect(grid->item(3, how == "code" ? 0 : 1));
            if (how == "double") {
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, place.center());
                QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, place.center());
                return;
            }
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, place.center());
            // Only the name can be selected: a click on the code lands on the name beside it.
            QCOMPARE(grid->currentRow(), 3);
            QCOMPARE(grid->currentColumn(), 1);
            if (how == "button" || how == "code")
                QTest::mouseClick(picker.btChoose(), Qt::LeftButton);
            else
                QTest::keyClick(grid, Qt::Key_Return);
        });
        const std::optional<std::string> code = picker.choose();
        QVERIFY(code.has_value());
        QCOMPARE(QString::fromStdString(*code), QString("06650"));
        QVERIFY(prompts.records().empty());
    }

    void cancelledPickerLeavesTheFieldAlone_data() {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Отмена") << false;
        QTest::newRow("Escape") << true;
    }

    void cancelledPickerLeavesTheFieldAlone() {
        QFETCH(bool, escape);
        testing::TemporaryFolder folder;
        writeList(folder, "pto.csv", kPosts);
        writeList(folder, "NSI_TS_DOC_TAM_OFR.csv", kKinds);
        testing::ScriptedPrompts prompts;
        CustomsPostPicker posts(folder.path(), prompts);
        DocumentCodePicker kinds(folder.path(), prompts);
        const auto cancelWhenShown = [escape](ReferencePickerDialog& picker) {
            whenShown(picker, [&picker, escape] {
                picker.grid()->setCurrentCell(2, 1);
                if (escape)
                    QTest::keyClick(picker.grid(), Qt::Key_Escape);
                else
                    QTest::mouseClick(picker.btCancel(), Qt::LeftButton);
                QVERIFY(!picker.isVisible());
            });
        };
        std::string field = "06611";
        cancelWhenShown(posts);
        if (auto code = posts.choose())
            field = *code;
        cancelWhenShown(kinds);
        if (auto code = kinds.choose(epd::ReferenceList::DocumentKinds))
            field = *code;
        QCOMPARE(QString::fromStdString(field), QString("06611"));
        QVERIFY(prompts.records().empty());
    }

    void epdPickerServesBothListsUnderTheirTitles() {
        testing::TemporaryFolder folder;
        writeList(folder, "NSI_TS_DOC_TAM_OFR.csv", kKinds);
        writeList(folder, "PDTipDoc.csv", kCustomsDocumentTypes);
        testing::ScriptedPrompts prompts;
        DocumentCodePicker picker(folder.path(), prompts);
        QCOMPARE(picker.windowTitle(), QString::fromUtf8("Виды документов и сведений"));

        QString title;
        whenShown(picker, [&] {
            title = picker.windowTitle();
            QCOMPARE(picker.grid()->rowCount(), 5);
            picker.grid()->setCurrentCell(4, 1);
            QVERIFY(!testing::saveWindowShot(picker, "document-code-picker").isEmpty());
            QTest::keyClick(picker.grid(), Qt::Key_Enter);
        });
        auto kind = picker.choose(epd::ReferenceList::DocumentKinds);
        QCOMPARE(title, QString::fromUtf8("Виды документов и сведений"));
        QVERIFY(kind.has_value());
        QCOMPARE(QString::fromStdString(*kind), QString("09031"));

        whenShown(picker, [&] {
            title = picker.windowTitle();
            QCOMPARE(picker.grid()->rowCount(), 4);
            QCOMPARE(cell(picker.grid(), 2, 1),
                     QString::fromUtf8("Декларация таможенной стоимости"));
            picker.grid()->setCurrentCell(2, 1);
            QVERIFY(!testing::saveWindowShot(picker, "document-code-picker-PDTipDoc").isEmpty());
            QTest::mouseClick(picker.btChoose(), Qt::LeftButton);
        });
        auto type = picker.choose(epd::ReferenceList::CustomsDocumentTypes);
        QCOMPARE(title, QString::fromUtf8("ТИПЫ ТАМОЖЕННЫХ ДОКУМЕНТОВ для ЭПД"));
        QVERIFY(type.has_value());
        QCOMPARE(QString::fromStdString(*type), QString::fromUtf8("ДТС"));
    }

    void postPickerPicture() {
        testing::TemporaryFolder folder;
        writeList(folder, "pto.csv", kPosts);
        testing::ScriptedPrompts prompts;
        CustomsPostPicker picker(folder.path(), prompts);
        whenShown(picker, [&] {
            picker.grid()->setCurrentCell(1, 1);
            QVERIFY(!testing::saveWindowShot(picker, "customs-post-picker").isEmpty());
            // The names fit their column and the buttons stay inside the window.
            QVERIFY(picker.grid()->columnWidth(1) >=
                    picker.grid()->fontMetrics().horizontalAdvance(cell(picker.grid(), 3, 1)));
            QVERIFY(picker.rect().contains(picker.btCancel()->geometry()));
        });
        QVERIFY(!picker.choose().has_value());
    }

    void missingListsWarnAndOpenNoPicker_data() {
        QTest::addColumn<int>("list");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("warning");
        QTest::newRow("customs posts")
            << int(epd::ReferenceList::CustomsPosts) << "pto.csv"
            << QString::fromUtf8("ОТСУТСТВУЕТ СПРАВОЧНИК ПТО.\r\n\r\nОБНОВИТЕ ПРОГРАММУ.");
        QTest::newRow("kinds of documents")
            << int(epd::ReferenceList::DocumentKinds) << "NSI_TS_DOC_TAM_OFR.csv"
            << QString::fromUtf8("ОТСУТСТВУЕТ СПРАВОЧНИК \r\n\r\n%1");
        QTest::newRow("customs document types")
            << int(epd::ReferenceList::CustomsDocumentTypes) << "PDTipDoc.csv"
            << QString::fromUtf8("ОТСУТСТВУЕТ СПРАВОЧНИК  ТИПОВ ТАМОЖЕННЫХ ДОКУМЕНТОВ.\r\n\r\n%1");
    }

    void missingListsWarnAndOpenNoPicker() {
        QFETCH(int, list);
        QFETCH(QString, file);
        QFETCH(QString, warning);
        testing::TemporaryFolder folder;
        testing::ScriptedPrompts prompts;
        CustomsPostPicker posts(folder.path(), prompts);
        DocumentCodePicker kinds(folder.path(), prompts);
        bool shown = false;
        QTimer guard;  // a picker that opened anyway is noted and closed
        connect(&guard, &QTimer::timeout, [&] {
            for (QDialog* picker : {static_cast<QDialog*>(&posts), static_cast<QDialog*>(&kinds)})
                if (picker->isVisible()) {
                    shown = true;
                    picker->reject();
                }
        });
        guard.start(10);
        const auto which = static_cast<epd::ReferenceList>(list);
        std::optional<std::string> value =
            which == epd::ReferenceList::CustomsPosts ? posts.choose() : kinds.choose(which);
        QVERIFY(!value.has_value());
        QVERIFY(!shown);
        QCOMPARE(prompts.records().size(), size_t(1));
        const PromptMessage& message = prompts.lastMessage();
        const QString path = QString::fromStdString((folder.path() / file.toStdString()).string());
        QCOMPARE(QString::fromStdString(message.text),
                 warning.contains("%1") ? warning.arg(path) : warning);
        QCOMPARE(QString::fromStdString(message.caption), QString::fromUtf8("Предупреждение"));
        QCOMPARE(message.icon, PromptIcon::Warning);
    }

    void unreadableListIsReported() {
        testing::TemporaryFolder folder;
        folder.write("pto.csv",
                     "\xEF\xBB\xBF"
                     "06611;\xC0\xC1\r\n");  // UTF-8 mark, then cp1251
        testing::ScriptedPrompts prompts;
        CustomsPostPicker picker(folder.path(), prompts);
        QVERIFY(!picker.choose().has_value());
        QCOMPARE(QString::fromStdString(prompts.lastMessage().text),
                 QString::fromUtf8("НЕ УДАЛОСЬ ПРОЧИТАТЬ СПРАВОЧНИК\r\n\r\n") +
                     QString::fromStdString(folder.file("pto.csv").string()));
        QCOMPARE(prompts.lastMessage().icon, PromptIcon::Error);
    }
};

}  // namespace kordon::ui

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    kordon::ui::setUpProcessFormats(application);
    kordon::ui::ReferencePickerTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ReferencePickerTest.moc"

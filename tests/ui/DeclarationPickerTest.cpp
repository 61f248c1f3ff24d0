// The declaration picker against a gateway stand holding seven registered
// goods declarations of the user: its paging captions, the page size typed in
// the picker, and the declaration it hands back.
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "StandFixture.h"
#include "WindowShot.h"
#include "base/Guid.h"
#include "ui/app/Application.h"
#include "ui/pickers/DeclarationPicker.h"

namespace kordon::ui {

namespace {

// Runs `act` on the picker once it is shown modally.
void whenShown(QDialog& picker, std::function<void()> act) {
    // The zero timer only queues the step; it fires in the event loop that choose() runs, so this
    // must be called before choose(). With the picker as context object the step is dropped if the
    // picker dies first.
    QTimer::singleShot(0, &picker, [&picker, act = std::move(act)] {
        QVERIFY(picker.isVisible());
        // A failed check inside the step returns only from the step, so control still comes back
        // here and the picker gets closed.
        act();
        // A picker the step left open is closed so the test cannot hang.
        if (picker.isVisible())
            picker.reject();
    });
}

// Titles come in the order the user sees. Hiding and header data go by logical index, so each
// visual position is mapped first; a moved column would otherwise be reported in its old place.
QStringList visibleTitles(const QTableView* grid) {
    QStringList titles;
    const QHeaderView* header = grid->horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!header->isSectionHidden(logical))
            titles << grid->model()->headerData(logical, Qt::Horizontal).toString();
    }
    return titles;
}

// Counts the rows of the loaded page, not of the whole list: with a page size of 3 the seven
// declarations give 3, 3 and 1.
int rows(const DeclarationPicker& picker) {
    return picker.grid()->model()->rowCount();
}

}  // namespace

// The seven declarations live on the shared stand for the whole run, while each test function and
// each data row gets its own rig from init().
class DeclarationPickerTest : public QObject {
    Q_OBJECT

    testing::GatewayRig* rig_ = nullptr;

private slots:
    void initTestCase() {
        // A fresh GUID and remarks 1204 to 1210 keep the seven documents distinct. The row counts
        // in both tests rest on this number.
        for (int i = 0; i < 7; ++i)
            testing::SharedStand::get().seedDocument(
                testing::sharedDocument("goods-declaration-r055.xml"), newGuid(),
                "pto_id=06650&remark=" + std::to_string(1204 + i));
        // Customs registers and releases them.
        QCOMPARE(testing::SharedStand::get().advance(600), 200);
        QCOMPARE(testing::SharedStand::get().advance(3600), 200);
    }

    void init() { rig_ = new testing::GatewayRig; }
    // Runs after a failed check too, which a delete at the end of a test would not. The picker and
    // its list are locals of the test, so they are gone before the rig whose environment they use.
    void cleanup() {
        delete rig_;
        rig_ = nullptr;
    }

    void pagesWithItsCaptionsAndTheTypedPageSize() {
        // The list writes a newly chosen page size back into this object, so it is declared first
        // and outlives the list and the picker.
        journal::QueryState state;
        state.pageLimit = 10;  // the main window's page size
        journal::DeclarationList list(rig_->environment(), state);
        DeclarationPicker picker(list);
        QCOMPARE(picker.windowTitle(), QString::fromUtf8("Выбор ЭДТ,  к которой привязана ЭДТС"));
        // Started here so that the stopped countdown checked at the end is the result of opening
        // the picker.
        rig_->countdown.restart();
        whenShown(picker, [&] {
            QCOMPARE(picker.lbTitle()->text(), QString::fromUtf8("Список ЭДТ"));
            QCOMPARE(rows(picker), 7);
            QCOMPARE(picker.cbLimit()->currentText(), QString("10"));
            // The caption is worked out from offset and page size alone: offset 0 and size 10 give
            // 11-20, though no such rows exist. Whether there is a next page shows only in the
            // enabled state.
            QCOMPARE(picker.btNext()->text(), QString("-> 11-20"));
            QVERIFY(!picker.btNext()->isEnabled());  // seven rows: the only page
            QCOMPARE(picker.btBack()->text(), QString::fromUtf8(" <- Назад"));
            QCOMPARE(picker.btFirst()->text(), QString::fromUtf8("<<- В начало"));

            // A page size typed and taken with Enter starts again from the first row.
            picker.cbLimit()->clearEditText();
            QTest::keyClicks(picker.cbLimit(), "3");
            QTest::keyClick(picker.cbLimit(), Qt::Key_Return);
            QVERIFY(picker.isVisible());  // Enter in the box chooses nothing
            QCOMPARE(state.pageLimit, 3);
            QVERIFY(list.lastUrl().find("dt?offset=0&limit=3") != std::string::npos);
            QCOMPARE(rows(picker), 3);
            QCOMPARE(picker.btNext()->text(), QString("-> 4-6"));
            QVERIFY(picker.btNext()->isEnabled());

            // The offset goes 0, 3, 6. The last page holds row 7 alone, fewer than the page size,
            // and that disables the button while its caption still moves on to 10-12.
            QTest::mouseClick(picker.btNext(), Qt::LeftButton);
            QCOMPARE(picker.btNext()->text(), QString("-> 7-9"));
            QTest::mouseClick(picker.btNext(), Qt::LeftButton);
            QCOMPARE(rows(picker), 1);
            QCOMPARE(picker.btNext()->text(), QString("-> 10-12"));
            QVERIFY(!picker.btNext()->isEnabled());
            QTest::mouseClick(picker.btBack(), Qt::LeftButton);
            QCOMPARE(rows(picker), 3);
            QCOMPARE(picker.btNext()->text(), QString("-> 7-9"));
            QVERIFY(picker.btNext()->isEnabled());
            QTest::mouseClick(picker.btFirst(), Qt::LeftButton);
            QCOMPARE(picker.btNext()->text(), QString("-> 4-6"));

            // A size chosen from the box's list.
            picker.cbLimit()->setCurrentIndex(picker.cbLimit()->findText("50"));
            // Setting the index from code does not emit activated, which Qt keeps for a user's
            // choice, so the test emits it itself.
            emit picker.cbLimit()->activated(picker.cbLimit()->currentIndex());
            QCOMPARE(state.pageLimit, 50);
            QCOMPARE(rows(picker), 7);
            QCOMPARE(picker.btNext()->text(), QString("-> 51-100"));
            QVERIFY(!picker.btNext()->isEnabled());
            QTest::keyClick(picker.grid(), Qt::Key_Escape);
        });
        // Blocks until the queued step ends with Escape; the checks above run inside this call.
        QVERIFY(!picker.choose().has_value());
        // The journal's countdown stays stopped at 0.
        QVERIFY(!rig_->countdown.running());
        QCOMPARE(QString::fromStdString(rig_->countdown.panelText()), QString("0"));
        QVERIFY(rig_->prompts.records().empty());
    }

    void handsBackTheChosenDeclaration_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("Выбор ") << "button";
        QTest::newRow("Enter") << "enter";
        QTest::newRow("double click") << "double";
        QTest::newRow("Отмена") << "cancel";
        QTest::newRow("Escape") << "escape";
    }

    void handsBackTheChosenDeclaration() {
        QFETCH(QString, how);
        journal::QueryState state;
        journal::DeclarationList list(rig_->environment(), state);
        DeclarationPicker picker(list);
        // Filled by the step while the picker is open and compared after it has closed, hence
        // declared outside the lambda.
        transport::JournalRecord expected;
        whenShown(picker, [&] {
            QCOMPARE(rows(picker), 7);
            QCOMPARE(visibleTitles(picker.grid()),
                     QStringList({"Дата передачи", "Тип", "Идентификатор файла", "Исх.№ документа",
                                  "Рег.№ документа", "Дата регистрации", "Номер выпуска",
                                  "Дата выпуска", "Идентификатор в НАСТД", "Дата обновления",
                                  "Дата принятия ЭПИ в качестве уведомления о прибытии",
                                  "Дата регистрации док-тов для  ВХТ",
                                  "Дата  регистр. ДТ на трансп. средство"}));
            QCOMPARE(picker.focusWidget(), static_cast<QWidget*>(picker.grid()));
            // visualRect gives viewport coordinates, so the click goes to the viewport and not to
            // the grid itself.
            QTest::mouseClick(
                picker.grid()->viewport(), Qt::LeftButton, {},
                picker.grid()->visualRect(picker.grid()->model()->index(2, 2)).center());
            expected = list.table().row(2);
            // Without this, two empty GUIDs would pass the comparison at the end.
            QVERIFY(!expected.doc_guid.empty());
            if (how == "button") {
                QVERIFY(!testing::saveWindowShot(picker, "declaration-picker").isEmpty());
                QCOMPARE(picker.btChoose()->text(), QString::fromUtf8("Выбор "));
                QTest::mouseClick(picker.btChoose(), Qt::LeftButton);
            } else if (how == "enter") {
                QTest::keyClick(picker.grid(), Qt::Key_Return);
            } else if (how == "double") {
                // The view takes a double click only on the cell pressed just before it, so a
                // single click on the same cell comes first.
                QTest::mouseClick(
                    picker.grid()->viewport(), Qt::LeftButton, {},
                    picker.grid()->visualRect(picker.grid()->model()->index(2, 2)).center());
                QTest::mouseDClick(
                    picker.grid()->viewport(), Qt::LeftButton, {},
                    picker.grid()->visualRect(picker.grid()->model()->index(2, 2)).center());
            } else if (how == "cancel") {
                QTest::mouseClick(picker.btCancel(), Qt::LeftButton);
            } else {
                QTest::keyClick(picker.grid(), Qt::Key_Escape);
            }
            // Each way has to close the picker itself. This is checked before whenShown rejects a
            // picker left open, which would look like a cancel.
            QVERIFY(!picker.isVisible());
        });
        const std::optional<transport::JournalRecord> chosen = picker.choose();
        // A row was selected in these cases too, so the empty answer shows that a selection alone
        // is not handed back.
        if (how == "cancel" || how == "escape") {
            QVERIFY(!chosen.has_value());
            return;
        }
        QVERIFY(chosen.has_value());
        QCOMPARE(QString::fromStdString(chosen->doc_guid),
                 QString::fromStdString(expected.doc_guid));
        QCOMPARE(QString::fromStdString(chosen->file_guid),
                 QString::fromStdString(expected.file_guid));
    }
};

}  // namespace kordon::ui

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    // The formats are set once the application exists and before a window is built, which is why
    // main is written out by hand.
    kordon::ui::setUpProcessFormats(application);
    kordon::ui::DeclarationPickerTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "DeclarationPickerTest.moc"

/*
 * Drives MainWindow through its grid, menu bar, column titles, layout file and start-up sequence,
 * and checks what a user would see. Rows built by row() go straight into the window's journal, and
 * gridModel().reload() must follow before the grid is read. Columns are addressed by field name
 * through columnOf(), so most checks do not depend on fixed positions. Each test builds its own
 * window, and the start-up test replaces the clipboard, clock, prompts and first-page fetch with
 * local objects, so the cases share no state.
 */
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QTableView>
#include <QtTest>

#include "base/IniFile.h"
#include "journal/JournalTable.h"
#include "settings/Settings.h"
#include "support/ScriptedPrompts.h"
#include "support/TemporaryFolder.h"
#include "ui/app/Application.h"
#include "ui/main/JournalGridModel.h"
#include "ui/main/MainWindow.h"
#include "ui/main/MainWindowStartup.h"
#include "ui/main/SendBoxPanel.h"

namespace kordon::ui {

namespace {

// Sets five fields and leaves the rest of the record at its defaults. The status name is made from
// the number, so row("11", 8, ...) carries "Статус 8".
transport::JournalRecord row(std::string id, int status, std::string dateOf, std::string remark) {
    transport::JournalRecord record;
    record.id = std::move(id);
    record.status_id = status;
    record.date_of = std::move(dateOf);
    record.remark = std::move(remark);
    record.status_name = "Статус " + std::to_string(status);
    return record;
}

// The position in kJournalColumns serves as the logical column of both the model and the header.
// An unknown field gives -1, which callers pass on unchecked, so a name used here has to exist in
// that table.
int columnOf(std::string_view field) {
    for (size_t i = 0; i < kJournalColumns.size(); ++i)
        if (kJournalColumns[i].field == field)
            return static_cast<int>(i);
    return -1;
}

// Reads through the view's model rather than the journal, so the ids come back in the order the
// grid shows them, after any sorting.
std::vector<std::string> idsInGrid(const MainWindow& window) {
    std::vector<std::string> ids;
    const auto* model = window.grid()->model();
    for (int r = 0; r < model->rowCount(); ++r)
        ids.push_back(model->index(r, columnOf("id")).data().toString().toStdString());
    return ids;
}

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    // The ДТС form of the long command line: the send box and the menu that
    // sends, nothing else.
    void reducedToTheSendBoxKeepsOnlyTheSendingMenu() {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Comes after the window is exposed because isVisible() is true for a child only while its
        // ancestors are shown too. Before show() the check that the grid is hidden would pass for
        // the wrong reason.
        window.reduceToSendBox();
        QStringList menus;
        for (QAction* menu : window.menuBar()->actions())
            if (menu->isVisible())
                menus << menu->text();
        QCOMPARE(menus, QStringList{QString::fromUtf8("ЭТД")});
        QVERIFY(window.sendBox()->isVisible());
        QVERIFY(!window.grid()->isVisible());
    }

    void gridShowsRowsWithStatusColoursAndDateTexts() {
        MainWindow window;
        // Three statuses give three row colours, and the last row has an empty date for the
        // blank-text case.
        window.journal().assign({row("11", 8, "2019-12-20T14:07:08", "ИСХ-1"),
                                 row("12", 6, "2019-12-21T09:30:00", "ИСХ-2"),
                                 row("13", 1, "", "ИСХ-3")});
        window.gridModel().reload();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const auto* model = window.grid()->model();
        QCOMPARE(model->rowCount(), 3);
        // The stored 2019-12-20T14:07:08 becomes 20.12.2019 14:07: day first, seconds dropped. An
        // empty date stays empty text.
        QCOMPARE(model->index(0, columnOf("date_of")).data().toString(),
                 QString("20.12.2019 14:07"));
        QCOMPARE(model->index(2, columnOf("date_of")).data().toString(), QString());
        // The three colours are read at columns 0, 3 and 5, so the status has to colour cells
        // beyond the first column.
        QCOMPARE(model->index(0, 0).data(Qt::BackgroundRole).value<QColor>(),
                 QColor(201, 228, 228));
        QCOMPARE(model->index(1, 3).data(Qt::BackgroundRole).value<QColor>(), QColor(255, 255, 0));
        QCOMPARE(model->index(2, 5).data(Qt::BackgroundRole).value<QColor>(),
                 QColor(233, 243, 243));
        QVERIFY(model->index(0, columnOf("remark")).data(Qt::FontRole).value<QFont>().bold());
        // Row titles count from 1, so section 1 reads 2.
        QCOMPARE(model->headerData(1, Qt::Vertical, Qt::DisplayRole).toInt(), 2);
        QCOMPARE(model->headerData(columnOf("tipdoc"), Qt::Horizontal, Qt::ToolTipRole).toString(),
                 QString::fromUtf8("Тип док-та"));
        // Hidden by default: "Отзыв док-та" and the last columns.
        QVERIFY(window.grid()->isColumnHidden(columnOf("revoke")));
        QVERIFY(!window.grid()->isColumnHidden(columnOf("status_name")));
    }

    void titleClicksCycleTheSortMarker() {
        MainWindow window;
        // The ids tell number order from text order: descending by number is 10, 2, 1, while by
        // text it would be 2, 10, 1. The dates run against the numbers, with id 1 the latest and
        // id 10 the earliest.
        window.journal().assign({row("2", 1, "2019-12-21T00:00:00", "b"),
                                 row("10", 1, "2019-12-20T00:00:00", "c"),
                                 row("1", 1, "2019-12-22T00:00:00", "a")});
        window.gridModel().reload();
        window.show();
        QHeaderView* header = window.grid()->horizontalHeader();
        const int idColumn = columnOf("id");
        // Aims 5 pixels inside the section's left edge. The position is asked for at each click,
        // in viewport coordinates, so it follows scrolling and moved columns.
        auto clickTitle = [&](int column) {
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                              QPoint(header->sectionViewportPosition(column) + 5, 5));
        };
        clickTitle(idColumn);
        QCOMPARE(window.gridModel().sortOrder(), std::string("id desc"));
        QCOMPARE(idsInGrid(window), (std::vector<std::string>{"10", "2", "1"}));
        QCOMPARE(header->model()
                     ->headerData(idColumn, Qt::Horizontal, Qt::BackgroundRole)
                     .value<QColor>(),
                 QColor(192, 220, 192));
        clickTitle(idColumn);
        QCOMPARE(window.gridModel().sortOrder(), std::string("id"));
        QCOMPARE(idsInGrid(window), (std::vector<std::string>{"1", "2", "10"}));
        // A third click returns to descending, so a title has two states and no unsorted one. It
        // also leaves the grid at 10, 2, 1, which means the later 1, 2, 10 must come from the date
        // sort.
        clickTitle(idColumn);
        QCOMPARE(window.gridModel().sortOrder(), std::string("id desc"));
        // Another title takes the marker and the highlight; dates sort on the stored text.
        const int dateColumn = columnOf("date_of");
        clickTitle(dateColumn);
        QCOMPARE(window.gridModel().marker(idColumn), SortMarker::None);
        QCOMPARE(window.gridModel().sortOrder(), std::string("date_of desc"));
        QCOMPARE(idsInGrid(window), (std::vector<std::string>{"1", "2", "10"}));
        QVERIFY(
            !header->model()->headerData(idColumn, Qt::Horizontal, Qt::BackgroundRole).isValid());
    }

    void layoutIsSavedAndRestored() {
        testing::TemporaryFolder temp;
        const std::string file = (temp.path() / "temp" / "0305e82c3301_grid.ini").string();
        {
            // This window is destroyed at the end of the block, so the file is all that carries
            // the layout to the next one. Width, visibility, position and sort marker are changed
            // on different columns to keep the checks apart.
            MainWindow window;
            window.grid()->setColumnWidth(columnOf("file_guid"), 300);
            window.grid()->setColumnHidden(columnOf("tipdoc"), true);
            window.grid()->setColumnHidden(columnOf("revoke"), false);
            // moveSection() takes visual positions while columnOf() gives a logical one. The two
            // agree only while no section has been moved, so a second move here would need
            // visualIndex().
            window.grid()->horizontalHeader()->moveSection(columnOf("reg_no"), 0);
            window.gridModel().setMarker(columnOf("date_update"), SortMarker::Ascending);
            window.saveLayout(file);
        }
        IniFile saved = IniFile::load(file);
        QVERIFY(saved.hasSection("Grid_Fields"));
        MainWindow restored;
        restored.restoreLayout(file);
        QCOMPARE(restored.grid()->columnWidth(columnOf("file_guid")), 300);
        QVERIFY(restored.grid()->isColumnHidden(columnOf("tipdoc")));
        QVERIFY(!restored.grid()->isColumnHidden(columnOf("revoke")));
        QCOMPARE(restored.grid()->horizontalHeader()->logicalIndex(0), columnOf("reg_no"));
        // Ascending order is written as the bare field name; descending adds " desc".
        QCOMPARE(restored.gridModel().sortOrder(), std::string("date_update"));

        // Without a file: the first column gets a descending marker.
        MainWindow fresh;
        fresh.restoreLayout((temp.path() / "none_grid.ini").string());
        QCOMPARE(fresh.gridModel().sortOrder(), std::string("date_of desc"));
        QCOMPARE(fresh.gridModel().highlightedColumn(), 0);
    }

    void startUpFillsTheWindowAndChecksCredentials() {
        struct Case {
            const char* name;
            std::string userId;
            QStringList messages;
            bool firstPage;
        };
        // The cases differ in the user id alone. An empty one must produce exactly one message and
        // no first-page fetch.
        const std::vector<Case> cases = {
            {"with credentials", "3f2504e0-4f89-11d3-9a0c-0305e82c3301", {}, true},
            {"without user id",
             "",
             {QString::fromUtf8("Укажите \"ИДЕНТИФИКАЦИОННЫЙ НОМЕР ПОЛЬЗОВАТЕЛЯ\"\r\n\r\n(раздел "
                                "\"Настройка->Параметры->...")},
             false},
        };
        for (const auto& c : cases) {
            testing::TemporaryInstallDir install;
            // Both values are 0 so that the sound box and the update item must end up unchecked.
            // The file has to exist before the start-up steps run.
            install.folder().write("Shlagbaum.ini",
                                   "[Kordon]\r\nCHECK_UPDATE=0\r\nControlMessBeep=0\r\n");
            testing::ScriptedPrompts prompts;
            MemoryClipboard clipboard;
            // Starts non-empty so that the later emptiness check proves the start-up cleared it.
            clipboard.setText("old");
            testing::ManualClock clock(std::chrono::sys_days(std::chrono::year{2026} / 12 / 16) +
                                       std::chrono::hours(12));
            settings::TSettings settings;
            settings.userId = c.userId;
            settings.token = "token";
            settings.webServiceUrl = "http://127.0.0.1:18080/ServiceISZL/ecd/v2/";
            settings.pageSize = 50;
            settings::SettingsForm form;
            form.serialNumber = "4A0F";
            StartupOptions options;
            testing::TemporaryFolder processes;
            options.processFolder = processes.path();

            MainWindow window;
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            bool fetched = false;
            MainWindowHooks hooks;
            hooks.certificateLine = [] { return std::string("Сертификат: Иванов И.И."); };
            hooks.signingModeLine = [] { return std::string("Подпись: Norim (v.0.1.0)"); };
            // Only records the call, so no journal page is requested from the address in the
            // settings.
            hooks.fetchFirstPage = [&] { fetched = true; };
            const std::filesystem::path layout = install.installDir().tempFolder() / "x_grid.ini";
            MainWindowStartup steps(
                window, clipboard, [layout] { return layout; }, hooks);
            // The braces fill StartupContext by position, so this list must follow the order of
            // its members.
            StartupContext context{prompts, clock, install.installDir(), options, settings,
                                   form,    steps, std::nullopt,         false};
            runMainWindowShow(context);

            QCOMPARE(fetched, c.firstPage);
            QStringList shown;
            for (const auto& text : prompts.messageTexts())
                shown << QString::fromStdString(text);
            QCOMPARE(shown, c.messages);
            QVERIFY(clipboard.text().empty());
            QVERIFY(!window.soundBox()->isChecked());
            QVERIFY(!window.checkUpdatesAction()->isChecked());
            QCOMPARE(window.statusPanel(4)->text(), QString::fromUtf8("Сертификат: Иванов И.И."));
            QCOMPARE(window.statusPanel(5)->text(), QString("Подпись: Norim (v.0.1.0)"));
            QCOMPARE(window.pageSizeBox()->currentText(), QString("50"));
            QCOMPARE(window.baseAddressLabel()->text(),
                     QString("URL : http://127.0.0.1:18080/ServiceISZL/ecd/v2/"));
            // Reads as an implication: the grid must have the focus if the first page was fetched.
            // In the other case the expression is true whatever has the focus.
            QCOMPARE(window.grid()->hasFocus() || !c.firstPage, true);
        }
    }
};

}  // namespace kordon::ui

// Generates a main() that creates the QApplication and runs the private slots. The moc include
// below is needed because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(kordon::ui::MainWindowTest)
#include "MainWindowTest.moc"

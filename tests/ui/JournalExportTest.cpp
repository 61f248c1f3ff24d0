// "Экспорт журнала в Excel " from the main window: the workbook is read back
// by an independent reader and compared cell by cell with the grid, with its
// columns moved, hidden and sorted as the user left them.
#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QTableView>
#include <QtTest>
#include <filesystem>

#include "journal/Workbook.h"
#include "support/FileChoiceRecorder.h"
#include "support/ScriptedPrompts.h"
#include "support/TemporaryFolder.h"
#include "support/WorkbookReader.h"
#include "transport/GatewayClient.h"
#include "transport/HttpTransport.h"
#include "transport/TransportLog.h"
#include "ui/app/Application.h"
#include "ui/main/JournalGridModel.h"
#include "ui/main/MainWindow.h"
#include "ui/main/MainWindowController.h"
#include "ui/main/core/JournalExport.h"

namespace kordon::ui {

namespace fs = std::filesystem;

namespace {

std::vector<journal::JournalRecord> journalRows(int count) {
    static const char* const kStatuses[] = {"Выпуск товаров разрешен", "Зарегистрирован",
                                            "Отказ в выпуске", "Принят ИСТО"};
    std::vector<journal::JournalRecord> rows;
    for (int i = 0; i < count; ++i) {
        journal::JournalRecord r;
        r.id = std::to_string(14137000 + i);
        r.status_id = 3 + i % 6;
        r.status_name = kStatuses[i % 4];
        r.tipdoc = i % 3 ? "ЭГТД" : "ЭКДТ";
        r.remark = "Исх. № " + std::to_string(i) + "/ТД";
        r.file_guid = "AAD54F9F-5751-44E1-9CEE-" + std::to_string(100000000000LL + i);
        r.reg_no = "06611/161226/" + std::to_string(1000000 + i);
        r.date_of = "2026-12-" + std::to_string(10 + i % 18) + "T0" + std::to_string(i % 10) +
                    ":1" + std::to_string(i % 6) + ":00";
        r.date_update = "2026-12-16T07:00:00Z";
        r.date_reg = i % 5 ? "2026-12-16T08:30:00" : "";
        r.pto_code = "06611";
        if (i % 7)
            r.g05 = i % 40;
        rows.push_back(std::move(r));
    }
    return rows;
}

// The grid as the user sees it: visible columns in their order, as texts.
std::vector<std::vector<std::string>> gridCells(const MainWindow& window) {
    const QHeaderView* header = window.grid()->horizontalHeader();
    const QAbstractItemModel* model = window.grid()->model();
    std::vector<int> columns;
    for (int visual = 0; visual < header->count(); ++visual)
        if (!header->isSectionHidden(header->logicalIndex(visual)))
            columns.push_back(header->logicalIndex(visual));
    std::vector<std::vector<std::string>> cells(1);
    for (int column : columns)
        cells[0].push_back(model->headerData(column, Qt::Horizontal).toString().toStdString());
    for (int row = 0; row < model->rowCount(); ++row) {
        cells.emplace_back();
        for (int column : columns)
            cells.back().push_back(model->index(row, column).data().toString().toStdString());
    }
    return cells;
}

// The main window with its controller; no request reaches a gateway here.
struct Rig {
    testing::ScriptedPrompts prompts;
    MemoryClipboard clipboard;
    testing::ManualClock clock{std::chrono::sys_days{std::chrono::year{2026} / 12 / 16}};
    testing::TemporaryFolder folder;
    transport::TransportLog log{folder.file("transport.log"), clock};
    transport::HttpTransport http{log, prompts};
    transport::GatewayClient client{http, [] { return transport::GatewayCredentials{}; }};
    journal::RefreshCountdown countdown;
    MainWindow window;
    MainWindowController controller{window, MainWindowEnvironment{prompts,
                                                                  clipboard,
                                                                  clock,
                                                                  client,
                                                                  countdown,
                                                                  "http://127.0.0.1:9/",
                                                                  20,
                                                                  true,
                                                                  "",
                                                                  "",
                                                                  {},
                                                                  {},
                                                                  {},
                                                                  folder.path() / "Excel"}};

    void fill(int rows) {
        controller.queries().journal().assign(journalRows(rows));
        window.gridModel().reload();
    }
};

}  // namespace

class JournalExportTest : public QObject {
    Q_OBJECT

private slots:
    void menuOffersTheExportAndTheModernFormat() {
        Rig rig;
        QAction* exportItem = rig.window.action(MainWindow::Command::ExportJournal);
        QAction* xlsx = rig.window.action(MainWindow::Command::PreferXlsx);
        QVERIFY(exportItem && xlsx);
        QCOMPARE(exportItem->text(), QString::fromUtf8("Экспорт журнала в Excel "));
        QVERIFY(exportItem->isEnabled());
        QVERIFY(xlsx->isChecked());
        bool inTools = false;
        for (QAction* menu : rig.window.menuBar()->actions())
            if (menu->text() == QString::fromUtf8("Инструменты"))
                inTools = menu->menu()->actions().contains(exportItem);
        QVERIFY(inTools);
    }

    void thousandRowsAsTheGridShowsThem() {
        Rig rig;
        rig.fill(1000);
        QTableView* grid = rig.window.grid();
        // The user's layout: a column moved, one hidden, one shown, sorted by status.
        QHeaderView* header = grid->horizontalHeader();
        header->moveSection(header->visualIndex(5), 0);
        grid->setColumnHidden(header->logicalIndex(3), true);
        for (int column = 0; column < header->count(); ++column)
            if (grid->isColumnHidden(column) && column != header->logicalIndex(3)) {
                grid->setColumnHidden(column, false);
                break;
            }
        rig.window.gridModel().clickTitle(1);

        rig.prompts.answerNextText((rig.folder.path() / "journal.xls").string());
        rig.window.action(MainWindow::Command::ExportJournal)->trigger();
        const auto& dialog = rig.prompts.records().front();
        QCOMPARE(dialog.kind, testing::ScriptedPrompts::Record::Kind::SaveFile);
        const fs::path target = rig.folder.path() / "journal.xlsx";
        QCOMPARE(rig.prompts.lastMessage().text, "Экспорт завершен. \r\n" + target.string());
        QCOMPARE(rig.prompts.lastMessage().caption, std::string("Сообщение"));
        QVERIFY(!fs::exists(rig.folder.path() / "journal.xls"));
        QVERIFY(fs::is_directory(rig.folder.path() / "Excel"));

        const testing::WorkbookContents book = testing::readWorkbook(target);
        const auto expected = gridCells(rig.window);
        QCOMPARE(book.cells.size(), std::size_t(1001));
        QCOMPARE(book.cells.size(), expected.size());
        for (std::size_t row = 0; row < expected.size(); ++row)
            QCOMPARE(book.cells[row], expected[row]);
        QCOMPARE(book.cells[0].size(), rig.controller.visibleColumns().size());
    }

    void emptyJournalGivesTheTitleRowOnly() {
        Rig rig;
        rig.controller.queries().journal().empty();
        rig.window.gridModel().reload();
        rig.prompts.answerNextText((rig.folder.path() / "empty").string());
        rig.window.action(MainWindow::Command::ExportJournal)->trigger();
        const testing::WorkbookContents book =
            testing::readWorkbook(rig.folder.path() / "empty.xlsx");
        QCOMPARE(book.cells.size(), std::size_t(1));
        QCOMPARE(book.cells, gridCells(rig.window));
    }

    void replacingAFileIsAskedFirst() {
        Rig rig;
        rig.fill(3);
        const fs::path target = rig.folder.path() / "report.xlsx";
        rig.folder.write("report.xlsx", "keep me");
        // No: the file stays as it was.
        testing::FileChoiceRecorder recorder(rig.prompts);
        rig.prompts.answerNextText(target.string());
        rig.prompts.answerNext(PromptAnswer::No);
        QVERIFY(!exportJournal(rig.controller.queries().journal(), defaultExportColumns(),
                               "Список ЭТД по  дате отправления", rig.folder.path() / "Excel",
                               recorder));
        QCOMPARE(rig.folder.read("report.xlsx"), std::string("keep me"));
        const PromptMessage& question = rig.prompts.lastMessage();
        QCOMPARE(question.text, "Файл " + target.string() + " существует. Заменить ?");
        QCOMPARE(question.caption, std::string("Внимание"));
        QVERIFY(question.topmost);
        QCOMPARE(question.buttons, PromptButtons::YesNo);
        // The dialog proposed the journal's title in the export folder.
        QCOMPARE(recorder.choices.size(), std::size_t(1));
        QCOMPARE(recorder.choices.front().initialName,
                 std::string("Список ЭТД по  дате отправления"));
        QCOMPARE(recorder.choices.front().initialFolder, (rig.folder.path() / "Excel").string());
        // Yes: replaced by the workbook.
        rig.prompts.answerNextText(target.string());
        rig.prompts.answerNext(PromptAnswer::Yes);
        QVERIFY(exportJournal(rig.controller.queries().journal(), defaultExportColumns(), "t",
                              rig.folder.path() / "Excel", rig.prompts));
        QCOMPARE(testing::readWorkbook(target).cells.size(), std::size_t(4));
    }

    void unwritableTargetIsReportedAndLeavesNothing() {
        Rig rig;
        rig.fill(2);
        const fs::path target = rig.folder.path() / "absent" / "journal.xlsx";
        rig.prompts.answerNextText(target.string());
        QVERIFY(!exportJournal(rig.controller.queries().journal(), defaultExportColumns(), "t",
                               rig.folder.path() / "Excel", rig.prompts));
        const PromptMessage& failure = rig.prompts.lastMessage();
        QCOMPARE(failure.text, "Нельзя писать в файл " + target.string() +
                                   "\r\n.  Возможно файл открыт в монопольном режиме");
        QCOMPARE(failure.caption, std::string("Сбой при выгрузке в Excel"));
        QCOMPARE(failure.icon, PromptIcon::Warning);
        QVERIFY(!fs::exists(target));
        // No half-written file is left beside a target that could be written.
        for (const auto& entry : fs::directory_iterator(rig.folder.path()))
            QVERIFY(entry.path().extension() != ".part");
        QCOMPARE(journal::workbookFailureText("Error: disk full"),
                 std::string("Error: disk full\r\n.  Возможно файл открыт в монопольном режиме"));
    }
};

}  // namespace kordon::ui

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    kordon::ui::setUpProcessFormats(application);
    kordon::ui::JournalExportTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "JournalExportTest.moc"

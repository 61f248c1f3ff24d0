// The main window's menus, its grid's popup menu and the column chooser:
// every command as one action, found again by its `Command`.
#include <QCheckBox>
#include <QMenu>
#include <QMenuBar>
#include <QSignalBlocker>
#include <QTableView>
#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <utility>

#include "ui/app/QtText.h"
#include "ui/main/MainWindow.h"
#include "ui/main/core/JournalView.h"

namespace kordon::ui {

// Returns null for a command that addCommand has not registered yet. addCommand relies on that to
// decide whether to create the action, while addPopupTwin uses the result unchecked.
QAction* MainWindow::action(Command command) const {
    auto found = actions_.find(command);
    return found == actions_.end() ? nullptr : found->second;
}

// Keeps one QAction per command however many menus show it, so enabling, checking or triggering it
// acts in all of them at once. The caption and name count only on the call that creates the
// action; later calls ignore them, which is why the popup menu can pass empty strings.
QAction* MainWindow::addCommand(QMenu* menu, Command command, std::string_view caption,
                                const char* name) {
    QAction* item = action(command);
    if (!item) {
        // The window is the parent and so the owner; a menu only displays an action added to it,
        // so the same action can sit in several menus.
        item = new QAction(qtText(caption), this);
        item->setObjectName(name);
        actions_[command] = item;
    }
    menu->addAction(item);
    return item;
}

// Gives a command a second popup entry with its own wording, which a shared action cannot have
// because a QAction carries a single text. The command must already be registered through
// addCommand. The twin stays out of actions_, so action() keeps returning the original, and that
// is the one to enable or disable.
void MainWindow::addPopupTwin(Command command, std::string_view caption, const char* name) {
    QAction* original = action(command);
    auto* twin = new QAction(qtText(caption), this);
    twin->setObjectName(name);
    // The connection below reports only later changes, so the present state has to be copied once
    // here.
    twin->setEnabled(original->isEnabled());
    connect(twin, &QAction::triggered, original, &QAction::trigger);
    // QAction emits changed for a new text or icon as well as a new enabled state; setting the
    // same enabled state again has no effect. Nothing but the enabled state is carried over. With
    // the twin as context object, the connection ends when the twin is destroyed.
    connect(original, &QAction::changed, twin,
            [twin, original] { twin->setEnabled(original->isEnabled()); });
    popup_->addAction(twin);
}

// Meant to run once per window: addCommand would reuse its actions on a second run, but the menus,
// twins and plain items would be added again. The sound_ check box must exist beforehand, and the
// menu bar has to be filled before the popup menu, which reuses its actions.
void MainWindow::buildMenus() {
    QMenu* settings = menuBar()->addMenu(qtText("Настройка"));
    settingsMenu_ = settings;
    addCommand(settings, Command::Parameters, "Параметры", "acParameters");
    addCommand(settings, Command::SigningSettings, "Дополнительные настройки ЭЦП",
               "acSigningSettings");
    addCommand(settings, Command::Proxy, "Прокси для доступа в Интернет", "acProxy");
    settings->addSeparator();
    // Added directly to the menu and not through addCommand, so action() cannot find it; it is
    // reached through its member pointer.
    checkUpdates_ = settings->addAction(qtText("Проверка обновлений"));
    checkUpdates_->setObjectName("acCheckUpdates");
    checkUpdates_->setCheckable(true);
    settings->addSeparator();
    addCommand(settings, Command::Exit, "Выход", "acExit");

    QMenu* sending = menuBar()->addMenu(qtText("ЭТД"));
    addCommand(sending, Command::Send, "Отправить в НАСТД", "ac_Post_OAIS");
    addCommand(sending, Command::Revoke, "Отзыв ЭТД", "acRevoke");

    QMenu* list = menuBar()->addMenu(qtText("Журнал"));
    listMenu_ = list;
    addCommand(list, Command::ListBySendingDate, "Список по дате отправления",
               "acListBySendingDate");
    addCommand(list, Command::SearchRegNo, "Поиск по рег.номеру", "ac_GetSpisReg_No");
    addCommand(list, Command::SearchAppNo, "Поиск по № выпуска", "ac_GetSpisApp_no");
    addCommand(list, Command::SearchFileGuid, "Поиск по GUID", "ac_GetSpisGuid");
    addCommand(list, Command::SearchRequestId, "Поиск документа по ID запроса",
               "ac_GetInfo_Reguest");
    list->addSeparator();
    addCommand(list, Command::Refresh, "Обновить", "acRefresh")->setShortcut(Qt::Key_F5);
    list->addSeparator();
    addCommand(list, Command::ChooseColumns, "Выбор колонок...", "acChooseColumns");
    addCommand(list, Command::SaveLayout, "Сохранить макет журнала", "acSaveLayout");
    addCommand(list, Command::DefaultLayout, "Восстановить макет журнала по умолчанию",
               "acDefaultLayout");

    QMenu* epd = menuBar()->addMenu(qtText("ФОРМИРОВАНИЕ ЭПД"));
    epdMenu_ = epd;
    addCommand(epd, Command::NewEpd, "Новый", "acNewEpd");
    addCommand(epd, Command::NewEpdFromDeclaration, "Новый из ЭTД ", "acNewEpdFromDeclaration");
    addCommand(epd, Command::NewEpdFromFile, "Новый из XML файла", "acNewEpdFromFile");
    epd->addSeparator();
    addCommand(epd, Command::ViewEpd, "Просмотр", "acViewEpd");
    addCommand(epd, Command::ExtractEpd, "Извлечение файлов ЭПД ", "acExtractEpd");

    QMenu* tools = menuBar()->addMenu(qtText("Инструменты"));
    toolsMenu_ = tools;
    tools->setObjectName("mmTools");
    // The export needs no spreadsheet program, so it is always offered; the
    // workbook is always of the modern format, which "xlsx" shows checked.
    addCommand(tools, Command::ExportJournal, "Экспорт журнала в Excel ", "acExportJournal");

    QAction* xlsx = addCommand(tools, Command::PreferXlsx, "xlsx", "acXlsx");
    xlsx->setCheckable(true);
    xlsx->setChecked(true);
    xlsx->setEnabled(false);
    tools->addSeparator();
    // Shows the state of "Звук" only; choosing it changes nothing.
    soundMark_ = tools->addAction(qtText("Звуковой сигнал при обновлении"));
    soundMark_->setObjectName("miSoundMark");
    soundMark_->setCheckable(true);
    soundMark_->setChecked(true);
    // Qt flips a checkable action before it emits triggered, so the slot puts the mark back. With
    // the box checked, a click clears the mark and this sets it again. setChecked does not emit
    // triggered, so the slot cannot call itself.
    connect(soundMark_, &QAction::triggered, this,
            [this] { soundMark_->setChecked(sound_->isChecked()); });
    // Unlike a click signal, toggled also fires when code changes the box, so the mark follows
    // either way.
    connect(sound_, &QCheckBox::toggled, soundMark_, &QAction::setChecked);
    soundTest_ = tools->addAction(qtText("Проверка звукового сигнала"));
    soundTest_->setObjectName("miSoundTest");
    lastUpdate_ = tools->addAction(qtText("Получить дату последнего обновления"));
    lastUpdate_->setObjectName("miLastUpdate");

    QMenu* info = menuBar()->addMenu(qtText("Информация о документе"));
    infoMenu_ = info;
    addCommand(info, Command::MessageList, "Список сообщений документа", "acMessageList");
    addCommand(info, Command::StatusInformation, "Информация о статусе ", "acStatusInformation");
    addCommand(info, Command::DocumentInformation, "Информация документа", "acDocumentInformation");

    // The local archive of everything sent and received, offline too.
    QMenu* kept = menuBar()->addMenu(qtText("Архив"));
    archiveMenu_ = kept;
    kept->setObjectName("mmArchive");
    addCommand(kept, Command::Archive, "Поиск в архиве…", "acArchive");

    // The user guide; F1 opens it at the section of the window it is pressed
    // in (HelpWindow), which the item's shortcut text recalls.
    QMenu* help = menuBar()->addMenu(qtText("Справка"));
    helpMenu_ = help;
    help->setObjectName("mmHelp");
    // A menu shows the text after the tab in its shortcut column; this alone binds no key.
    helpContents_ = help->addAction(qtText("Руководство пользователя\tF1"));
    helpContents_->setObjectName("miHelpContents");
    helpSetup_ = help->addAction(qtText("Установка и настройка"));
    helpSetup_->setObjectName("miHelpSetup");

    // The grid's popup menu, in its two groups.
    popup_ = new QMenu(this);
    popup_->setObjectName("pmJournal");
    popup_->addSection(qtText("-ЭТД-"));
    // Empty captions are harmless here because the menu bar part above has already created these
    // actions.
    addCommand(popup_, Command::MessageList, "", "");
    addCommand(popup_, Command::StatusInformation, "", "");
    addCommand(popup_, Command::DocumentInformation, "", "");
    // First registration of this command, so unlike its neighbours it needs a real caption and
    // name.
    addCommand(popup_, Command::Copy, "Копировать ", "acCopy")->setShortcut(QKeySequence::Copy);
    addCommand(popup_, Command::Revoke, "", "");
    addCommand(popup_, Command::ListBySendingDate, "", "");
    popup_->addSeparator();
    addCommand(popup_, Command::SaveLayout, "", "");
    addCommand(popup_, Command::DefaultLayout, "", "");
    addCommand(popup_, Command::ChooseColumns, "", "");
    popup_->addSection(qtText("-ЭПД-"));
    addPopupTwin(Command::NewEpdFromDeclaration, "Формирование из ЭТД", "pmNewEpdFromDeclaration");
    addPopupTwin(Command::ViewEpd, "Просмотр ", "pmViewEpd");
    addPopupTwin(Command::ExtractEpd, "Извлечение файлов ЭПД", "pmExtractEpd");
    // The copy shortcut works in the grid without opening the menu.
    addAction(action(Command::Copy));
}

// The menu is built on the first call and then kept, owned by the window. Its check marks are read
// from the grid again on each call, since columns can also be hidden or shown by other means, such
// as a restored layout.
QMenu* MainWindow::columnChooser() {
    if (!columnChooser_) {
        columnChooser_ = new QMenu(qtText("Колонки журнала"), this);
        columnChooser_->setObjectName("pmColumns");
        for (size_t i = 0; i < kJournalColumns.size(); ++i) {
            const JournalColumn& column = kJournalColumns[i];
            // A column without a title is listed by its field name. simplified() turns line breaks
            // and runs of spaces in a title into single spaces, so a header wrapped over two lines
            // becomes a one-line menu item.
            QAction* item = columnChooser_->addAction(
                column.title.empty() ? qtText(column.field) : qtText(column.title).simplified());
            // The field name is the key by which the loop below finds the item's column again, so
            // it has to be unique among the columns.
            item->setObjectName(qtText(column.field));
            item->setCheckable(true);
            // Hiding works by logical index, which stays the same when the user drags columns into
            // another order. The model's columns must therefore follow the order of
            // kJournalColumns.
            const int logical = static_cast<int>(i);
            connect(item, &QAction::toggled, this,
                    [this, logical](bool shown) { grid_->setColumnHidden(logical, !shown); });
        }
    }
    // Checked as the grid shows the columns now.
    for (QAction* item : columnChooser_->actions()) {
        for (size_t i = 0; i < kJournalColumns.size(); ++i) {
            if (item->objectName() == qtText(kJournalColumns[i].field)) {
                // Without the blocker, setChecked would emit toggled and the handler above would
                // write the state back to the grid while it is only being read.
                const QSignalBlocker quiet(item);
                // The mark is the inverse of the hidden flag: if column 2 is hidden,
                // isColumnHidden(2) is true and its item ends up unchecked.
                item->setChecked(!grid_->isColumnHidden(static_cast<int>(i)));
            }
        }
    }
    return columnChooser_;
}

}  // namespace kordon::ui

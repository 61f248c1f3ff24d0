#pragma once

#include <QMainWindow>
#include <functional>
#include <map>
#include <memory>
#include <string>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QRadioButton;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableView;
class QTimer;

namespace kordon {
namespace journal {
class JournalTable;
enum class QueryKind : int;
}  // namespace journal
}  // namespace kordon

namespace kordon::ui {

class JournalGridModel;
class SendBoxPanel;

// The main window: the journal of sent documents, the send box and the
// notifications. It only holds the controls; MainWindowController wires
// them to the journal's core operations.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    static constexpr const char* kCaption = "Kordon   Передача ЭТД  в НАСТД через ОАИС";
    static constexpr int kStatusPanelCount = 6;

    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // The table the grid shows: the window's own empty one until a journal
    // is attached (the list queries' table).
    journal::JournalTable& journal();
    void attachJournal(journal::JournalTable& table);
    JournalGridModel& gridModel() { return *model_; }
    QTableView* grid() const { return grid_; }

    // The status bar panel with this index (0 to 5).
    QLabel* statusPanel(int index) const;
    QLabel* baseAddressLabel() const { return baseAddress_; }
    // "Последнее обновление журнала: ..." while the journal shows the
    // archive's rows; hidden otherwise.
    QLabel* archiveLine() const { return archiveLine_; }
    QComboBox* pageSizeBox() const { return pageSize_; }
    // The update watcher's switches "Уведомления" and "Звук" in the status bar.
    QCheckBox* notificationsBox() const { return notifications_; }
    QCheckBox* soundBox() const { return sound_; }
    // Menu "Инструменты": the check mark that mirrors "Звук", the sound test
    // and the search for the date of the last update.
    QAction* soundMarkAction() const { return soundMark_; }
    QAction* soundTestAction() const { return soundTest_; }
    QAction* lastUpdateAction() const { return lastUpdate_; }
    QAction* checkUpdatesAction() const { return checkUpdates_; }
    // Menu "Справка": the guide at the main window's section, and its
    // chapter on installing and setting up the program.
    QAction* helpContentsAction() const { return helpContents_; }
    QAction* helpSetupAction() const { return helpSetup_; }
    SendBoxPanel* sendBox() const { return sendBox_; }

    // Above the grid.
    QLabel* journalTitle() const { return journalTitle_; }
    QPushButton* btCopyRegNo() const { return btCopyRegNo_; }
    QPushButton* btCopyAppNo() const { return btCopyAppNo_; }
    QLabel* copiedLabel() const { return copied_; }
    QPushButton* btRevoke() const { return btRevoke_; }
    QPushButton* btMessages() const { return btMessages_; }
    QPushButton* btRefresh() const { return btRefresh_; }
    QLineEdit* searchBox() const { return search_; }
    QLabel* searchCount() const { return searchCount_; }
    // The filters of the search panel. A date box at its minimum date is
    // empty (it shows no text).
    QGroupBox* dateFilter() const { return dateFilter_; }
    QDateEdit* dateFromBox() const { return dateFrom_; }
    QDateEdit* dateToBox() const { return dateTo_; }
    QPushButton* btApplyDateFilter() const { return btApplyDate_; }
    QPushButton* btResetDateFilter() const { return btResetDate_; }
    QPushButton* btCloseDateFilter() const { return btCloseDate_; }
    QGroupBox* numberFilter() const { return numberFilter_; }
    QRadioButton* rbRegNo() const { return rbRegNo_; }
    QRadioButton* rbFileGuid() const { return rbFileGuid_; }
    QRadioButton* rbAppNo() const { return rbAppNo_; }
    QLineEdit* numberBox() const { return number_; }
    QPushButton* btApplyNumberFilter() const { return btApplyNumber_; }
    QPushButton* btCloseNumberFilter() const { return btCloseNumber_; }
    QPushButton* btBackToList() const { return btBackToList_; }
    // Empties a date box.
    static void clearDateBox(QDateEdit* box);
    static bool dateBoxEmpty(const QDateEdit* box);
    // Below the grid.
    QLabel* statusText() const { return statusText_; }
    QWidget* navigator() const { return navigator_; }
    QPushButton* btFirst() const { return btFirst_; }
    QPushButton* btBack() const { return btBack_; }
    QPushButton* btNext() const { return btNext_; }

    // Commands of the menus and of the grid's popup menu.
    enum class Command {
        Parameters,
        SigningSettings,
        Proxy,
        ListBySendingDate,
        SearchRegNo,
        SearchAppNo,
        SearchFileGuid,
        SearchRequestId,
        Refresh,
        SaveLayout,
        DefaultLayout,
        ChooseColumns,
        MessageList,
        Archive,
        StatusInformation,
        DocumentInformation,
        Copy,
        Send,
        Revoke,
        NewEpd,
        NewEpdFromDeclaration,
        NewEpdFromFile,
        ViewEpd,
        ExtractEpd,
        ExportJournal,
        PreferXlsx,
        Exit,
    };
    QAction* action(Command command) const;
    QMenu* gridPopupMenu() const { return popup_; }

    // The column chooser: one checkable item per column, checked when shown.
    QMenu* columnChooser();

    // The journal's column layout in the user's file (section "Grid_Fields"):
    // order, widths, visibility and sort markers. Errors while saving are ignored.
    void saveLayout(const std::string& layoutFile) const;
    // Restores the layout of the user's file, if there is one; afterwards a
    // column without a marker anywhere gives the first column a descending marker.
    void restoreLayout(const std::string& layoutFile);
    // The columns' default order, widths and visibility, without markers.
    void applyDefaultLayout();

    // Shows "OK!" beside the copy buttons for one second.
    void flashCopied();

    // The window set up for a lookup of the command line: only the number
    // type of `kind` can be chosen (none for a request identifier), and the
    // send box, the date filter, the filters' clear buttons, the text search
    // and the menus "Настройка", "Журнал" and the send command are hidden.
    void setUpForLookup(journal::QueryKind kind);
    // The window reduced to its send box for a ДТС sent from the command line.
    void reduceToSendBox();

    // Runs on the close request, before the window closes; closing is always allowed.
    void setCloseHandler(std::function<void()> handler) { closeHandler_ = std::move(handler); }

signals:
    // Enter in the grid or a double click on a row.
    void rowOpened();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenus();
    void buildJournalArea();
    QWidget* buildFilters(QWidget* parent);
    void clickTitle(int column);
    QAction* addCommand(QMenu* menu, Command command, std::string_view caption, const char* name);
    // A popup item with a caption of its own that runs a menu's command and
    // follows its enabled state.
    void addPopupTwin(Command command, std::string_view caption, const char* name);

    std::unique_ptr<journal::JournalTable> ownJournal_;
    JournalGridModel* model_ = nullptr;
    QTableView* grid_ = nullptr;
    QLabel* panels_[kStatusPanelCount] = {};
    QLabel* baseAddress_ = nullptr;
    QLabel* archiveLine_ = nullptr;
    QLabel* journalTitle_ = nullptr;
    QLabel* statusText_ = nullptr;
    QComboBox* pageSize_ = nullptr;
    QLabel* pageSizeLabel_ = nullptr;
    QLabel* searchLabel_ = nullptr;
    QMenu* settingsMenu_ = nullptr;
    QMenu* listMenu_ = nullptr;
    QMenu* infoMenu_ = nullptr;
    QMenu* epdMenu_ = nullptr;
    QMenu* toolsMenu_ = nullptr;
    QMenu* archiveMenu_ = nullptr;
    QMenu* helpMenu_ = nullptr;
    QCheckBox* notifications_ = nullptr;
    QCheckBox* sound_ = nullptr;
    QAction* soundMark_ = nullptr;
    QAction* soundTest_ = nullptr;
    QAction* lastUpdate_ = nullptr;
    QAction* checkUpdates_ = nullptr;
    QAction* helpContents_ = nullptr;
    QAction* helpSetup_ = nullptr;
    SendBoxPanel* sendBox_ = nullptr;
    QPushButton* btCopyRegNo_ = nullptr;
    QPushButton* btCopyAppNo_ = nullptr;
    QLabel* copied_ = nullptr;
    QTimer* copiedTimer_ = nullptr;
    QPushButton* btRevoke_ = nullptr;
    QPushButton* btMessages_ = nullptr;
    QPushButton* btRefresh_ = nullptr;
    QLineEdit* search_ = nullptr;
    QLabel* searchCount_ = nullptr;
    QGroupBox* dateFilter_ = nullptr;
    QDateEdit* dateFrom_ = nullptr;
    QDateEdit* dateTo_ = nullptr;
    QPushButton* btApplyDate_ = nullptr;
    QPushButton* btResetDate_ = nullptr;
    QPushButton* btCloseDate_ = nullptr;
    QGroupBox* numberFilter_ = nullptr;
    QRadioButton* rbRegNo_ = nullptr;
    QRadioButton* rbFileGuid_ = nullptr;
    QRadioButton* rbAppNo_ = nullptr;
    QLineEdit* number_ = nullptr;
    QPushButton* btApplyNumber_ = nullptr;
    QPushButton* btCloseNumber_ = nullptr;
    QPushButton* btBackToList_ = nullptr;
    QWidget* navigator_ = nullptr;
    QPushButton* btFirst_ = nullptr;
    QPushButton* btBack_ = nullptr;
    QPushButton* btNext_ = nullptr;
    QMenu* popup_ = nullptr;
    QMenu* columnChooser_ = nullptr;
    std::map<Command, QAction*> actions_;
    std::function<void()> closeHandler_;
};

}  // namespace kordon::ui

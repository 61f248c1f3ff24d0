#pragma once

#include <QMainWindow>
#include <functional>
#include <memory>
#include <string>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTableView;

namespace kordon {
class Clipboard;
class InstallDir;
namespace journal {
class JournalTable;
}
}  // namespace kordon

namespace kordon::ui {

class JournalGridModel;
class StartupWindows;

// The main window: the journal of sent documents, the send box and the
// notifications.
class TfmKordon : public QMainWindow {
    Q_OBJECT

public:
    static constexpr const char* kCaption = "Kordon   Передача ЭТД  в НАСТД через ОАИС";
    static constexpr int kStatusPanelCount = 6;

    explicit TfmKordon(QWidget* parent = nullptr);
    ~TfmKordon() override;

    journal::JournalTable& journal() { return *journal_; }
    JournalGridModel& gridModel() { return *model_; }
    QTableView* grid() const { return grid_; }

    // The status bar panel with this index (0 to 5).
    QLabel* statusPanel(int index) const;
    QLabel* baseAddressLabel() const { return baseAddress_; }
    QComboBox* pageSizeBox() const { return pageSize_; }
    QCheckBox* soundBox() const { return sound_; }
    QAction* checkUpdatesAction() const { return checkUpdates_; }

    // The journal's column layout in the user's file (section "Grid_Fields"):
    // order, widths, visibility and sort markers. Errors while saving are ignored.
    void saveLayout(const std::string& layoutFile) const;
    // Restores the layout of the user's file, if there is one; afterwards a
    // column without a marker anywhere gives the first column a descending marker.
    void restoreLayout(const std::string& layoutFile);

    // Runs on the close request, before the window closes; closing is always allowed.
    void setCloseHandler(std::function<void()> handler) { closeHandler_ = std::move(handler); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenus();
    void buildJournalArea();
    void clickTitle(int column);

    std::unique_ptr<journal::JournalTable> journal_;
    JournalGridModel* model_ = nullptr;
    QTableView* grid_ = nullptr;
    QLabel* panels_[kStatusPanelCount] = {};
    QLabel* baseAddress_ = nullptr;
    QLabel* statusText_ = nullptr;
    QComboBox* pageSize_ = nullptr;
    QCheckBox* sound_ = nullptr;
    QAction* checkUpdates_ = nullptr;
    std::function<void()> closeHandler_;
};

}  // namespace kordon::ui

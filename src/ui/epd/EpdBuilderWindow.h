#pragma once

#include <QDialog>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "base/Prompts.h"
#include "epd/EpdPackage.h"
#include "epd/EpdViewer.h"
#include "epd/ReferenceLists.h"

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTableWidget;
class QVBoxLayout;

namespace kordon::ui {

class RecordNavigator;

struct EpdWindowEnvironment {
    Prompts& prompts;
    std::filesystem::path programFolder;  // the reference lists
    // Where the package and the scans go when the settings name no folder:
    // the program's folder, or the user's documents in a read-only installation.
    std::filesystem::path workFolder;
    std::filesystem::path settingsFile;  // Shlagbaum.ini: SCAN and IN of section FILE
    // The pickers of "Код вида документа" and "Тип ТД": the chosen code, or
    // nullopt to keep the field.
    std::function<std::optional<std::string>(epd::ReferenceList)> pick;
    // Each package built ("Выгрузить в XML"), for the local archive.
    std::function<void(const std::filesystem::path&)> packageBuilt{};
};

// "ФОРМИРОВАНИЕ ЭПД (электронные прилагаемые документы)  для представления  в
// ИСТО": the ЭПД builder. The header and the list of documents, the document
// page, the folders page, building the package ("Выгрузить в XML") with its
// protocol and progress, loading a package file, and in the extraction layout
// restoring scans from a sent package.
class EpdBuilderWindow : public QDialog {
    Q_OBJECT

public:
    static constexpr const char* kCaption =
        "ФОРМИРОВАНИЕ ЭПД (электронные прилагаемые документы)  для представления  в ИСТО";

    explicit EpdBuilderWindow(EpdWindowEnvironment environment, QWidget* parent = nullptr);

    // The window's start for each use: folders from the settings, the kinds
    // lookup loaded, and the header and list of a new package, of a
    // declaration (Part of "Новый из ЭTД"), or of a loaded package.
    void startNew();
    void startFilled(const epd::EpdHeader& header, const std::vector<epd::EpdRow>& rows);
    void startWithPackage(epd::LoadedPackage package, bool extraction);

    // The package handed over by "Передать в  НАСТД"; nullopt when none was.
    const std::optional<std::filesystem::path>& handedOver() const { return handedOver_; }

    const epd::EpdDocumentList& list() const { return list_; }
    epd::EpdHeader header() const;
    bool extractionLayout() const { return extraction_; }

    // Controls, for the window's tests.
    QComboBox* cbKind() const { return cbKind_; }
    QLineEdit* edOutNumber() const { return edOutNumber_; }
    QLineEdit* edUnp() const { return edUnp_; }
    QLineEdit* edSenderName() const { return edSenderName_; }
    QLineEdit* edRegNumber() const { return edRegNumber_; }
    QComboBox* cbDocType() const { return cbDocType_; }
    QPushButton* btDocType() const { return btDocType_; }
    QTableWidget* grid() const { return grid_; }
    QLabel* lbFooter() const { return lbFooter_; }
    QLabel* lbKindName() const { return lbKindName_; }
    QLabel* lbListTitle() const { return lbListTitle_; }
    QLabel* lbRequirementNote() const { return lbRequirementNote_; }
    QStackedWidget* pages() const { return pages_; }
    QPushButton* btAdd() const { return btAdd_; }
    QPushButton* btChange() const { return btChange_; }
    QPushButton* btDelete() const { return btDelete_; }
    QPushButton* btClear() const { return btClear_; }
    QPushButton* btMarkAll() const { return btMarkAll_; }
    QAction* acMarkAll() const { return acMarkAll_; }
    QAction* acUnmarkAll() const { return acUnmarkAll_; }
    QPushButton* btChooseFile() const { return btChooseFile_; }
    QPushButton* btBuild() const { return btBuild_; }
    QPushButton* btHandOver() const { return btHandOver_; }
    QPushButton* btLoad() const { return btLoad_; }
    QPushButton* btExtract() const { return btExtract_; }
    QPushButton* btSettings() const { return btSettings_; }
    RecordNavigator* navigator() const { return navigator_; }
    QCheckBox* cbProtocol() const { return cbProtocol_; }
    QPlainTextEdit* protocol() const { return protocol_; }
    QProgressBar* progress() const { return progress_; }
    QLineEdit* edPackageFile() const { return edPackageFile_; }
    QLabel* lbPackageSize() const { return lbPackageSize_; }
    // The document page.
    QLabel* lbDocumentHeading() const { return lbDocumentHeading_; }
    QLineEdit* edColumn() const { return edColumn_; }
    QLineEdit* edDocCode() const { return edDocCode_; }
    QPushButton* btDocCode() const { return btDocCode_; }
    QLineEdit* edDocNumber() const { return edDocNumber_; }
    QDateEdit* edDocDate() const { return edDocDate_; }
    QLineEdit* edItems() const { return edItems_; }
    QRadioButton* rbIndicated() const { return rbIndicated_; }
    QRadioButton* rbNotIndicated() const { return rbNotIndicated_; }
    QLineEdit* edRequirement() const { return edRequirement_; }
    QLineEdit* edFileName() const { return edFileName_; }
    QPushButton* btPickFile() const { return btPickFile_; }
    QLineEdit* edFileSize() const { return edFileSize_; }
    QPushButton* btAppendDocument() const { return btAppendDocument_; }
    QPushButton* btReplaceDocument() const { return btReplaceDocument_; }
    QPushButton* btBackToList() const { return btBackToList_; }
    // The folders page.
    QLineEdit* edScanFolder() const { return edScanFolder_; }
    QLineEdit* edOutputFolder() const { return edOutputFolder_; }
    QPushButton* btSaveFolders() const { return btSaveFolders_; }

    // The current row of the grid; -1 when none.
    int currentRow() const;
    void setCurrentRow(int row);

    // Commands, as the buttons run them.
    void addDocument();      // "Добавить ": the empty document page
    void changeDocument();   // "Изменить": the page of the current row
    void appendDocument();   // "Добавить документ в список"
    void replaceDocument();  // "Заменить текущий документ"
    void deleteDocuments();  // "Удалить"
    void clearDocuments();   // "Очистить список"
    void chooseRowFile();    // "Выбор файла"
    void choosePageFile();   // "Выбор"
    void build();            // "Выгрузить в XML"
    void loadPackage();      // "Загрузить  XML ЭПД"
    void extractCurrent();   // "Извлечь файлы"

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildHeader(QVBoxLayout* layout);
    QWidget* buildListPage();
    QWidget* buildDocumentPage();
    QWidget* buildSettingsPage();
    void loadFolders();
    void prepare();
    void fill(const epd::EpdHeader& header, const std::vector<epd::EpdRow>& rows);
    void showPackage(epd::LoadedPackage package, bool extraction);
    void setHeader(const epd::EpdHeader& header);
    void showList();
    void showFooter();
    void showKindName();
    void kindChanged();
    void updateButtons();
    void setExtractionLayout(bool extraction);
    epd::EpdRow pageRow() const;
    void showPage(const epd::EpdRow& row);
    void say(const std::string& line);
    void deleteCurrent();

    EpdWindowEnvironment env_;
    epd::EpdDocumentList list_;
    epd::DocumentKindsLookup kinds_;
    std::optional<epd::PackageDocument> package_;
    std::optional<std::filesystem::path> handedOver_;
    std::filesystem::path builtPackage_;
    bool extraction_ = false;
    int editedRow_ = -1;

    QComboBox* cbKind_;
    QLineEdit* edOutNumber_;
    QLineEdit* edUnp_;
    QLineEdit* edSenderName_;
    QLineEdit* edRegNumber_;
    QComboBox* cbDocType_;
    QPushButton* btDocType_;
    QStackedWidget* pages_;
    QWidget* listPage_;
    QWidget* documentPage_;
    QWidget* settingsPage_;
    QTableWidget* grid_;
    RecordNavigator* navigator_;
    QLabel* lbFooter_;
    QLabel* lbKindName_;
    QLabel* lbListTitle_;
    QLabel* lbRequirementNote_;
    QPushButton* btAdd_;
    QPushButton* btChange_;
    QPushButton* btDelete_;
    QPushButton* btClear_;
    QPushButton* btMarkAll_;
    QAction* acMarkAll_;
    QAction* acUnmarkAll_;
    QPushButton* btChooseFile_;
    QPushButton* btBuild_;
    QPushButton* btHandOver_;
    QPushButton* btLoad_;
    QPushButton* btExtract_;
    QPushButton* btSettings_;
    QCheckBox* cbProtocol_;
    QPlainTextEdit* protocol_;
    QPushButton* btHideProtocol_;
    QProgressBar* progress_;
    QLabel* lbPackageFile_;
    QLineEdit* edPackageFile_;
    QLabel* lbPackageSize_;
    QLabel* lbDocumentHeading_;
    QLineEdit* edColumn_;
    QLineEdit* edDocCode_;
    QPushButton* btDocCode_;
    QLineEdit* edDocNumber_;
    QDateEdit* edDocDate_;
    QLineEdit* edItems_;
    QRadioButton* rbIndicated_;
    QRadioButton* rbNotIndicated_;
    QButtonGroup* indicated_;
    QLineEdit* edRequirement_;
    QLineEdit* edFileName_;
    QPushButton* btPickFile_;
    QLineEdit* edFileSize_;
    QPushButton* btAppendDocument_;
    QPushButton* btReplaceDocument_;
    QPushButton* btBackToList_;
    QLineEdit* edScanFolder_;
    QLineEdit* edOutputFolder_;
    QPushButton* btSaveFolders_;
};

}  // namespace kordon::ui

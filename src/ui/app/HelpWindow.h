#pragma once

#include <QDialog>
#include <QString>
#include <filesystem>

class QAction;
class QTextBrowser;
class QTextBlock;
class QUrl;

namespace kordon::ui {

// The user guide's file name in the folder "docs" beside the program.
inline constexpr const char* kUserGuideFileName = "user-guide.md";

// The anchor of a heading as the guide's own links write it (and as GitHub
// makes it): lower case, letters, digits, "-" and "_" kept, spaces turned
// into "-", everything else dropped.
QString headingAnchor(const QString& heading);

// The guide's section about a window: the anchor of its heading, found by
// the window's class name ("MainWindow", "SigningWindow", ...); empty for a
// window the guide has no section for.
QString helpSectionOfWindow(const QString& className);

// The help window: the user guide, Markdown rendered by a QTextBrowser with
// its pictures, opened at a section. The guide's first chapter, on
// installing and setting up the program, is "Установка и настройка". F1 anywhere in the program
// opens it at the section of the window F1 was pressed in (the nearest window up the parent chain
// that has one; the guide's beginning for the others).
class HelpWindow : public QDialog {
    Q_OBJECT
public:
    explicit HelpWindow(std::filesystem::path guideFile, QWidget* parent = nullptr);
    ~HelpWindow() override;

    // Catches F1 for the whole program.
    void installF1();

    // Shows the guide at the section with `anchor` (its beginning when
    // empty or unknown); modal while a modal window is open, which would
    // block it otherwise.
    void showSection(const QString& anchor);
    // The section for F1 pressed in `window`.
    void showSectionOf(QWidget* window);

    // Menu "Справка" of `window`: `contents` opens the guide at the
    // window's section, `setup` at the chapter on installing and setting up.
    void connectMenu(QAction* contents, QAction* setup, QWidget* window);

    QTextBrowser* browser() const { return browser_; }
    // The anchor of the heading the guide was last opened at; empty for the
    // beginning.
    const QString& currentSection() const { return section_; }
    const std::filesystem::path& guideFile() const { return guideFile_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool load();
    void goTo(const QString& anchor);
    void followLink(const QUrl& link);

    std::filesystem::path guideFile_;
    QTextBrowser* browser_ = nullptr;
    QString section_;
    bool loaded_ = false;
};

}  // namespace kordon::ui

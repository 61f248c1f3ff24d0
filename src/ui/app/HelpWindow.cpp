/*
 * Shows the Markdown guide and finds the section that belongs to a window. F1 arrives through an
 * application-wide event filter, the window's class name is looked up along its parent chain, and
 * the resulting anchor is passed to the display code. The guide is loaded on first showing, when
 * its headings are given anchors. The section table, the headings and the search share one anchor
 * function, so they meet only if the heading texts agree.
 */
#include "ui/app/HelpWindow.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>
#include <map>

#include "ui/app/QtText.h"

namespace kordon::ui {

namespace {

// The guide's section of each window, by class name.
const std::map<QString, QString>& windowSections() {
    // Keys are class names without namespace. A heading renamed in the guide must be renamed here
    // too, or its windows open the guide at the beginning.
    static const std::map<QString, QString> sections = {
        {"MainWindow", headingAnchor(qtText("Главное окно"))},
        {"SigningWindow", headingAnchor(qtText("Подписание документа"))},
        {"CertificateChooser", headingAnchor(qtText("Выбор сертификата"))},
        {"ProviderListDialog", headingAnchor(qtText("Выбор сертификата"))},
        {"ProviderPasswordDialog", headingAnchor(qtText("Выбор сертификата"))},
        {"SettingsWindow", headingAnchor(qtText("Настройки ЭЦП и шлюза"))},
        {"ProxyDialog", headingAnchor(qtText("Прокси-сервер"))},
        {"CustomsPostPicker", headingAnchor(qtText("Отправка документа"))},
        {"DeclarationPicker", headingAnchor(qtText("Отправка документа"))},
        {"MessageListWindow", headingAnchor(qtText("Сообщения таможни"))},
        {"NewDataPopup", headingAnchor(qtText("Уведомления об изменениях"))},
        {"DownloadWindow", headingAnchor(qtText("Проверка обновлений программы"))},
        {"EpdBuilderWindow", headingAnchor(qtText("Электронные прилагаемые документы (ЭПД)"))},
        {"DocumentCodePicker", headingAnchor(qtText("Электронные прилагаемые документы (ЭПД)"))},
        {"ArchiveWindow", headingAnchor(qtText("Архив"))},
    };
    return sections;
}

// "kordon::ui::MainWindow" has its last "::" at 10, so the name starts at 12: "MainWindow". A
// class without Q_OBJECT reports its nearest base class that has it.
QString classNameOf(const QWidget* widget) {
    QString name = QString::fromLatin1(widget->metaObject()->className());
    const qsizetype scope = name.lastIndexOf("::");
    return scope >= 0 ? name.mid(scope + 2) : name;
}

}  // namespace

// "Электронные прилагаемые документы (ЭПД)" gives "электронные-прилагаемые-документы-эпд". Spaces
// are not merged, so two in a row give two hyphens.
QString headingAnchor(const QString& heading) {
    QString anchor;
    for (QChar c : heading.trimmed().toLower()) {
        if (c.isLetterOrNumber() || c == '-' || c == '_')
            anchor += c;
        else if (c == ' ')
            anchor += '-';
    }
    return anchor;
}

QString helpSectionOfWindow(const QString& className) {
    auto found = windowSections().find(className);
    return found == windowSections().end() ? QString() : found->second;
}

HelpWindow::HelpWindow(std::filesystem::path guideFile, QWidget* parent)
    : QDialog(parent), guideFile_(std::move(guideFile)) {
    setObjectName("fmHelp");
    setWindowTitle(qtText("Kordon: руководство пользователя"));
    setModal(false);
    browser_ = new QTextBrowser(this);
    browser_->setObjectName("tbGuide");
    // Links inside the guide move to their section; outside links open in
    // the desktop's browser.
    browser_->setOpenExternalLinks(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser_);
    resize(900, 700);
}

// The application object may already be gone when the window is destroyed, and qApp is then null.
HelpWindow::~HelpWindow() {
    if (qApp)
        qApp->removeEventFilter(this);
}

void HelpWindow::installF1() {
    qApp->installEventFilter(this);
}

// Only a successful load is remembered. While the file is missing, the browser shows the message
// instead and each later showing looks for the file again.
bool HelpWindow::load() {
    if (loaded_)
        return true;
    std::error_code error;
    if (!std::filesystem::is_regular_file(guideFile_, error)) {
        browser_->setPlainText(qtText("Файл справки не найден: " + guideFile_.string()));
        return false;
    }
    // Setting a source, rather than plain text, lets relative picture and link paths resolve
    // against the guide's folder.
    browser_->setSource(QUrl::fromLocalFile(QString::fromStdString(guideFile_.string())),
                        QTextDocument::MarkdownResource);
    // Every heading becomes an anchor named as the guide's links name it.
    QTextDocument* document = browser_->document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().headingLevel() == 0 || block.text().isEmpty())
            continue;
        QTextCursor cursor(block);
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        QTextCharFormat anchor;
        anchor.setAnchor(true);
        anchor.setAnchorNames({headingAnchor(block.text())});
        // Merging adds the anchor properties and keeps the heading's own font and size.
        cursor.mergeCharFormat(anchor);
    }
    loaded_ = true;
    return true;
}

// The section is cleared first, so an empty or unknown anchor leaves it empty and the view goes to
// the top. If two headings yield the same anchor, the first one wins.
void HelpWindow::goTo(const QString& anchor) {
    section_.clear();
    QTextDocument* document = browser_->document();
    for (QTextBlock block = document->begin(); block.isValid() && !anchor.isEmpty();
         block = block.next()) {
        if (block.blockFormat().headingLevel() > 0 && headingAnchor(block.text()) == anchor) {
            section_ = anchor;
            browser_->setTextCursor(QTextCursor(block));
            browser_->scrollToAnchor(anchor);
            return;
        }
    }
    browser_->moveCursor(QTextCursor::Start);
    browser_->verticalScrollBar()->setValue(0);
}

void HelpWindow::showSection(const QString& anchor) {
    load();
    // A modal window blocks every other window: the guide then opens modal
    // above it, so that it can be read and closed while the window waits.
    QWidget* modal = QApplication::activeModalWidget();
    const Qt::WindowModality modality =
        modal && modal != this ? Qt::ApplicationModal : Qt::NonModal;
    // Qt ignores a modality change on a visible window, so it is hidden first and shown again
    // below. With the modality unchanged, an open guide stays up without flicker.
    if (windowModality() != modality) {
        hide();
        setWindowModality(modality);
    }
    show();
    raise();
    activateWindow();
    goTo(anchor);
}

// A dialog without a section of its own takes that of its nearest parent that has one. A null
// window skips the loop and opens the beginning.
void HelpWindow::showSectionOf(QWidget* window) {
    for (QWidget* w = window; w; w = w->parentWidget()) {
        const QString section = helpSectionOfWindow(classNameOf(w));
        if (!section.isEmpty()) {
            showSection(section);
            return;
        }
    }
    showSection({});
}

// The window is kept as a plain pointer and read at each trigger, so it must live as long as the
// menu action can fire. The connections end with this help window.
void HelpWindow::connectMenu(QAction* contents, QAction* setup, QWidget* window) {
    connect(contents, &QAction::triggered, this, [this, window] { showSectionOf(window); });
    connect(setup, &QAction::triggered, this,
            [this] { showSection(headingAnchor(qtText("Установка и настройка"))); });
}

// Returning true consumes the key, so F1 goes no further to the focused widget or its parents.
bool HelpWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // F1 alone: Shift+F1 and the like belong to the grids.
        if (key->key() == Qt::Key_F1 &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            auto* widget = qobject_cast<QWidget*>(watched);
            // The watched object may be a QWindow rather than a widget; the active window then
            // stands for it.
            QWidget* window = widget ? widget->window() : QApplication::activeWindow();
            // F1 inside the guide is left alone, so the reader's place in the text is kept.
            if (window == this)
                return false;
            showSectionOf(window);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace kordon::ui

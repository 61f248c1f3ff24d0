/*
 * Carries out the core's prompts with Qt's modal dialogs and gives it the system clipboard. Each
 * prompt converts its UTF-8 texts to QString, blocks until the user has answered and converts the
 * result back; in the text and file prompts a cancelled dialog becomes nullopt. The clipboard's
 * setText() and clear() also pass through writeMirror(), which keeps a file in step once a path
 * has been set.
 */
#include "ui/app/QtPrompts.h"

#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <cstdio>

#include "base/AtomicFile.h"
#include "base/OwnerFiles.h"
#include "ui/app/QtText.h"
#include "ui/signing/ProviderPasswordDialog.h"

namespace kordon::ui {
namespace {

QMessageBox::Icon qtIcon(PromptIcon icon) {
    switch (icon) {
        case PromptIcon::Information:
            return QMessageBox::Information;
        case PromptIcon::Warning:
            return QMessageBox::Warning;
        case PromptIcon::Error:
            return QMessageBox::Critical;
        case PromptIcon::Question:
            return QMessageBox::Question;
        case PromptIcon::None:
            // Leaves the switch without a default label, so that the compiler can warn when a new
            // icon is not handled.
            break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons qtButtons(PromptButtons buttons) {
    switch (buttons) {
        case PromptButtons::Ok:
            return QMessageBox::Ok;
        case PromptButtons::OkCancel:
            return QMessageBox::Ok | QMessageBox::Cancel;
        case PromptButtons::YesNo:
            return QMessageBox::Yes | QMessageBox::No;
        case PromptButtons::YesNoCancel:
            return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    }
    return QMessageBox::Ok;
}

// Whatever is not Yes, No or Ok counts as Cancel, so an unexpected result is never taken for
// consent.
PromptAnswer answerOf(int button) {
    switch (button) {
        case QMessageBox::Yes:
            return PromptAnswer::Yes;
        case QMessageBox::No:
            return PromptAnswer::No;
        case QMessageBox::Ok:
            return PromptAnswer::Ok;
        default:
            return PromptAnswer::Cancel;
    }
}

// Qt's file dialogs report cancelling as an empty path.
std::optional<std::string> chosen(const QString& path) {
    if (path.isEmpty())
        return std::nullopt;
    return path.toStdString();
}

}  // namespace

QString qtNameFilter(const std::string& suiteFilter) {
    // Names and patterns alternate: "Docs|*.xml;*.txt|Any|*.*" splits into four parts and becomes
    // "Docs (*.xml *.txt);;Any (*.*)". A last name without a pattern is dropped, and a text
    // without any '|' gives an empty filter.
    QStringList parts = qtText(suiteFilter).split('|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        // Qt separates the patterns of one filter by spaces, not semicolons.
        patterns.replace(';', ' ');
        filters << parts[i] + " (" + patterns + ")";
    }
    return filters.join(";;");
}

PromptAnswer QtPrompts::show(const PromptMessage& message) {
    // Message texts use CR LF line breaks; Qt wants bare LF.
    QString text = qtText(message.text).replace("\r\n", "\n");
    QMessageBox box(qtIcon(message.icon), qtText(message.caption), text, qtButtons(message.buttons),
                    parent_);
    // Set before exec(), since changing the window flags of a visible window hides it.
    if (message.topmost) {
        box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    }
    return answerOf(box.exec());
}

std::optional<std::string> QtPrompts::askText(const std::string& caption, const std::string& prompt,
                                              const std::string& initial) {
    // Tells a confirmed empty text, which is returned as an empty string, from a cancelled dialog.
    bool accepted = false;
    QString text = QInputDialog::getText(parent_, qtText(caption), qtText(prompt),
                                         QLineEdit::Normal, qtText(initial), &accepted);
    if (!accepted)
        return std::nullopt;
    return text.toStdString();
}

std::optional<std::string> QtPrompts::askSecret(const std::string& caption,
                                                const std::string& prompt) {
    ProviderPasswordDialog dialog(qtText(caption), qtText(prompt), parent_);
    return dialog.ask();
}

std::optional<std::string> QtPrompts::chooseOpenFile(const FileChoice& choice) {
    QString start = qtText(choice.initialFolder);
    // Qt takes the starting folder and the proposed name as one path.
    if (!choice.initialName.empty())
        start += "/" + qtText(choice.initialName);
    return chosen(QFileDialog::getOpenFileName(parent_, qtText(choice.caption), start,
                                               qtNameFilter(choice.filter)));
}

std::optional<std::string> QtPrompts::chooseSaveFile(const FileChoice& choice) {
    QString start = qtText(choice.initialFolder);
    if (!choice.initialName.empty())
        start += "/" + qtText(choice.initialName);
    // Built as an object because the static getSaveFileName() offers no way to set a default
    // suffix.
    QFileDialog dialog(parent_, qtText(choice.caption), start, qtNameFilter(choice.filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Qt appends this suffix when the typed name has none.
    dialog.setDefaultSuffix(qtText(choice.defaultSuffix));
    const QStringList filters = dialog.nameFilters();
    // selectedFilter counts the name and pattern pairs from 0; an index outside the list leaves
    // Qt's own choice in place.
    if (choice.selectedFilter >= 0 && choice.selectedFilter < filters.size())
        dialog.selectNameFilter(filters[choice.selectedFilter]);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return chosen(dialog.selectedFiles().first());
}

std::optional<std::string> QtPrompts::chooseFolder(const std::string& caption,
                                                   const std::string& initialFolder) {
    return chosen(
        QFileDialog::getExistingDirectory(parent_, qtText(caption), qtText(initialFolder)));
}

std::string QtClipboard::text() const {
    return QGuiApplication::clipboard()->text().toStdString();
}

void QtClipboard::setText(const std::string& text) {
    QGuiApplication::clipboard()->setText(qtText(text));
    writeMirror(text);
}

void QtClipboard::clear() {
    QGuiApplication::clipboard()->clear();
    // The mirror is overwritten with nothing rather than removed, so a reader still finds the
    // file.
    writeMirror({});
}

void QtClipboard::writeMirror(const std::string& text) const {
    // No path set through mirrorTo() means no mirror.
    if (mirror_.empty())
        return;
    // The system clipboard has already been changed at this point, so a FileWriteError is only
    // printed and the caller's copy still goes through.
    try {
        (void)makeOwnerFolders(mirror_.parent_path());
        writeFileAtomically(mirror_, text, FileAccess::OwnerOnlyWhenNew);
    } catch (const FileWriteError& error) {
        std::fprintf(stderr, "%s\n", error.what());
    }
}

}  // namespace kordon::ui

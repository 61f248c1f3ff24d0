// "--screenshots DIR": every window of the program pictured as start-up
// left it, for the user guide and for the installation's check.
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "epd/EpdFromDeclaration.h"
#include "journal/JournalQueries.h"
#include "messages/MessageList.h"
#include "ui/app/KordonProgram.h"
#include "ui/app/QtText.h"
#include "ui/archive/ArchiveWindow.h"
#include "ui/epd/EpdBuilderWindow.h"
#include "ui/main/MainWindow.h"
#include "ui/main/MainWindowController.h"
#include "ui/messages/MessageListWindow.h"
#include "ui/pickers/DeclarationPicker.h"
#include "ui/settings/ProxyDialog.h"
#include "ui/signing/BatchDialogs.h"
#include "ui/signing/SigningWindow.h"

namespace kordon::ui {

namespace {

// Renders a window as the user would see it; one that is hidden is shown
// for the picture and hidden again.
bool saveWindowPicture(QWidget& window, const QString& file) {
    const bool wasVisible = window.isVisible();
    if (!wasVisible)
        window.show();
    QApplication::processEvents();
    const bool saved = window.grab().save(file);
    if (!wasVisible)
        window.hide();
    return saved;
}

// The customs documents of a folder, in name order.
std::vector<std::filesystem::path> documentsIn(const QString& folder) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder.toStdString(), error)) {
        if (entry.is_regular_file() && entry.path().extension() == ".xml")
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

void KordonProgram::reportFirstPageShown() {
    // Drawn now rather than at the next turn of the event loop, so that the
    // moment told is that of a window with its page on it.
    mainWindow_->repaint();
    const int rows = mainWindow_->grid()->model() ? mainWindow_->grid()->model()->rowCount() : 0;
    std::fprintf(stderr, "first journal page shown after %lld ms, %d rows\n",
                 static_cast<long long>(startTimer_.elapsed()), rows);
}

// "--screenshots DIR": the windows as start-up left them, as pictures, and
// the time start-up took; then the program ends. With
// "--screenshot-documents FOLDER" the signing window is pictured after
// signing FOLDER's first document, its batch results after signing them
// all, and the ЭПД builder filled from the first.
void KordonProgram::saveScreenshots(const QString& folder, const QString& documentsFolder) {
    const qint64 startup = startTimer_.elapsed();
    QDir().mkpath(folder);
    bool allSaved = true;
    auto save = [&](QWidget& window, const QString& name) {
        const QString file = folder + "/" + name + ".png";
        const bool saved = saveWindowPicture(window, file);
        allSaved = allSaved && saved;
        std::fprintf(stderr, "%s %s\n", saved ? "saved" : "could not save",
                     file.toLocal8Bit().constData());
    };
    const std::vector<std::filesystem::path> documents = documentsIn(documentsFolder);
    if (!documentsFolder.isEmpty() && documents.empty()) {
        std::fprintf(stderr, "no customs documents in %s\n",
                     documentsFolder.toLocal8Bit().constData());
        allSaved = false;
    }
    if (!documents.empty()) {
        signingWindow_->edFilename()->setText(qtText(documents.front().string()));
        signingWindow_->signFile();
    }
    for (const auto& [name, window] : windows_)
        save(*window, name);
    if (!documents.empty()) {
        signingWindow_->show();
        signingWindow_->signBatch(documents);
        if (BatchResultsDialog* results = signingWindow_->batchResults()) {
            save(*results, "signing-window-batch-results");
            results->close();
        }
        signingWindow_->hide();
    }
    {
        // 12. The declaration picker, pictured while it shows the first page.
        DeclarationPicker picker(controller_->declarations(), mainWindow_.get());
        QTimer::singleShot(0, &picker, [&] {
            save(picker, "declaration-picker");
            picker.reject();
        });
        picker.choose();
    }
    {
        // The message window on its three pages, over the current record's
        // messages: the first notice that carries a protocol, else the newest.
        const journal::JournalRecord* row = controller_->queries().journal().current();
        if (row && filesList_->load(row->id)) {
            int chosen = -1;
            const auto& rows = messageList_->rows();
            for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
                if (rows[static_cast<std::size_t>(i)].ln_type == "0")
                    continue;
                filesList_->setCurrentRow(i);
                filesList_->viewCurrent();
                if (chosen < 0 || !filesList_->protocol().rows.empty())
                    chosen = i;
                if (!filesList_->protocol().rows.empty())
                    break;
            }
            if (chosen >= 0) {
                filesList_->setCurrentRow(chosen);
                filesList_->viewCurrent();
            }
        }
        filesList_->pages()->show();
        for (const auto& [page, name] :
             {std::pair{MessageListWindow::TextPage, "message-list-text"},
              std::pair{MessageListWindow::ProtocolPage, "message-list-protocol"},
              std::pair{MessageListWindow::XmlPage, "message-list-xml"}}) {
            filesList_->pages()->setCurrentIndex(page);
            save(*filesList_, name);
        }
    }
    if (archive_) {
        // The archive window over the current record's document (its notices
        // were fetched for the message window above), else the newest one.
        ArchiveWindow archiveWindow(*archive_, prompts_, installDir_.exportFolder(),
                                    mainWindow_.get());
        if (const journal::JournalRecord* row = controller_->queries().journal().current())
            archiveWindow.guidBox()->setText(qtText(row->file_guid));
        archiveWindow.find();
        if (archiveWindow.found().empty()) {
            archiveWindow.guidBox()->clear();
            archiveWindow.find();
        }
        save(archiveWindow, "archive-window");
    }
    {
        // Created anew each time it is opened.
        ProxyDialog proxy(installDir_.settingsFile(), settings_.proxy, prompts_, mainWindow_.get());
        save(proxy, "proxy-dialog");
    }
    {
        // Created for each use; pictured empty, as "Новый" opens it, or as
        // "Новый из XML файла" fills it from the first document.
        EpdBuilderWindow builder(epdEnvironment(), mainWindow_.get());
        if (documents.empty()) {
            builder.startNew();
        } else {
            const epd::DeclarationFill fill = epd::fillFromFile(documents.front(), prompts_);
            builder.startFilled(fill.header, fill.rows);
        }
        save(builder, "epd-builder");
    }
    std::fprintf(stderr, "start-up took %lld ms\n", static_cast<long long>(startup));
    // The run ends as a closed main window does: the settings are saved.
    mainWindow_->close();
    application_.exit(allSaved ? 0 : 2);
}

}  // namespace kordon::ui

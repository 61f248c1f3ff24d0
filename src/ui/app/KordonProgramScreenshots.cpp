// "--screenshots DIR": every window of the program pictured as start-up
// left it, for the user guide and for the installation's check.
#include <QApplication>
#include <QDir>
#include <QTabWidget>
#include <QTimer>
#include <cstdio>

#include "journal/JournalQueries.h"
#include "messages/MessageList.h"
#include "ui/app/KordonProgram.h"
#include "ui/epd/EpdBuilderWindow.h"
#include "ui/main/MainWindow.h"
#include "ui/main/MainWindowController.h"
#include "ui/messages/MessageListWindow.h"
#include "ui/pickers/DeclarationPicker.h"
#include "ui/settings/ProxyDialog.h"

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

}  // namespace

// "--screenshots DIR": the windows as start-up left them, as pictures, and
// the time start-up took; then the program ends.
void KordonProgram::saveScreenshots(const QString& folder) {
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
    for (const auto& [name, window] : windows_)
        save(*window, name);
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
    {
        // Created anew each time it is opened.
        ProxyDialog proxy(installDir_.settingsFile(), settings_.proxy, prompts_, mainWindow_.get());
        save(proxy, "proxy-dialog");
    }
    {
        // Created for each use; pictured empty, as "Новый" opens it.
        EpdBuilderWindow builder(epdEnvironment(), mainWindow_.get());
        builder.startNew();
        save(builder, "epd-builder");
    }
    std::fprintf(stderr, "start-up took %lld ms\n", static_cast<long long>(startup));
    // The run ends as a closed main window does: the settings are saved.
    mainWindow_->close();
    application_.exit(allSaved ? 0 : 2);
}

}  // namespace kordon::ui

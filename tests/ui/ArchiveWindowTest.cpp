// The local archive in the windows against the gateway stand: documents sent
// from the send box (one and a batch) are kept with their statuses and the
// notices the message list fetched; "Поиск в архиве…" finds a sent document by
// each of its keys, opens its whole file and saves it as one zip; with the
// stand stopped the journal shows the archive's rows, marked, with the moment
// of the last refresh, and the notices open from the archive.
#include <zip.h>

#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QtTest>
#include <filesystem>
#include <map>

#include "SigningTestFixture.h"
#include "StandFixture.h"
#include "WindowShot.h"
#include "archive/Archive.h"
#include "base/Guid.h"
#include "base/TextCase.h"
#include "journal/ArchiveRecorder.h"
#include "journal/JournalQueries.h"
#include "journal/OfflineJournal.h"
#include "messages/MessageList.h"
#include "signature/BatchSigning.h"
#include "signature/SignedFiles.h"
#include "support/FileChoiceRecorder.h"
#include "ui/app/Application.h"
#include "ui/app/QtText.h"
#include "ui/archive/ArchiveWindow.h"
#include "ui/main/JournalGridModel.h"
#include "ui/main/MainWindow.h"
#include "ui/main/MainWindowController.h"
#include "ui/main/SendBoxPanel.h"
#include "ui/main/core/JournalView.h"

namespace kordon::ui {

namespace fs = std::filesystem;
using testing::SharedStand;

namespace {

int columnOf(std::string_view field) {
    for (size_t i = 0; i < kJournalColumns.size(); ++i)
        if (kJournalColumns[i].field == field)
            return static_cast<int>(i);
    return -1;
}

int gridRowOf(const MainWindow& window, const std::string& id) {
    const auto* model = window.grid()->model();
    for (int row = 0; row < model->rowCount(); ++row)
        if (model->index(row, columnOf("id")).data().toString() == qtText(id))
            return row;
    return -1;
}

std::map<std::string, std::string> zipEntries(const fs::path& file) {
    int error = 0;
    zip_t* zip = zip_open(file.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    std::map<std::string, std::string> entries;
    if (!zip)
        return entries;
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &stat);
        std::string bytes(stat.size, '\0');
        zip_file_t* entry = zip_fopen_index(zip, static_cast<zip_uint64_t>(i), 0);
        zip_fread(entry, bytes.data(), bytes.size());
        zip_fclose(entry);
        entries[stat.name] = bytes;
    }
    zip_close(zip);
    return entries;
}

// The main window over the shared stand with the program's archive: the
// send box keeps what it sends, the journal what it shows.
struct Rig {
    testing::GatewayRig gateway;
    testing::SigningFixture signing;
    testing::TemporaryFolder work;
    archive::Archive kept;
    journal::ArchiveRecorder recorder{kept};
    MainWindow window;
    MainWindowController controller;
    messages::MessageList messages;

    explicit Rig(const fs::path& archiveFile)
        : kept(archive::Archive::open(archiveFile, gateway.clock)),
          controller(window, MainWindowEnvironment{
                                 gateway.prompts,
                                 signing.clipboard,
                                 gateway.clock,
                                 gateway.client,
                                 gateway.countdown,
                                 SharedStand::get().baseUrl(),
                                 20,
                                 false,
                                 work.path().string(),
                                 std::string(journal::kDefaultRevocationNamespace),
                                 [this](const std::string& file) {
                                     return signature::signFromMainWindow(file, signing.settings,
                                                                          signing.environment());
                                 },
                                 [this] { return work.file("layout.ini"); },
                                 {},
                                 work.path() / "Excel",
                                 [this] {
                                     auto batch = std::make_shared<signature::SigningBatch>(
                                         signing.settings, signing.environment());
                                     return [batch](const fs::path& source) {
                                         return batch->openAndSign(source, true);
                                     };
                                 },
                                 &kept,
                                 &recorder}),
          messages({gateway.prompts, gateway.client, SharedStand::get().baseUrl(),
                    work.path().string(), [] { return true; }, &kept}) {
        window.resize(1280, 760);
        window.show();
    }

    fs::path copy(const std::string& sample, std::string* guid = nullptr) {
        const std::string name = newGuid();
        if (guid)
            *guid = name;
        fs::path target = work.file(name + ".xml");
        fs::copy_file(testing::sharedDocument(sample), target);
        return target;
    }
};

}  // namespace

class ArchiveWindowTest : public QObject {
    Q_OBJECT

    testing::TemporaryFolder folder_;
    fs::path archiveFile_;
    std::string requestId_;  // sent from the send box
    std::string guid_;
    std::string batchRequestId_;  // sent as a batch
    // The notices of the request as the gateway gave them: id and body.
    std::vector<std::pair<std::string, std::string>> notices_;

private slots:
    void initTestCase() {
        SharedStand::trustProviderRoot(testing::TestSigner::shared().root.path());
        archiveFile_ = folder_.file("KordonArchive.sqlite");
    }

    void sendsAreKeptAndTheArchiveWindowFindsThemByEachKey() {
        Rig rig(archiveFile_);
        QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
        rig.controller.runQuery(journal::QueryKind::BySendingDate);
        // One document from the send box.
        const fs::path source = rig.copy("goods-declaration-r055.xml", &guid_);
        SendBoxPanel* box = rig.window.sendBox();
        QTest::keyClicks(box->edPto(), "06650");
        QTest::keyClicks(box->edFile(), QString::fromStdString(source.string()));
        rig.gateway.prompts.answerNext(PromptAnswer::Yes);
        QTest::mouseClick(box->btSend(), Qt::LeftButton);
        std::optional<archive::DocumentRow> sent = rig.kept.document(guid_);
        QVERIFY(sent);
        QCOMPARE(sent->state, archive::DocumentState::Sent);
        QVERIFY(sent->hasSignedBytes);
        requestId_ = sent->requestId;
        QVERIFY(!requestId_.empty());
        // And one as a batch.
        std::string batchGuid;
        const fs::path batchSource = rig.copy("goods-declaration-r055.xml", &batchGuid);
        rig.gateway.prompts.answerNext(PromptAnswer::Yes);
        const documents::BatchReport report = rig.controller.postBatch({batchSource});
        QCOMPARE(report.count(documents::BatchOutcome::Sent), 1);
        std::optional<archive::DocumentRow> batchSent = rig.kept.document(batchGuid);
        QVERIFY(batchSent);
        QCOMPARE(batchSent->requestId, report.rows.front().output);
        batchRequestId_ = batchSent->requestId;

        // Customs moves on; each refresh keeps the statuses.
        for (int step = 0; step < 12; ++step) {
            QCOMPARE(SharedStand::get().advance(3600), 200);
            rig.controller.refresh();
        }
        sent = rig.kept.document(requestId_);
        QVERIFY(!sent->registrationNumber.empty());
        QVERIFY(!sent->releaseNumber.empty());
        // The notices the message list fetched are kept as received.
        QVERIFY(rig.messages.open(requestId_));
        QVERIFY(rig.messages.rows().size() > 1);
        for (std::size_t i = 0; i < rig.messages.rows().size(); ++i) {
            const messages::MessageView view = rig.messages.view(i);
            notices_.emplace_back(rig.messages.rows()[i].ln_id, view.xmlPage);
        }
        const archive::DocumentFile whole = rig.kept.documentFile(sent->id);
        QCOMPARE(whole.messages.size(), rig.messages.rows().size());
        std::string word;
        for (const archive::MessageRow& message : whole.messages) {
            QVERIFY(message.body);
            if (word.empty() && message.renderedText.find("зарегистрирован") != std::string::npos)
                word = "зарегистрирован";
        }
        if (word.empty())
            for (const archive::MessageRow& message : whole.messages)
                if (!message.renderedText.empty() && word.empty())
                    word = message.renderedText.substr(0, message.renderedText.find(' '));
        QVERIFY(!word.empty());

        // "Поиск в архиве…" from the main window's menu.
        testing::FileChoiceRecorder prompts(rig.gateway.prompts);
        ArchiveWindow window(rig.kept, prompts, rig.work.path(), &rig.window);
        rig.controller.openers().openArchive = [&window] { window.show(); };
        rig.controller.openersChanged();
        QAction* menu = rig.window.action(MainWindow::Command::Archive);
        QVERIFY(menu->isEnabled());
        QCOMPARE(menu->text(), QString::fromUtf8("Поиск в архиве…"));
        menu->trigger();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        struct Key {
            const char* what;
            QLineEdit* box;
            std::string value;
        };
        const Key keys[] = {
            {"registration number", window.registrationNumberBox(), sent->registrationNumber},
            {"GUID in other case", window.guidBox(), toLowerText(guid_)},
            {"outgoing number", window.outgoingNumberBox(), sent->outgoingNumber},
            {"release number", window.releaseNumberBox(), sent->releaseNumber},
            {"a word of a notice", window.wordBox(), word},
        };
        for (const Key& key : keys) {
            for (QLineEdit* other :
                 {window.registrationNumberBox(), window.guidBox(), window.outgoingNumberBox(),
                  window.releaseNumberBox(), window.wordBox()})
                other->clear();
            QVERIFY2(!key.value.empty(), key.what);
            key.box->setText(qtText(key.value));
            QTest::mouseClick(window.findButton(), Qt::LeftButton);
            bool found = false;
            for (const archive::DocumentRow& row : window.found())
                found = found || row.requestId == requestId_;
            QVERIFY2(found, key.what);
        }
        // The days it was sent on: found; the days before: not.
        window.guidBox()->setText(qtText(guid_));
        window.wordBox()->clear();
        const QDate sentDay =
            QDateTime::fromSecsSinceEpoch(std::chrono::duration_cast<std::chrono::seconds>(
                                              sent->recordedAt.time_since_epoch())
                                              .count())
                .date();
        window.fromCheck()->setChecked(true);
        window.toCheck()->setChecked(true);
        window.fromBox()->setDate(sentDay);
        window.toBox()->setDate(sentDay);
        window.find();
        QCOMPARE(window.found().size(), std::size_t{1});
        window.fromBox()->setDate(sentDay.addDays(-3));
        window.toBox()->setDate(sentDay.addDays(-1));
        window.find();
        QVERIFY(window.found().empty());
        QVERIFY(!window.saveButton()->isEnabled());
        window.fromCheck()->setChecked(false);
        window.toCheck()->setChecked(false);
        window.find();
        QCOMPARE(window.found().size(), std::size_t{1});

        // Its whole file: the signed document, the notices in order with
        // their text.
        QVERIFY(window.openFile());
        const QString shown = window.fileView()->toPlainText();
        QVERIFY(shown.contains(qtText(whole.document.fileName)));
        QVERIFY(shown.contains(qtText(sent->registrationNumber)));
        int at = 0;
        for (const archive::MessageRow& message : whole.messages) {
            const QString heading =
                QString::fromUtf8("сообщение %1").arg(qtText(message.messageId));
            const int next = shown.indexOf(heading, at);
            QVERIFY2(next >= at, qPrintable(heading));
            at = next;
        }
        QVERIFY(!testing::saveWindowShot(window, "archive-window").isEmpty());

        // "Сохранить архив документа…": one zip, the name without its suffix.
        QVERIFY(window.saveButton()->isEnabled());
        QCOMPARE(window.saveButton()->text(), QString::fromUtf8("Сохранить архив документа…"));
        const fs::path chosen = rig.work.file("документ-" + requestId_);
        rig.gateway.prompts.answerNextText(chosen.string());
        QTest::mouseClick(window.saveButton(), Qt::LeftButton);
        QCOMPARE(prompts.choices.size(), std::size_t{1});
        QCOMPARE(prompts.choices[0].defaultSuffix, std::string("zip"));
        const fs::path zip = chosen.string() + ".zip";
        QVERIFY(fs::exists(zip));
        const std::map<std::string, std::string> entries = zipEntries(zip);
        QCOMPARE(entries.at(whole.document.fileName), whole.signedBytes);
        std::size_t noticeFiles = 0;
        for (const auto& [name, bytes] : entries)
            if (name.starts_with("notices/") && name.ends_with(".xml"))
                ++noticeFiles;
        QCOMPARE(noticeFiles, whole.messages.size());
        window.close();
    }

    void theGridShowsTheArchiveWhenTheStandIsStopped() {
        QVERIFY(!requestId_.empty());
        Rig rig(archiveFile_);
        rig.controller.runQuery(journal::QueryKind::BySendingDate);
        QVERIFY(!rig.controller.queries().fromArchive());
        QVERIFY(rig.window.archiveLine()->isHidden());
        const std::string refreshed = archive::momentText(rig.gateway.clock.now());
        rig.gateway.clock.advance(std::chrono::hours(1));

        QVERIFY(SharedStand::get().process().stop());
        rig.controller.refresh();
        QVERIFY(rig.controller.queries().fromArchive());
        QVERIFY(rig.window.journalTitle()->text().endsWith(qtText(journal::kFromArchiveTitle)));
        QVERIFY(rig.window.archiveLine()->isVisible());
        QCOMPARE(rig.window.archiveLine()->text(),
                 qtText("Последнее обновление журнала: " + refreshed));
        for (const std::string& id : {requestId_, batchRequestId_}) {
            const int row = gridRowOf(rig.window, id);
            QVERIFY2(row >= 0, id.c_str());
            const QModelIndex cell = rig.window.grid()->model()->index(row, columnOf("id"));
            QCOMPARE(cell.data(Qt::ForegroundRole).value<QColor>(),
                     QColor(QRgb(kArchiveRowColour)));
            QVERIFY(cell.data(Qt::FontRole).value<QFont>().italic());
        }
        QVERIFY(!testing::saveWindowShot(rig.window, "main-window-from-archive").isEmpty());

        // Its notices open from the archive, as the gateway gave them.
        QVERIFY(rig.messages.open(requestId_));
        QCOMPARE(rig.messages.rows().size(), notices_.size());
        for (std::size_t i = 0; i < notices_.size(); ++i) {
            QCOMPARE(rig.messages.rows()[i].ln_id, notices_[i].first);
            QCOMPARE(rig.messages.view(i).xmlPage, notices_[i].second);
        }

        // The archive window finds it without the gateway.
        ArchiveWindow window(rig.kept, rig.gateway.prompts, rig.work.path());
        window.guidBox()->setText(qtText(guid_));
        window.find();
        QCOMPARE(window.found().size(), std::size_t{1});
        QCOMPARE(window.found().front().requestId, requestId_);
    }
};

}  // namespace kordon::ui

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    kordon::ui::setUpProcessFormats(application);
    kordon::ui::ArchiveWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ArchiveWindowTest.moc"

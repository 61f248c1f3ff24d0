/*
 * Searches the local archive, shows one found document at a time with its whole history, and can
 * export that document or check the archive. searchOfBoxes turns the boxes into one query, find
 * keeps the resulting rows in found_, showFound lists them, and openRow loads the chosen row's
 * document into file_. Row numbers of the list are indexes into found_, so the two must be
 * refilled together. The text view, the save button and saveZip all follow file_, which is empty
 * when nothing was found or loading failed. An ArchiveError from the search, load, export or check
 * is caught here and shown as a message.
 */
#include "ui/archive/ArchiveWindow.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>
#include <chrono>
#include <ctime>

#include "base/DateText.h"
#include "base/TextCodec.h"
#include "ui/app/QtText.h"

namespace kordon::ui {

namespace {

// The found documents' columns.
constexpr const char* kFoundColumns[] = {"ID запроса", "Вид",    "Исх.№",   "Рег.номер",
                                         "№ выпуска",  "Статус", "Записан", "GUID"};

// A local day's first moment.
archive::Moment dayStart(const QDate& day) {
    // std::tm counts years from 1900 and months from 0, so 5 March 2024 becomes 124, 2, 5. The
    // time fields stay zero, which is midnight.
    std::tm local{};
    local.tm_year = day.year() - 1900;
    local.tm_mon = day.month() - 1;
    local.tm_mday = day.day();
    // A negative value makes mktime work out whether summer time applies on that day; a fixed 0
    // would shift the moment by an hour on summer days in zones that have it.
    local.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

// Bytes that are valid UTF-8 pass unchanged and anything else is decoded as Windows-1251. The
// UTF-8 test has to come first, since Cyrillic UTF-8 text read as Windows-1251 would come out
// garbled.
std::string readable(const std::string& bytes) {
    return isValidUtf8(bytes) ? bytes : decodeToUtf8Lenient(bytes, CodePage::Windows1251);
}

// The box belongs to the Qt parent, so the returned pointer is valid as long as that widget lives
// and must not be deleted by the caller.
QLineEdit* addBox(QFormLayout* form, const char* caption, const char* name, QWidget* parent) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setClearButtonEnabled(true);
    form->addRow(qtText(caption), box);
    return box;
}

}  // namespace

// Builds the text section by section: heading, signed document, statuses, notices, packages. Rows
// are written in the order the archive gave them, with no sorting here, and a section's title
// appears even when it has no rows.
std::string documentFileText(const archive::DocumentFile& file) {
    const archive::DocumentRow& d = file.document;
    std::string text = "Документ: " + d.kind + "  ID запроса: " + d.requestId +
                       "  GUID: " + d.guid + "\nИсх.№: " + d.outgoingNumber +
                       "  Рег.номер: " + d.registrationNumber + "  № выпуска: " + d.releaseNumber +
                       "\nЗаписан: " + archive::momentText(d.recordedAt) + "  (" +
                       std::string(archive::stateText(d.state)) + ")\n";
    if (!d.answer.empty())
        text += "Ответ шлюза: " + d.answer + "\n";
    text += "\n=== Подписанный документ";
    // The size shown is that of the stored bytes, not of the decoded text below it: a Windows-1251
    // document of 100 Cyrillic letters reads 100 байт, though its UTF-8 text takes 200.
    if (file.signedBytes.empty())
        text += ": не хранится (документ отправлен не с этого места)\n";
    else
        text += " " + d.fileName + " (" + std::to_string(file.signedBytes.size()) + " байт) ===\n" +
                readable(file.signedBytes) + "\n";
    text += "\n=== Статусы ===\n";
    for (const archive::StatusRow& status : file.statuses)
        text += archive::momentText(status.seenAt) + "  " + std::to_string(status.statusId) + " " +
                status.statusName +
                (status.registrationNumber.empty() ? "" : "  рег.№ " + status.registrationNumber) +
                (status.releaseNumber.empty() ? "" : "  № выпуска " + status.releaseNumber) + "\n";
    text += "\n=== Уведомления ===\n";
    for (const archive::MessageRow& message : file.messages) {
        // As the message list shows a message's moment.
        text += "--- " + formatGatewayDate(message.date) + "  сообщение " + message.messageId +
                ", тип " + message.type + (message.body ? "" : " (не получено)") + "\n";
        // The text is tested separately from the body, so a notice without text still leaves its
        // heading line in the list.
        if (!message.renderedText.empty())
            text += message.renderedText + "\n";
    }
    text += "\n=== Пакеты ЭПД ===\n";
    for (const archive::PackageRow& package : file.packages)
        text += archive::momentText(package.at) + "  " + package.name + " (" +
                std::to_string(package.bytes.size()) + " байт, " +
                (package.event == archive::PackageEvent::Built ? "сформирован" : "отправлен") +
                ")\n";
    return text;
}

// The archive and the prompts are kept as references and must outlive the window. Widgets are
// created first and their signals connected last, and no search runs until the user asks for one.
ArchiveWindow::ArchiveWindow(archive::Archive& archive, Prompts& prompts,
                             std::filesystem::path saveFolder, QWidget* parent)
    : QDialog(parent), archive_(archive), prompts_(prompts), saveFolder_(std::move(saveFolder)) {
    setObjectName("fmArchive");
    setWindowTitle(qtText("Архив"));
    resize(1100, 720);
    auto* layout = new QVBoxLayout(this);

    auto* boxes = new QHBoxLayout;
    auto* left = new QFormLayout;
    regNo_ = addBox(left, "Рег.номер", "edArchiveRegNo", this);
    guid_ = addBox(left, "GUID", "edArchiveGuid", this);
    outgoing_ = addBox(left, "Исх.№", "edArchiveOutgoing", this);
    auto* right = new QFormLayout;
    release_ = addBox(right, "№ выпуска", "edArchiveRelease", this);
    word_ = addBox(right, "Слово уведомления", "edArchiveWord", this);
    auto* days = new QHBoxLayout;
    fromOn_ = new QCheckBox(qtText("с"), this);
    fromOn_->setObjectName("cbArchiveFrom");
    from_ = new QDateEdit(QDate::currentDate().addMonths(-1), this);
    from_->setObjectName("deArchiveFrom");
    from_->setCalendarPopup(true);
    toOn_ = new QCheckBox(qtText("по"), this);
    toOn_->setObjectName("cbArchiveTo");
    to_ = new QDateEdit(QDate::currentDate(), this);
    to_->setObjectName("deArchiveTo");
    to_->setCalendarPopup(true);
    for (QWidget* part : std::initializer_list<QWidget*>{fromOn_, from_, toOn_, to_})
        days->addWidget(part);
    // A day bounds the search only while its box is ticked.
    from_->setEnabled(false);
    // Must agree with the unticked start of both check boxes: toggled fires only on a change, so
    // the connections below would not correct a wrong initial state.
    to_->setEnabled(false);
    connect(fromOn_, &QCheckBox::toggled, from_, &QWidget::setEnabled);
    connect(toOn_, &QCheckBox::toggled, to_, &QWidget::setEnabled);
    right->addRow(qtText("Отправлен"), days);
    boxes->addLayout(left, 1);
    boxes->addLayout(right, 1);
    layout->addLayout(boxes);

    auto* buttons = new QHBoxLayout;
    btFind_ = new QPushButton(qtText("Найти"), this);
    btFind_->setObjectName("btArchiveFind");
    btFind_->setDefault(true);
    count_ = new QLabel(this);
    count_->setObjectName("lbArchiveCount");
    btSave_ = new QPushButton(qtText("Сохранить архив документа…"), this);
    btSave_->setObjectName("btArchiveSave");
    // Stays off until openRow has a loaded document to save.
    btSave_->setEnabled(false);
    btCheck_ = new QPushButton(qtText("Проверить архив"), this);
    btCheck_->setObjectName("btArchiveCheck");
    buttons->addWidget(btFind_);
    buttons->addWidget(count_, 1);
    buttons->addWidget(btCheck_);
    buttons->addWidget(btSave_);
    layout->addLayout(buttons);

    auto* split = new QSplitter(Qt::Vertical, this);
    // The column count comes from the titles' array, so a new title widens the table by itself;
    // showFound must then supply a matching cell.
    list_ = new QTableWidget(0, static_cast<int>(std::size(kFoundColumns)), split);
    list_->setObjectName("twArchiveFound");
    QStringList titles;
    for (const char* title : kFoundColumns)
        titles << qtText(title);
    list_->setHorizontalHeaderLabels(titles);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->horizontalHeader()->setStretchLastSection(true);
    view_ = new QPlainTextEdit(split);
    view_->setObjectName("teArchiveFile");
    view_->setReadOnly(true);
    // Unwrapped lines in a fixed-width font keep the stored document's own line breaks and
    // alignment.
    view_->setLineWrapMode(QPlainTextEdit::NoWrap);
    view_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 2);
    layout->addWidget(split, 1);

    for (QLineEdit* box : {regNo_, guid_, outgoing_, release_, word_})
        connect(box, &QLineEdit::returnPressed, this, &ArchiveWindow::find);
    connect(btFind_, &QPushButton::clicked, this, &ArchiveWindow::find);
    connect(btSave_, &QPushButton::clicked, this, [this] { saveZip(); });
    connect(btCheck_, &QPushButton::clicked, this, &ArchiveWindow::checkArchive);
    // The signal also carries the column and the previous cell; only the new row matters. Moving
    // through the list by mouse or keyboard therefore opens documents alike.
    connect(list_, &QTableWidget::currentCellChanged, this, [this](int row) { openRow(row); });
}

// Text is trimmed, so spaces pasted around a number do not become part of the search. A date bound
// is left unset while its box is unticked, whatever day the disabled field shows.
archive::Search ArchiveWindow::searchOfBoxes() const {
    archive::Search search;
    search.registrationNumber = utf8Text(regNo_->text().trimmed());
    search.guid = utf8Text(guid_->text().trimmed());
    search.outgoingNumber = utf8Text(outgoing_->text().trimmed());
    search.releaseNumber = utf8Text(release_->text().trimmed());
    search.word = utf8Text(word_->text().trimmed());
    if (fromOn_->isChecked())
        search.from = dayStart(from_->date());
    // The upper bound is the first moment of the following day, so that the chosen day is covered
    // to its end: 5 March gives 6 March 00:00.
    if (toOn_->isChecked())
        search.to = dayStart(to_->date().addDays(1));
    // The list shows at most this many: a search that finds more says so.
    search.limit = kShownAtMost + 1;
    return search;
}

void ArchiveWindow::find() {
    try {
        found_ = archive_.find(searchOfBoxes());
    } catch (const archive::ArchiveError& failure) {
        // The earlier results are dropped too, and the code below goes on with an empty list, so a
        // failed search does not leave old rows that look like its answer.
        found_.clear();
        prompts_.inform(failure.what(), "Ошибка", PromptIcon::Error);
    }
    // The query asks for 501 rows, one more than is shown. With 501 returned, the extra row is cut
    // off and the label says more than 500 were found; with exactly 500, the label gives 500 as
    // the full count.
    const bool more = found_.size() > kShownAtMost;
    if (more)
        found_.resize(kShownAtMost);
    count_->setText(QString::fromUtf8(more ? "Найдено больше %1, показаны первые" : "Найдено: %1")
                        .arg(found_.size()));
    showFound();
}

// Rebuilds the list from found_ and opens its first row, or clears the view, file_ and the save
// button when there is none.
void ArchiveWindow::showFound() {
    list_->setRowCount(0);
    list_->setRowCount(static_cast<int>(found_.size()));
    for (int r = 0; r < static_cast<int>(found_.size()); ++r) {
        const archive::DocumentRow& d = found_[static_cast<std::size_t>(r)];
        // A document without a gateway status shows the archive's own state instead, so the column
        // is filled in either case.
        const std::string status = d.statusId ? std::to_string(*d.statusId) + " " + d.statusName
                                              : std::string(archive::stateText(d.state));
        // The order must match kFoundColumns, because cells are placed by position alone.
        const std::string cells[] = {d.requestId,
                                     d.kind,
                                     d.outgoingNumber,
                                     d.registrationNumber,
                                     d.releaseNumber,
                                     status,
                                     archive::momentText(d.recordedAt),
                                     d.guid};
        for (int c = 0; c < static_cast<int>(std::size(cells)); ++c)
            list_->setItem(r, c, new QTableWidgetItem(qtText(cells[c])));
    }
    list_->resizeColumnsToContents();
    if (found_.empty()) {
        file_.reset();
        view_->clear();
        btSave_->setEnabled(false);
    } else {
        list_->setCurrentCell(0, 0);
        openRow(0);
    }
}

void ArchiveWindow::openRow(int row) {
    // The list reports row -1 when it has no current cell, for example while it is being emptied;
    // the document already open is then left as it is.
    if (row < 0 || row >= static_cast<int>(found_.size()))
        return;
    try {
        file_ = archive_.documentFile(found_[static_cast<std::size_t>(row)].id);
    } catch (const archive::ArchiveError& failure) {
        // Without this the previously opened document would stay in file_, and saving would export
        // it while another row is selected.
        file_.reset();
        prompts_.inform(failure.what(), "Ошибка", PromptIcon::Error);
    }
    view_->setPlainText(file_ ? qtText(documentFileText(*file_)) : QString());
    btSave_->setEnabled(file_.has_value());
}

// Returns false when no document is open, the user cancels the choice, declines to replace a file,
// or the export fails; the last case also shows a message.
bool ArchiveWindow::saveZip() {
    if (!file_)
        return false;
    const archive::DocumentRow& d = file_->document;
    // The suggested name uses the request id and falls back to the GUID when the id is empty: id
    // 125 gives "Архив 125".
    const std::string name = "Архив " + (d.requestId.empty() ? d.guid : d.requestId);
    std::error_code ignored;
    // A failure to create the folder is not reported, since it is only the suggested place and the
    // user may choose another.
    std::filesystem::create_directories(saveFolder_, ignored);
    const std::optional<std::string> chosen =
        prompts_.chooseSaveFile({"Сохранить архив документа", saveFolder_.string(),
                                 "Архив zip|*.zip|All file|*.*", name, "zip", 0});
    if (!chosen)
        return false;
    // The suffix is settled before the existence test, so that the question about replacing
    // concerns the very path that exportZip receives.
    const std::filesystem::path target = withDefaultSuffix(*chosen, "zip");
    if (std::filesystem::exists(target, ignored) &&
        !prompts_.confirm(Question::ReplaceExistingFile,
                          "Файл " + target.string() + " существует. Заменить ?", "Внимание",
                          PromptIcon::Question, true))
        return false;
    try {
        archive::exportZip(*file_, target);
    } catch (const archive::ArchiveError& failure) {
        prompts_.inform(failure.what(), "Ошибка", PromptIcon::Error);
        return false;
    }
    prompts_.inform("Архив документа сохранён: " + target.string(), "Сообщение",
                    PromptIcon::Information);
    return true;
}

void ArchiveWindow::checkArchive() {
    std::vector<std::string> problems;
    try {
        problems = archive_.check();
    } catch (const archive::ArchiveError& failure) {
        // A check that could not be completed counts as a problem, so the empty list tested below
        // means the check ran through and found nothing.
        problems.emplace_back(failure.what());
    }
    if (problems.empty()) {
        prompts_.inform("Архив цел: " + archive_.file().string(), "Сообщение",
                        PromptIcon::Information);
        return;
    }
    std::string text = "Архив " + archive_.file().string() + " повреждён:";
    for (const std::string& problem : problems)
        text += "\n" + problem;
    prompts_.inform(text, "Ошибка", PromptIcon::Error);
}

}  // namespace kordon::ui

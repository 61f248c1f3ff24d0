/*
 * Shows the messages of one request as a list, with the chosen message below it on text, protocol
 * and XML pages. The MessageList passed in opens the request, supplies the rows and views and does
 * the saving; the window keeps only the rendered text and protocol grid of the message on show,
 * which its save buttons hand back. load fills the list and must succeed before the window is run,
 * which showMessages ensures. Viewing goes from viewCurrent to showNotice, which resets the pages,
 * fills them and reveals them, and choosing another row hides them again.
 */
#include "ui/messages/MessageListWindow.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/app/QtText.h"

namespace kordon::ui {

namespace {

// The fonts of the colour view: labels navy, the link maroon, both 8 points.
QTextCharFormat labelFormat() {
    QTextCharFormat format;
    format.setForeground(QColor(0x00, 0x00, 0x80));
    format.setFontFamilies({QStringLiteral("MS Sans Serif")});
    format.setFontPointSize(8);
    return format;
}

// The format only makes the line look like a link and sets no anchor. The jump itself comes from
// followLine, which compares the line's text.
QTextCharFormat linkFormat() {
    QTextCharFormat format;
    format.setForeground(QColor(0x80, 0x00, 0x00));
    format.setFontWeight(QFont::Bold);
    format.setFontUnderline(true);
    format.setFontFamilies({QStringLiteral("MS Sans Serif")});
    format.setFontPointSize(8);
    return format;
}

QPushButton* button(const char* caption, const char* name, QWidget* parent) {
    auto* b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(name);
    // In a dialog push buttons are auto-default unless told otherwise, and Enter would press one
    // of them. Here Enter in the list has to open the message.
    b->setAutoDefault(false);
    return b;
}

}  // namespace

MessageListWindow::MessageListWindow(messages::MessageList& list, QWidget* parent)
    : QDialog(parent), messages_(list) {
    setObjectName("f_FilesList");
    setModal(true);
    resize(1000, 700);

    model_ = new QStandardItemModel(0, 4, this);
    model_->setHorizontalHeaderLabels({QString::fromUtf8("Тип "), QString::fromUtf8("Название"),
                                       QString::fromUtf8("Дата создания "),
                                       QString::fromUtf8("Идентификатор ")});
    list_ = new QTableView(this);
    list_->setObjectName("DBGridEh1");
    // Must come before the connection to selectionModel() further down: setting a model gives the
    // view a new selection model, and a connection to the earlier one would not see row changes.
    list_->setModel(model_);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->verticalHeader()->hide();
    list_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    list_->setColumnWidth(0, 50);
    list_->setColumnWidth(2, 130);
    list_->setColumnWidth(3, 110);
    // Lets eventFilter take Enter in the list before the table does.
    list_->installEventFilter(this);

    btView_ = button("Просмотр сообщения", "btView", this);
    btSaveXml_ = button("Выгрузить XML", "btSaveXml", this);
    btExit_ = button("Выход", "btExit", this);

    pages_ = new QTabWidget(this);
    pages_->setObjectName("PageControl1");

    // 0: the text page.
    auto* textPage = new QWidget(pages_);
    heading_ = new QLabel(textPage);
    heading_->setObjectName("lbHeading");
    QFont bold = heading_->font();
    bold.setBold(true);
    heading_->setFont(bold);
    heading_->setWordWrap(true);
    text_ = new QTextEdit(textPage);
    text_->setObjectName("reText");
    text_->setReadOnly(true);
    text_->setContextMenuPolicy(Qt::CustomContextMenu);
    // Both objects need the filter: a scroll area receives mouse events on its viewport, but key
    // events on the widget itself.
    text_->viewport()->installEventFilter(this);
    text_->installEventFilter(this);
    // A panel for the protocol button alone, so that showProtocol can hide it as a whole.
    // btSaveText_ sits outside it and stays visible for messages without a protocol.
    foot_ = new QWidget(textPage);
    foot_->setObjectName("pnFoot");
    btProtocol_ = button("", "btProtocol", foot_);
    btSaveText_ = button("Сохранить", "btSaveText", textPage);
    auto* footLayout = new QHBoxLayout(foot_);
    footLayout->setContentsMargins(0, 0, 0, 0);
    footLayout->addWidget(btProtocol_);
    footLayout->addStretch();
    auto* textButtons = new QHBoxLayout;
    textButtons->addWidget(foot_, 1);
    textButtons->addWidget(btSaveText_);
    auto* textLayout = new QVBoxLayout(textPage);
    textLayout->addWidget(heading_);
    textLayout->addWidget(text_, 1);
    textLayout->addLayout(textButtons);
    // Tabs are numbered in the order they are added, and TextPage, ProtocolPage and XmlPage are
    // used as those numbers, so the three addTab calls must keep their order.
    pages_->addTab(textPage, QString::fromUtf8("Текст сообщения"));

    // 1: the protocol page.
    auto* protocolPage = new QWidget(pages_);
    protocolCaption_ = new QLabel(protocolPage);
    protocolCaption_->setObjectName("lbProtocol");
    protocolCaption_->setFont(bold);
    grid_ = new QTableWidget(protocolPage);
    grid_->setObjectName("sgProtocol");
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setWordWrap(true);
    grid_->verticalHeader()->hide();
    btSaveProtocol_ = button("Сохранить", "btSaveProtocol", protocolPage);
    btSaveProtocol_->setToolTip(QString::fromUtf8("Выгрузка  в Excel"));
    auto* protocolButtons = new QHBoxLayout;
    protocolButtons->addStretch();
    protocolButtons->addWidget(btSaveProtocol_);
    auto* protocolLayout = new QVBoxLayout(protocolPage);
    protocolLayout->addWidget(protocolCaption_);
    protocolLayout->addWidget(grid_, 1);
    protocolLayout->addLayout(protocolButtons);
    // The title is left empty because showProtocol sets it from each notice's caption.
    pages_->addTab(protocolPage, QString());

    // 2: the XML page.
    xml_ = new QPlainTextEdit(pages_);
    xml_->setObjectName("meXml");
    xml_->setReadOnly(true);
    xml_->setLineWrapMode(QPlainTextEdit::NoWrap);
    pages_->addTab(xml_, QString::fromUtf8("XML текст сообщения"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btView_);
    buttons->addWidget(btSaveXml_);
    buttons->addStretch();
    buttons->addWidget(btExit_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_, 1);
    layout->addLayout(buttons);
    layout->addWidget(pages_, 3);

    // The text's pop-up menu; "Сохранить" there is hidden.
    textMenu_ = new QMenu(this);
    QAction* selectAll =
        textMenu_->addAction(QString::fromUtf8("Выделить все"), text_, &QTextEdit::selectAll);
    selectAll->setShortcut(QKeySequence::SelectAll);
    QAction* copy = textMenu_->addAction(QString::fromUtf8("Копировать"), text_, &QTextEdit::copy);
    copy->setShortcut(QKeySequence::Copy);
    QAction* save = textMenu_->addAction(QString::fromUtf8("Сохранить"), this,
                                         [this] { messages_.saveText(rendered_); });
    save->setVisible(false);
    connect(text_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { textMenu_->popup(text_->mapToGlobal(at)); });

    connect(btView_, &QPushButton::clicked, this, &MessageListWindow::viewCurrent);
    connect(btSaveXml_, &QPushButton::clicked, this, &MessageListWindow::saveXmlCurrent);
    connect(btExit_, &QPushButton::clicked, this, &QDialog::accept);
    connect(list_, &QAbstractItemView::doubleClicked, this, &MessageListWindow::viewCurrent);
    connect(btProtocol_, &QPushButton::clicked, this,
            [this] { pages_->setCurrentIndex(ProtocolPage); });
    // The lambda captures the window, not the text, so it saves whatever rendered_ holds at the
    // moment of the click.
    connect(btSaveText_, &QPushButton::clicked, this, [this] { messages_.saveText(rendered_); });
    connect(btSaveProtocol_, &QPushButton::clicked, this,
            [this] { messages_.saveProtocol(protocol_); });
    // A message is visible only until another row is chosen.
    connect(list_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { pages_->hide(); });
    // Puts a new window into the same empty state that load starts from, with the pages hidden.
    resetPages();
}

// Clears the widgets together with rendered_ and protocol_, so the save buttons cannot hand over
// the previous message's content. Both load and showNotice begin with it, and it leaves the pages
// hidden: whoever fills them must show them.
void MessageListWindow::resetPages() {
    pages_->setCurrentIndex(TextPage);
    rendered_.clear();
    heading_->clear();
    text_->clear();
    xml_->clear();
    protocol_ = messages::ProtocolGrid::protocol();
    showProtocol({});
    pages_->hide();
}

bool MessageListWindow::load(const std::string& requestId) {
    resetPages();
    // The old rows go before the request is opened, so after a failure the list is empty and does
    // not show another request's messages.
    model_->removeRows(0, model_->rowCount());
    if (!messages_.open(requestId))
        return false;
    setWindowTitle(qtText(messages_.caption()));
    // Rows are added in the order of messages_.rows(), and viewCurrent and saveXmlCurrent pass the
    // table's row number straight to MessageList. Sorting or filtering the model would need a
    // mapping between the two.
    for (const messages::MessageRow& row : messages_.rows()) {
        QList<QStandardItem*> items{
            new QStandardItem(qtText(row.ln_type)), new QStandardItem(qtText(row.ln_type_name)),
            new QStandardItem(qtText(row.date_of)), new QStandardItem(qtText(row.ln_id))};
        items[2]->setTextAlignment(Qt::AlignCenter);
        model_->appendRow(items);
    }
    // Selecting the first row lets the view button and Enter work at once. An empty list keeps no
    // current row, and those actions then do nothing.
    if (model_->rowCount() > 0)
        setCurrentRow(0);
    pages_->hide();
    list_->setFocus();
    return true;
}

bool MessageListWindow::showMessages(const std::string& requestId,
                                     const std::function<void()>& shown) {
    if (!load(requestId))
        return false;
    // exec blocks until the window closes, so the callback is queued beforehand and runs once the
    // dialog's event loop is turning. With `this` as its context it is dropped if the window is
    // destroyed first.
    if (shown)
        QTimer::singleShot(0, this, shown);
    exec();
    return true;
}

int MessageListWindow::currentRow() const {
    const QModelIndex current = list_->currentIndex();
    // -1 stands for no current row; callers must test for it before converting the number to an
    // unsigned index.
    return current.isValid() ? current.row() : -1;
}

void MessageListWindow::setCurrentRow(int row) {
    list_->setCurrentIndex(model_->index(row, 0));
    list_->selectRow(row);
}

void MessageListWindow::viewCurrent() {
    const int row = currentRow();
    if (row < 0)
        return;
    // Disabled for the length of the call, so input handled meanwhile cannot start a second view
    // or change the current row.
    setEnabled(false);
    const messages::MessageView view = messages_.view(static_cast<std::size_t>(row));
    setEnabled(true);
    showNotice(view);
}

void MessageListWindow::saveXmlCurrent() {
    const int row = currentRow();
    if (row < 0)
        return;
    setEnabled(false);
    messages_.saveXml(static_cast<std::size_t>(row));
    setEnabled(true);
}

// The order matters: resetPages clears the stored text and grid, so it has to run before they are
// filled, and the pages are shown last, once their content is complete.
void MessageListWindow::showNotice(const messages::MessageView& view) {
    resetPages();
    xml_->setPlainText(qtText(view.xmlPage));
    heading_->setText(qtText(view.notice.heading));
    // Kept as the original string for saving, since the text widget holds only a coloured
    // rendering of it.
    rendered_ = view.notice.text;
    protocol_ = view.notice.grid;
    showColouredText(rendered_);
    showProtocol(view.notice);
    // The source document has no text: its content is the XML page.
    pages_->setCurrentIndex(view.notice.sourceDocument ? XmlPage : TextPage);
    pages_->show();
}

// Each coloured line becomes one text block. followLine depends on that, because it compares the
// text of a whole block with the link line.
void MessageListWindow::showColouredText(const std::string& text) {
    text_->clear();
    QTextCursor cursor(text_->document());
    // An explicit plain format is needed: text inserted without one takes the format of the
    // characters before it, and a value would come out in its label's navy.
    const QTextCharFormat normal;
    bool first = true;
    for (const messages::ColouredLine& line : messages::colourLines(text)) {
        // A cleared document already has one block, so the first line goes into it. Three lines
        // make two insertBlock calls; a call before the first would leave an empty line on top.
        if (!first)
            cursor.insertBlock();
        first = false;
        switch (line.style) {
            case messages::ColouredLine::Style::Link:
                cursor.insertText(qtText(line.text), linkFormat());
                break;
            case messages::ColouredLine::Style::Labelled:
                // labelBytes counts bytes, so the line is cut before conversion to QString, whose
                // positions count UTF-16 units. A label "Тип:" is 7 bytes in UTF-8 but 4 units in
                // a QString.
                cursor.insertText(qtText(std::string_view(line.text).substr(0, line.labelBytes)),
                                  labelFormat());
                cursor.insertText(qtText(std::string_view(line.text).substr(line.labelBytes)),
                                  normal);
                break;
            case messages::ColouredLine::Style::Plain:
                cursor.insertText(qtText(line.text), normal);
                break;
        }
    }
    // Inserting text carries the widget's own cursor along with it. Moving it back makes a long
    // message open at its first line.
    text_->moveCursor(QTextCursor::Start);
}

// Rebuilds the grid, both captions and the visibility of the protocol tab and button from one
// notice. It does not touch protocol_, which the callers set themselves for saving.
void MessageListWindow::showProtocol(const messages::RenderedNotice& notice) {
    const messages::ProtocolGrid& grid = notice.grid;
    // clear removes the items and header titles but keeps the dimensions, so both counts are set
    // again for each notice.
    grid_->clear();
    grid_->setColumnCount(static_cast<int>(grid.header.size()));
    grid_->setRowCount(static_cast<int>(grid.rows.size()));
    QStringList header;
    for (const std::string& title : grid.header)
        header << qtText(title);
    grid_->setHorizontalHeaderLabels(header);
    QFont headerFont = grid_->horizontalHeader()->font();
    headerFont.setBold(true);
    for (int column = 0; column < grid_->columnCount(); ++column) {
        if (QTableWidgetItem* title = grid_->horizontalHeaderItem(column)) {
            title->setForeground(QColor(0x00, 0x00, 0xFF));
            title->setFont(headerFont);
        }
    }
    for (int row = 0; row < grid_->rowCount(); ++row) {
        const auto& cells = grid.rows[static_cast<std::size_t>(row)];
        for (int column = 0; column < grid_->columnCount(); ++column) {
            // The header decides the width. With three titles, a row of two cells gets an empty
            // third item, and cells beyond the third are not shown.
            auto* item = new QTableWidgetItem(static_cast<std::size_t>(column) < cells.size()
                                                  ? qtText(cells[static_cast<std::size_t>(column)])
                                                  : QString());
            if (column == 0)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignTop);
            // The table takes ownership of the item and deletes it when it is cleared or replaced.
            grid_->setItem(row, column, item);
        }
    }
    // With no header this is -1: the loop below does not run, and the check after it keeps -1 from
    // being used as a section number.
    const int last = grid_->columnCount() - 1;
    for (int column = 0; column < last; ++column)
        grid_->horizontalHeader()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    if (last >= 0)
        grid_->horizontalHeader()->setSectionResizeMode(last, QHeaderView::Stretch);
    // Runs after the column modes are set, because wrapped text needs a height that depends on the
    // column's width.
    grid_->resizeRowsToContents();

    const QString caption = qtText(notice.protocolCaption);
    protocolCaption_->setText(caption);
    pages_->setTabText(ProtocolPage, caption);
    btProtocol_->setText(caption);
    btProtocol_->setToolTip(caption);
    foot_->setVisible(notice.protocolShown);
    pages_->setTabVisible(ProtocolPage, notice.protocolShown);
}

bool MessageListWindow::followLine(const QString& line) {
    // The whole line must equal the link line, so a sentence that merely contains those words does
    // not jump. The result tells whether it did.
    if (line != qtText(messages::kProtocolLinkLine))
        return false;
    pages_->setCurrentIndex(ProtocolPage);
    return true;
}

bool MessageListWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            viewCurrent();
            // The key is consumed even when there is no current row, so neither the table nor the
            // dialog handles Enter as well.
            return true;
        }
    }
    if (watched == text_->viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // cursorForPosition expects viewport coordinates, and the event was delivered to the
        // viewport, so its position needs no mapping. The block found is the whole line under the
        // mouse, even if only its edge was clicked.
        if (mouse->button() == Qt::LeftButton)
            followLine(text_->cursorForPosition(mouse->position().toPoint()).block().text());
    }
    // Any key pressed while the text cursor stands on the link line follows it, not just Enter.
    // The event is not consumed, so scrolling and copying keys still reach the text.
    if (watched == text_ && event->type() == QEvent::KeyPress)
        followLine(text_->textCursor().block().text());
    return QDialog::eventFilter(watched, event);
}

}  // namespace kordon::ui

#pragma once

#include <QDialog>
#include <functional>
#include <string>

#include "messages/MessageList.h"

class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QStandardItemModel;
class QTabWidget;
class QTableView;
class QTableWidget;
class QTextEdit;

namespace kordon::ui {

// "СПИСОК СООБЩЕНИЙ по документу <id>": the messages of one journal record,
// newest first as the gateway gives them, and the page set of the message
// viewed: its rendered text in colour, the control protocol (its tab shown
// only when the notice carries one) and the message's XML.
class MessageListWindow : public QDialog {
    Q_OBJECT

public:
    enum Page { TextPage = 0, ProtocolPage = 1, XmlPage = 2 };

    explicit MessageListWindow(messages::MessageList& list, QWidget* parent = nullptr);

    // Fetches the record's message list and shows the window modally; false
    // (nothing shown) when the answer has no text. `shown` runs once the
    // window is on the screen.
    bool showMessages(const std::string& requestId, const std::function<void()>& shown = {});
    // Fills the window for `requestId` without showing it; false as above.
    bool load(const std::string& requestId);

    // "Просмотр сообщения", Enter or a double click on the current row.
    void viewCurrent();
    // "Выгрузить XML" of the current row.
    void saveXmlCurrent();
    // The current row of the list (from 0); -1 for none.
    int currentRow() const;
    void setCurrentRow(int row);

    QTableView* list() const { return list_; }
    QStandardItemModel* listModel() const { return model_; }
    QTabWidget* pages() const { return pages_; }
    QLabel* heading() const { return heading_; }
    QTextEdit* textView() const { return text_; }
    QPlainTextEdit* xmlView() const { return xml_; }
    QTableWidget* protocolGrid() const { return grid_; }
    QLabel* protocolCaption() const { return protocolCaption_; }
    QWidget* footPanel() const { return foot_; }
    QPushButton* btProtocol() const { return btProtocol_; }
    QPushButton* btView() const { return btView_; }
    QPushButton* btSaveXml() const { return btSaveXml_; }
    QPushButton* btSaveText() const { return btSaveText_; }
    QPushButton* btSaveProtocol() const { return btSaveProtocol_; }
    QPushButton* btExit() const { return btExit_; }
    QMenu* textMenu() const { return textMenu_; }
    // The rendered text as plain lines (CR LF between them).
    const std::string& renderedText() const { return rendered_; }
    const messages::ProtocolGrid& protocol() const { return protocol_; }

    // The colour view's link: opens the protocol page when `line` is the
    // line "Подробнее ...".
    bool followLine(const QString& line);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void resetPages();
    void showNotice(const messages::MessageView& view);
    void showColouredText(const std::string& text);
    void showProtocol(const messages::RenderedNotice& notice);

    messages::MessageList& messages_;
    QStandardItemModel* model_;
    QTableView* list_;
    QTabWidget* pages_;
    QLabel* heading_;
    QTextEdit* text_;
    QWidget* foot_;
    QPushButton* btProtocol_;
    QPushButton* btSaveText_;
    QLabel* protocolCaption_;
    QTableWidget* grid_;
    QPushButton* btSaveProtocol_;
    QPlainTextEdit* xml_;
    QPushButton* btView_;
    QPushButton* btSaveXml_;
    QPushButton* btExit_;
    QMenu* textMenu_;
    std::string rendered_;
    messages::ProtocolGrid protocol_ = messages::ProtocolGrid::protocol();
};

}  // namespace kordon::ui

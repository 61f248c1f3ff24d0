#pragma once

#include <QWidget>
#include <string>

class QLabel;
class QPushButton;

namespace kordon::ui {

// The new-data window of the update watcher: a small borderless window on
// top of the others in the bottom-right corner of the work area. A click
// anywhere on it closes it; closing by the user empties its text and tells
// the watcher that the news was seen (closedByUser).
class NewDataPopup : public QWidget {
    Q_OBJECT

public:
    static constexpr const char* kCaption = "Внимание!";
    static constexpr int kWidth = 304;
    static constexpr int kCloseButtonSize = 20;

    explicit NewDataPopup(QWidget* parent = nullptr);

    // Shows the text ("..." when it is empty) in the corner of the work area.
    void showText(const std::string& text);
    // Closes the window without reporting a confirmation.
    void closeSilently();

    QString text() const;
    QLabel* nameLabel() const { return name_; }
    QLabel* textLabel() const { return text_; }
    QPushButton* closeButton() const { return close_; }

signals:
    void closedByUser();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void placeInCorner();

    QLabel* name_ = nullptr;
    QLabel* text_ = nullptr;
    QPushButton* close_ = nullptr;
    bool silent_ = false;
};

}  // namespace kordon::ui

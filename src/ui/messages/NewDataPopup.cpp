/*
 * Shows a line of text in a small fixed-size window at the corner of the primary screen's work
 * area and turns a close by the user into a signal. showText fills the label, places the window
 * and raises it without activating it. A click on the body or on the X ends in close(), and
 * closeEvent then clears the text and decides whether to emit. closeSilently takes the same route
 * with silent_ raised.
 */
#include "ui/messages/NewDataPopup.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>

namespace kordon::ui {

NewDataPopup::NewDataPopup(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName("f_soob");
    setWindowTitle(QString::fromUtf8(kCaption));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(255, 255, 217));
    colours.setColor(QPalette::WindowText, Qt::black);
    setPalette(colours);
    const int height = kCloseButtonSize + 12;
    setFixedSize(kWidth, height);

    QFont small = font();
    small.setPixelSize(11);
    small.setBold(true);

    name_ = new QLabel("Kordon", this);
    name_->setObjectName("lbName");
    name_->setFont(small);
    name_->setStyleSheet("color: rgb(128, 0, 0);");
    name_->setGeometry(6, 1, 60, 14);

    text_ = new QLabel("...", this);
    text_->setObjectName("lbText");
    text_->setFont(small);
    // The label is 304 - 20 - 16 = 268 wide and ends at 274, four pixels before the button, which
    // starts at 278.
    text_->setGeometry(6, 16, kWidth - kCloseButtonSize - 16, 15);

    close_ = new QPushButton("X", this);
    close_->setObjectName("btClose");
    close_->setFlat(true);
    close_->setFont(small);
    close_->setCursor(Qt::PointingHandCursor);
    close_->setGeometry(kWidth - kCloseButtonSize - 6, 6, kCloseButtonSize, kCloseButtonSize);
    connect(close_, &QPushButton::clicked, this, &QWidget::close);
    // A click on a label reaches the window.
    name_->setAttribute(Qt::WA_TransparentForMouseEvents);
    text_->setAttribute(Qt::WA_TransparentForMouseEvents);
}

QString NewDataPopup::text() const {
    return text_->text();
}

void NewDataPopup::showText(const std::string& text) {
    text_->setText(text.empty() ? QString("...") : QString::fromStdString(text));
    placeInCorner();
    show();
    raise();
}

void NewDataPopup::placeInCorner() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect work = screen->availableGeometry();
    // QRect::right() is the last pixel inside, hence the + 1: with right() at 1919 the window
    // starts at 1616 and covers 1616 to 1919.
    move(work.right() + 1 - width(), work.bottom() + 1 - height());
}

void NewDataPopup::closeSilently() {
    // close() delivers closeEvent before it returns, so the flag covers exactly this one close.
    silent_ = true;
    close();
    silent_ = false;
}

void NewDataPopup::mousePressEvent(QMouseEvent* event) {
    event->accept();
    close();
}

void NewDataPopup::closeEvent(QCloseEvent* event) {
    // Qt sends the close event before hiding the window, so a shown window still counts as visible
    // here; closing an already hidden one emits nothing.
    const bool wasOpen = isVisible();
    text_->setText("...");
    event->accept();
    if (wasOpen && !silent_)
        emit closedByUser();
}

}  // namespace kordon::ui

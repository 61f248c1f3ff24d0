/*
 * Shows the progress and log of a download that runs on the calling thread. The constructor gives
 * its transport an observer whose callbacks write to the widgets. runShown resets the bar, shows
 * the window, runs the work and closes; in between, showProgress pumps events so that the window
 * is repainted.
 */
#include "ui/settings/DownloadWindow.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QVBoxLayout>
#include <algorithm>

namespace kordon::ui {

DownloadWindow::DownloadWindow(const Clock& clock, Prompts& prompts,
                               transport::TransportOptions options, QWidget* parent)
    : QDialog(parent) {
    setObjectName("fmDownload");
    setWindowTitle(QString::fromUtf8(kCaption));
    setWindowModality(Qt::ApplicationModal);
    resize(560, 320);
    auto* column = new QVBoxLayout(this);
    auto* panel = new QHBoxLayout;
    progress_ = new QProgressBar(this);
    progress_->setObjectName("pbDownload");
    progress_->setTextVisible(false);
    panel->addWidget(progress_, 1);
    bytes_ = new QLabel(QString::fromStdString(transport::progressLabel(0)), this);
    bytes_->setObjectName("lbBytes");
    // Keeps room for ten digits, so the bar does not change its width as the count grows.
    bytes_->setMinimumWidth(bytes_->fontMetrics().horizontalAdvance("0000000000 bytes") + 8);
    panel->addWidget(bytes_);
    column->addLayout(panel);
    log_ = new QPlainTextEdit(this);
    log_->setObjectName("meLog");
    log_->setReadOnly(true);
    log_->setLineWrapMode(QPlainTextEdit::NoWrap);
    column->addWidget(log_, 1);

    transport::DownloadObserver observer;
    observer.logLine = [this](const std::string& line) {
        log_->appendPlainText(QString::fromStdString(line));
    };
    observer.progress = [this](std::uint64_t total) { showProgress(total); };
    // Created last, because its callbacks use the log, the bar and the label.
    transport_ = std::make_unique<transport::DownloadTransport>(clock, prompts, std::move(observer),
                                                                std::move(options));
}

// Members are destroyed before the QWidget base deletes the child widgets, so the observer's
// targets outlive the transport.
DownloadWindow::~DownloadWindow() = default;

void DownloadWindow::showProgress(std::uint64_t total) {
    // The size is not known in advance: the bar grows with what was read.
    const int shown = static_cast<int>(std::min<std::uint64_t>(total, 1u << 30));
    if (shown > progress_->maximum())
        progress_->setMaximum(shown);
    progress_->setValue(shown);
    bytes_->setText(QString::fromStdString(transport::progressLabel(total)));
    // The window stays responsive while the download runs.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void DownloadWindow::runShown(const std::function<void(transport::DownloadTransport&)>& work,
                              bool minimised) {
    // A range of 0 to 0 would turn the bar into a busy indicator, hence the maximum of 1.
    progress_->setRange(0, 1);
    progress_->setValue(0);
    bytes_->setText(QString::fromStdString(transport::progressLabel(0)));
    if (minimised)
        showMinimized();
    else
        show();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    work(*transport_);
    close();
}

}  // namespace kordon::ui

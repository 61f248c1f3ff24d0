#pragma once

#include <QDialog>
#include <filesystem>
#include <functional>
#include <memory>

#include "transport/DownloadTransport.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;

namespace kordon::ui {

// The download window: while the download transport fetches a file it shows
// the bytes read on its progress bar and the label beside it, and every
// socket event and attempt in its on-screen log. It is made anew for each
// download, starts minimised, and closes itself when the download is over.
class DownloadWindow : public QDialog {
    Q_OBJECT

public:
    static constexpr const char* kCaption = "Загрузка";

    DownloadWindow(const Clock& clock, Prompts& prompts, transport::TransportOptions options,
                   QWidget* parent = nullptr);
    ~DownloadWindow() override;

    transport::DownloadTransport& transport() { return *transport_; }

    // Shows the window (minimised unless `minimised` is false) while `work`
    // runs with the transport, then closes it.
    void runShown(const std::function<void(transport::DownloadTransport&)>& work,
                  bool minimised = true);

    QProgressBar* progressBar() const { return progress_; }
    QLabel* bytesLabel() const { return bytes_; }
    QPlainTextEdit* logView() const { return log_; }

private:
    void showProgress(std::uint64_t total);

    QProgressBar* progress_ = nullptr;
    QLabel* bytes_ = nullptr;
    QPlainTextEdit* log_ = nullptr;
    std::unique_ptr<transport::DownloadTransport> transport_;
};

}  // namespace kordon::ui

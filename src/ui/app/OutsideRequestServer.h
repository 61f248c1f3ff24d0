#pragma once

#include <QObject>
#include <functional>
#include <string>

class QLocalServer;
class QLocalSocket;

namespace kordon::ui {

// The main window's side of the outside request (ui/core/OutsideRequest.h):
// listens on the user's socket and answers the registration-number request
// with what `answer` gives, then calls `answered`. Connections of another
// user are refused.
class OutsideRequestServer final : public QObject {
    Q_OBJECT

public:
    OutsideRequestServer(std::function<std::string()> answer, std::function<void()> answered,
                         QObject* parent = nullptr);
    ~OutsideRequestServer() override;

    // Listens on the socket; the refusal's text when it cannot (another
    // instance of the program holds it, or its folder is not the user's own).
    std::string listen(const std::string& socketPath);
    bool listening() const;

private:
    void takeConnection();
    void readRequest(QLocalSocket* socket);

    QLocalServer* server_;
    std::function<std::string()> answer_;
    std::function<void()> answered_;
};

}  // namespace kordon::ui

/*
 * Answers a one-line request on a local socket with a single line of text. listen() claims the
 * socket path, after which Qt signals drive everything, so a running event loop is needed.
 * takeConnection() keeps only peers with the program's own user id, and readRequest() checks their
 * line, writes what answer_ returns and then calls answered_.
 */
#include "ui/app/OutsideRequestServer.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QLocalServer>
#include <QLocalSocket>
#include <filesystem>

#include "ui/app/core/OutsideRequest.h"

namespace kordon::ui {

namespace {

// The connecting process belongs to the user who runs the program.
bool peerIsThisUser(const QLocalSocket& socket) {
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    // SO_PEERCRED has the kernel name the peer's user, so nothing the client sends is relied on; a
    // failed query counts as a stranger.
    if (::getsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED,
                     &credentials, &size) != 0)
        return false;
    return credentials.uid == ::getuid();
}

}  // namespace

OutsideRequestServer::OutsideRequestServer(std::function<std::string()> answer,
                                           std::function<void()> answered, QObject* parent)
    : QObject(parent),
      server_(new QLocalServer(this)),
      answer_(std::move(answer)),
      answered_(std::move(answered)) {
    // Must precede listen(), because Qt applies the options when it creates the socket.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &OutsideRequestServer::takeConnection);
}

OutsideRequestServer::~OutsideRequestServer() = default;

std::string OutsideRequestServer::listen(const std::string& socketPath) {
    if (std::optional<std::string> refusal = prepareOutsideRequestFolder(socketPath))
        return *refusal;
    const QString name = QString::fromStdString(socketPath);
    if (server_->listen(name))
        return {};
    // A socket left by a program that ended is taken over; one that answers
    // belongs to a running program and stays its own.
    QLocalSocket probe;
    probe.connectToServer(name);
    if (probe.waitForConnected(500))
        return "Запросы к журналу принимает другая запущенная программа (" + socketPath + ")";
    QLocalServer::removeServer(name);
    if (server_->listen(name))
        return {};
    return server_->errorString().toStdString();
}

bool OutsideRequestServer::listening() const {
    return server_->isListening();
}

void OutsideRequestServer::takeConnection() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        // Connected before the user check, so that a socket aborted below is freed too.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsThisUser(*socket)) {
            socket->abort();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
        // Bytes that came before readyRead was connected raise no further signal by themselves, so
        // they are read here.
        if (socket->bytesAvailable() > 0)
            readRequest(socket);
    }
}

void OutsideRequestServer::readRequest(QLocalSocket* socket) {
    if (!socket->canReadLine()) {
        // A line is short; anything longer is not the request.
        if (socket->bytesAvailable() > 64)
            socket->abort();
        // An unfinished line of up to 64 bytes stays buffered until the next readyRead.
        return;
    }
    // trimmed() lets a request end in LF or CR LF alike.
    const QByteArray line = socket->readLine(64).trimmed();
    if (line != QByteArray(kRegistrationNumberRequest.data(),
                           static_cast<qsizetype>(kRegistrationNumberRequest.size()))) {
        socket->abort();
        return;
    }
    std::string number = answer_();
    // One line: a number never carries a line break.
    for (char& c : number) {
        if (c == '\n' || c == '\r')
            c = ' ';
    }
    socket->write(QByteArray::fromStdString(number + "\n"));
    socket->flush();
    // Waits up to a second for the reply to leave before answered_ runs.
    socket->waitForBytesWritten(1000);
    if (answered_)
        answered_();
}

}  // namespace kordon::ui

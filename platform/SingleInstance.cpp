/*
 * A sender and a listener derive the same local socket name from a window class name and the user
 * id, then exchange single newline-terminated lines. InstanceServer replies "ok" to every line it
 * receives and emits activateRequested only for lines that start with the activate prefix, after
 * percent-decoding the rest. ActivateRunningInstance and IsInstanceRunning connect, send one line
 * and succeed only if the first reply line is "ok".
 */
#include "SingleInstance.h"

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>

#include <unistd.h>

namespace zevlo {

namespace {
// The server answers this with "ok" like any other line but emits nothing, so it only proves that
// a listener is alive.
constexpr char kPing[] = "ping";
// The trailing space belongs to the prefix; sizeof kActivate - 1 is 9, which strips the prefix and
// its space and leaves only the encoded message.
constexpr char kActivate[] = "activate ";

// Connecting, writing and each wait for reply data each get the full timeoutMs, so one call can
// take several times timeoutMs.
bool sendRequest(const QString& className, const QByteArray& line, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(InstanceSocketName(className));
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(line + '\n');
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    while (!socket.canReadLine())
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
    return socket.readLine().trimmed() == "ok";
}
} // namespace

QString InstanceSocketName(const QString& windowClassName) {
    // The uid is part of the hashed key, so two users running the same class get different socket
    // names.
    const QByteArray key = windowClassName.toUtf8() + '|' + QByteArray::number(::getuid());
    const QByteArray hash = QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex();
    // 24 hex digits are the first 12 bytes of the 20-byte SHA-1.
    return QStringLiteral("zevlo-window-") + QString::fromLatin1(hash.left(24));
}

InstanceServer::InstanceServer(const QString& windowClassName, QObject* parent)
    : QObject(parent), server_(std::make_unique<QLocalServer>()) {
    const QString name = InstanceSocketName(windowClassName);
    // A socket file left by a crashed run answers nobody: take it over.
    if (!server_->listen(name) && !IsInstanceRunning(windowClassName, 300)) {
        QLocalServer::removeServer(name);
        server_->listen(name);
    }
    connect(server_.get(), &QLocalServer::newConnection, this, &InstanceServer::onNewConnection);
}

InstanceServer::~InstanceServer() = default;

bool InstanceServer::isListening() const {
    return server_->isListening();
}

void InstanceServer::onNewConnection() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            while (socket->canReadLine()) {
                // canReadLine guarantees a trailing '\n', which chopped(1) removes; "ok" goes out
                // before the signal, and for unknown lines too.
                const QByteArray line = socket->readLine().chopped(1);
                socket->write("ok\n");
                socket->flush();
                if (line.startsWith(kActivate))
                    emit activateRequested(QString::fromUtf8(
                        QByteArray::fromPercentEncoding(line.mid(sizeof kActivate - 1))));
            }
        });
    }
}

bool ActivateRunningInstance(const QString& windowClassName, const QString& message,
                             int timeoutMs) {
    return sendRequest(windowClassName,
                       QByteArray(kActivate) + message.toUtf8().toPercentEncoding(), timeoutMs);
}

bool IsInstanceRunning(const QString& windowClassName, int timeoutMs) {
    return sendRequest(windowClassName, kPing, timeoutMs);
}

} // namespace zevlo

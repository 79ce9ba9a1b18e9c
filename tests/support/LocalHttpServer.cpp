/*
 * Runs a one-request-per-connection HTTP or HTTPS responder on a QThread of its own. A shared
 * State holds the set answers, the log of targets and the last request's headers under one mutex.
 * The constructor starts the thread and, through a blocking queued call, creates and opens the
 * server there, so the port is known once construction returns. Each accepted socket goes to
 * serve(), which collects the request head and passes the target to answer(), which writes the
 * reply at once or after a delay. The destructor deletes the server on that same thread before
 * stopping it.
 */
#include "LocalHttpServer.h"

#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QPointer>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <mutex>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zevlo::test {

// Binding with a zeroed sin_port lets the kernel choose a free port, which getsockname then reads
// back. On any failure the socket is closed, -1 is returned and port is left as it was.
// SOCK_CLOEXEC keeps the descriptor out of spawned children.
int ListenOnLoopback(std::uint16_t& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 8) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(fd);
        return -1;
    }
    port = ntohs(addr.sin_port);
    return fd;
}

// Shared by the object and the lambdas on the server thread. lock guards answers, requests and
// lastHeaders. server is only touched on that thread, and port is written there inside the
// constructor's blocking call.
struct LocalHttpServer::State {
    mutable std::mutex lock;
    QHash<QString, HttpAnswer> answers;
    QStringList requests;
    QHash<QByteArray, QByteArray> lastHeaders;
    QTcpServer* server = nullptr; // lives on the server's thread
    quint16 port = 0;
    bool tls = false;
};

namespace {

QByteArray reason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

// A self-signed certificate for 127.0.0.1 in the test's folder.
bool makeCertificate(QSslCertificate& cert, QSslKey& key) {
    const QString dir = TestHome() + QStringLiteral("/tls");
    QDir().mkpath(dir);
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"),
                   dir + QStringLiteral("/key.pem"), QStringLiteral("-out"),
                   dir + QStringLiteral("/cert.pem"), QStringLiteral("-days"), QStringLiteral("1"),
                   QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                   QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")});
    // openssl writes a one-day RSA key and certificate whose IP subjectAltName lets clients that
    // check host names accept 127.0.0.1. A run longer than a minute, or one with a non-zero exit,
    // counts as failure.
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
        return false;
    QFile c(dir + QStringLiteral("/cert.pem")), k(dir + QStringLiteral("/key.pem"));
    if (!c.open(QIODevice::ReadOnly) || !k.open(QIODevice::ReadOnly))
        return false;
    cert = QSslCertificate(c.readAll(), QSsl::Pem);
    key = QSslKey(k.readAll(), QSsl::Rsa, QSsl::Pem);
    return !cert.isNull() && !key.isNull();
}

void answer(const std::shared_ptr<LocalHttpServer::State>& state, QTcpSocket* socket,
            const QString& target) {
    // Targets with no answer set get this 404. The exact target, query included, is tried before
    // its path, so a set "/a" also answers "/a?x=1". The answer is copied under the lock, so a
    // later Set does not change a reply already chosen.
    HttpAnswer a{404, "text/plain", "not here"};
    {
        const std::lock_guard guard(state->lock);
        const QString path = target.section(QLatin1Char('?'), 0, 0);
        if (state->answers.contains(target))
            a = state->answers.value(target);
        else if (state->answers.contains(path))
            a = state->answers.value(path);
    }
    // The socket deletes itself on disconnect, so a delayed send checks that it still exists; the
    // timer also has the socket as context and is dropped with it.
    QPointer<QTcpSocket> alive(socket);
    auto send = [alive, a] {
        if (!alive)
            return;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(a.status) + ' ' + reason(a.status) +
                          "\r\nContent-Type: " + a.contentType + "\r\nConnection: close\r\n";
        // Without the length, the client learns where the body ends only from the close that
        // follows.
        if (a.sendLength)
            head += "Content-Length: " + QByteArray::number(a.body.size()) + "\r\n";
        head += "\r\n";
        alive->write(head);
        alive->write(a.cutAfter >= 0 ? a.body.left(a.cutAfter) : a.body);
        alive->disconnectFromHost();
    };
    if (a.delayMs > 0)
        QTimer::singleShot(a.delayMs, socket, send);
    else
        send();
}

void serve(const std::shared_ptr<LocalHttpServer::State>& state, QTcpSocket* socket) {
    // Parenting to the server means that deleting the server in the destructor also removes any
    // open sockets.
    socket->setParent(state->server);
    auto buffer = std::make_shared<QByteArray>();
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [state, socket, buffer] {
        buffer->append(socket->readAll());
        // Bytes are gathered until the blank line that ends the head. Any request body is ignored,
        // and the buffer is emptied once a head is read.
        const auto end = buffer->indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QList<QByteArray> lines = buffer->left(end).split('\n');
        buffer->clear();
        // The request line is split on spaces, and its second word is the target; trimmed() also
        // drops the \r left by splitting on \n.
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        const QString target = QString::fromLatin1(first.value(1));
        {
            const std::lock_guard guard(state->lock);
            // Headers are replaced on each request; names are lower-cased, and lines without a
            // colon, or starting with one, are skipped.
            state->lastHeaders.clear();
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const auto colon = lines[i].indexOf(':');
                if (colon > 0)
                    state->lastHeaders.insert(lines[i].left(colon).trimmed().toLower(),
                                              lines[i].mid(colon + 1).trimmed());
            }
            // The target is logged before the answer is sent, so a client that has its reply finds
            // the target in Requests().
            state->requests << target;
        }
        answer(state, socket, target);
    });
}

} // namespace

LocalHttpServer::LocalHttpServer(bool tls)
    : state_(std::make_shared<State>()), thread_(std::make_unique<QThread>()) {
    state_->tls = tls;
    QSslConfiguration serverConfig;
    if (tls) {
        QSslCertificate cert;
        QSslKey key;
        // Without a certificate the thread never starts, port stays 0 and listening() reports
        // false.
        if (!makeCertificate(cert, key))
            return;
        serverConfig = QSslConfiguration::defaultConfiguration();
        serverConfig.setLocalCertificate(cert);
        serverConfig.setPrivateKey(key);
        // The clients of this process trust the test's certificate.
        QSslConfiguration client = QSslConfiguration::defaultConfiguration();
        // The changed default is process-wide and stays in force after this server is gone.
        client.addCaCertificate(cert);
        QSslConfiguration::setDefaultConfiguration(client);
    }
    thread_->start();
    auto state = state_;
    // The worker gives invokeMethod a target on the server thread. Blocking until the lambda
    // returns means port is set, or left at 0 if listen failed, by the time the constructor ends.
    worker_ = new QObject;
    worker_->moveToThread(thread_.get());
    QMetaObject::invokeMethod(
        worker_,
        [state, tls, serverConfig] {
            if (tls) {
                auto* ssl = new QSslServer;
                ssl->setSslConfiguration(serverConfig);
                state->server = ssl;
            } else {
                state->server = new QTcpServer;
            }
            // Port 0 asks the system for a free port, which is read back on the next line.
            if (!state->server->listen(QHostAddress::LocalHost, 0))
                return;
            state->port = state->server->serverPort();
            QObject::connect(state->server, &QTcpServer::pendingConnectionAvailable, state->server,
                             [state] {
                                 while (QTcpSocket* s = state->server->nextPendingConnection())
                                     serve(state, s);
                             });
        },
        Qt::BlockingQueuedConnection);
}

LocalHttpServer::~LocalHttpServer() {
    // A server whose certificate could not be made never started its thread, so there is nothing
    // to tear down.
    if (thread_->isRunning()) {
        auto state = state_;
        QObject* worker = worker_;
        QMetaObject::invokeMethod(
            worker,
            [state, worker] {
                delete state->server; // and its connections
                state->server = nullptr;
                worker->deleteLater();
            },
            Qt::BlockingQueuedConnection);
        // The thread stops only after the server and its sockets have been deleted on it.
        thread_->quit();
        thread_->wait();
    }
}

bool LocalHttpServer::listening() const {
    return state_->port != 0;
}

QString LocalHttpServer::base() const {
    return QStringLiteral("%1://127.0.0.1:%2")
        .arg(state_->tls ? QStringLiteral("https") : QStringLiteral("http"))
        .arg(state_->port);
}

void LocalHttpServer::Set(const QString& target, HttpAnswer a) {
    const std::lock_guard guard(state_->lock);
    state_->answers.insert(target, std::move(a));
}

QStringList LocalHttpServer::Requests() const {
    const std::lock_guard guard(state_->lock);
    return state_->requests;
}

QByteArray LocalHttpServer::LastHeader(const QByteArray& name) const {
    const std::lock_guard guard(state_->lock);
    return state_->lastHeaders.value(name);
}

} // namespace zevlo::test

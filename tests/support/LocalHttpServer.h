#pragma once
// A small HTTP (or HTTPS) server on 127.0.0.1 for tests, on a thread of its
// own (so that code waiting for an answer on the test's thread gets it):
// answers each path with what the test set, records what was asked, can
// delay an answer, leave out the length or break off midway.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

class QObject;
class QThread;

namespace zevlo::test {

// A listening TCP socket on 127.0.0.1 at a free port, for servers of a
// test's own making; -1 when none could be made.
int ListenOnLoopback(std::uint16_t& port);

struct HttpAnswer {
    int status = 200;
    QByteArray contentType = "application/octet-stream";
    QByteArray body;
    bool sendLength = true;
    int delayMs = 0;
    // >= 0: only this many bytes of the body are sent, then the connection
    // is closed (the length header still names the whole body).
    qint64 cutAfter = -1;
};

class LocalHttpServer {
public:
    // tls: HTTPS with a self-signed certificate made now (openssl), which
    // this process's clients are told to trust.
    explicit LocalHttpServer(bool tls = false);
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    bool listening() const;
    // "http://127.0.0.1:port" (or https://).
    QString base() const;
    // The answer for a target; when none is set for the target with its
    // query, the one for its path. Anything else: 404.
    void Set(const QString& target, HttpAnswer answer);
    // Request targets (path and query) in the order they came.
    QStringList Requests() const;
    // A header of the last request (the name in lower case).
    QByteArray LastHeader(const QByteArray& name) const;

    struct State;

private:
    std::shared_ptr<State> state_;
    std::unique_ptr<QThread> thread_;
    QObject* worker_ = nullptr; // lives on thread_
};

} // namespace zevlo::test

#pragma once
// Finding a running program by its window class name. A program that owns a
// main window of a class listens on a local socket whose name comes from
// that class name (and the user); another program connects to it to ask it
// to come to the front.

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;

namespace zevlo {

// The socket name that stands for the window class name for this user.
QString InstanceSocketName(const QString& windowClassName);

// Listens for the class name while it lives; emits activateRequested when
// another process asks (the main window then raises itself).
class InstanceServer : public QObject {
    Q_OBJECT
public:
    explicit InstanceServer(const QString& windowClassName, QObject* parent = nullptr);
    ~InstanceServer() override;
    bool isListening() const;

signals:
    void activateRequested(const QString& message);

private:
    void onNewConnection();
    std::unique_ptr<QLocalServer> server_;
};

// True when a program with that window class runs and accepted the request.
// message travels with the request (empty: just come to the front).
bool ActivateRunningInstance(const QString& windowClassName, const QString& message = {},
                             int timeoutMs = 1000);

// True when a program with that window class name answers.
bool IsInstanceRunning(const QString& windowClassName, int timeoutMs = 500);

} // namespace zevlo

#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

class QLocalServer;
class QLocalSocket;

namespace platform {

// Stand-in for a named mutex plus a message posted to the running instance's main window.
//
// The lock and the hand-over belong to the user: the first instance locks a file in the user's
// private runtime folder, which no other user can reach, plant anything in or hold, and the
// system releases the lock when the process ends (so a crash leaves nothing stale). Nothing in
// a folder every user shares takes part: another user's lock there cannot stop this user's
// editor. Once its window exists, the first instance listens on a local socket in the same
// folder. A second start finds the socket, sends 32-bit message numbers over it, and the first
// instance receives them on its GUI thread, each after the socket's handler has returned.
class CSingleInstance final : public QObject {
    Q_OBJECT
public:
    enum class LockResult {
        Acquired, // this process is the first instance
        AlreadyHeld, // another process of the user holds the lock: its running editor
        Failed, // the lock could not be taken: whether another instance runs is unknown
    };

    // lockName names the lock file, serverName the local socket (both in the user's private
    // runtime folder).
    CSingleInstance(QString lockName, QString serverName, QObject* parent = nullptr);
    ~CSingleInstance() override;

    LockResult TryLock();
    bool HoldsLock() const { return m_lockFd >= 0; }
    void ReleaseLock();
    // Why the last TryLock failed (no private runtime folder, something else at the lock's
    // name, the system's refusal); empty when it took the lock or found it held.
    QString LockProblem() const { return m_lockProblem; }

    // Starts listening for second starts; a socket left by a crashed instance is replaced.
    // false when no socket could be made; ListenError() then says why.
    bool Listen();
    bool IsListening() const;
    QString ListenError() const { return m_listenError; }

    // The local socket's absolute path for a server name: in the user's private runtime folder,
    // so another user's second start neither reaches this user's editor nor plants a socket in
    // its place. Nothing without such a folder (*error says why).
    static std::optional<QString> ServerPath(const QString& serverName, QString* error = nullptr);
    // The lock file, in the user's private runtime folder; nothing without that folder (*error
    // says why).
    static std::optional<QString> LockFilePath(const QString& lockName, QString* error = nullptr);

signals:
    void MessageReceived(quint32 message);

private:
    void OnNewConnection();

    QString m_lockName;
    QString m_serverName;
    int m_lockFd = -1;
    QString m_lockProblem;
    QLocalServer* m_server = nullptr;
    QString m_listenError;
};

// A second start's connection to the running instance.
class CRunningInstance {
public:
    CRunningInstance();
    ~CRunningInstance();
    CRunningInstance(const CRunningInstance&) = delete;
    CRunningInstance& operator=(const CRunningInstance&) = delete;

    // True when an instance listens under the server name.
    bool Connect(const QString& serverName, int timeoutMs = 2000);
    // Sends one message number; true when it was written to the connection.
    bool Post(uint32_t message, int timeoutMs = 2000);

private:
    std::unique_ptr<QLocalSocket> m_socket;
};

} // namespace platform

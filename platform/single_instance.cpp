#include "platform/single_instance.h"

#include "platform/runtime_folder.h"

#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

constexpr qint64 kMessageSize = sizeof(quint32);

struct LockAttempt {
    CSingleInstance::LockResult result = CSingleInstance::LockResult::Failed;
    int fd = -1;
    QString problem;
};

QString SystemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Takes an exclusive lock on the file at the path, made when missing. It lies in the user's
// private folder and must be the user's own regular file: anything else there is reported.
LockAttempt LockFileAt(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    // O_NONBLOCK: a FIFO under the name must not block the start.
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0)
        return { CSingleInstance::LockResult::Failed, -1, DescribeFileObject(name, errno) };
    struct stat info { };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        ::close(fd);
        return { CSingleInstance::LockResult::Failed, -1, DescribeFileObject(name, 0) };
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return { CSingleInstance::LockResult::AlreadyHeld, -1, QString() };
        return { CSingleInstance::LockResult::Failed, -1, SystemError(error) };
    }
    return { CSingleInstance::LockResult::Acquired, fd, QString() };
}

} // namespace

CSingleInstance::CSingleInstance(QString lockName, QString serverName, QObject* parent)
    : QObject(parent)
    , m_lockName(std::move(lockName))
    , m_serverName(std::move(serverName))
{
}

CSingleInstance::~CSingleInstance()
{
    if (m_server)
        m_server->close();
    ReleaseLock();
}

std::optional<QString> CSingleInstance::ServerPath(const QString& serverName, QString* error)
{
    const std::optional<QString> folder = UserRuntimeFolder(error);
    if (!folder)
        return std::nullopt;
    return *folder + QLatin1Char('/') + serverName;
}

std::optional<QString> CSingleInstance::LockFilePath(const QString& lockName, QString* error)
{
    const std::optional<QString> folder = UserRuntimeFolder(error);
    if (!folder)
        return std::nullopt;
    return *folder + QLatin1Char('/') + lockName + QStringLiteral(".lock");
}

CSingleInstance::LockResult CSingleInstance::TryLock()
{
    if (HoldsLock())
        return LockResult::Acquired;
    m_lockProblem.clear();
    QString runtimeError;
    const std::optional<QString> path = LockFilePath(m_lockName, &runtimeError);
    if (!path) {
        m_lockProblem = QStringLiteral("the lock %1 cannot be taken: %2").arg(m_lockName, runtimeError);
        return LockResult::Failed;
    }
    // The file is never removed: removing it would let a later start lock a new file while this
    // process still holds the old one.
    const LockAttempt attempt = LockFileAt(*path);
    m_lockFd = attempt.fd;
    if (attempt.result == LockResult::Failed)
        m_lockProblem = QStringLiteral("the lock %1 cannot be taken: %2").arg(*path, attempt.problem);
    return attempt.result;
}

void CSingleInstance::ReleaseLock()
{
    if (m_lockFd >= 0) {
        ::close(m_lockFd);
        m_lockFd = -1;
    }
}

bool CSingleInstance::Listen()
{
    if (m_server && m_server->isListening())
        return true;
    m_listenError.clear();
    const std::optional<QString> path = ServerPath(m_serverName, &m_listenError);
    if (!path)
        return false;
    if (!m_server) {
        m_server = new QLocalServer(this);
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(m_server, &QLocalServer::newConnection, this, &CSingleInstance::OnNewConnection);
    }
    // Without the lock a socket that is there may belong to a live instance, which keeps it (Qt
    // would move a new socket over it). With the lock held, such a socket was left by a crash.
    if (!HoldsLock() && QFileInfo::exists(*path)) {
        m_listenError = QStringLiteral("%1 is in use by another instance").arg(*path);
        return false;
    }
    if (m_server->listen(*path))
        return true;
    if (HoldsLock()) {
        QLocalServer::removeServer(*path);
        if (m_server->listen(*path))
            return true;
    }
    m_listenError = QStringLiteral("cannot listen on %1: %2").arg(*path, m_server->errorString());
    return false;
}

bool CSingleInstance::IsListening() const
{
    return m_server && m_server->isListening();
}

void CSingleInstance::OnNewConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket = QPointer<QLocalSocket>(socket)] {
            std::vector<quint32> messages;
            while (socket && socket->bytesAvailable() >= kMessageSize) {
                quint32 raw = 0;
                socket->read(reinterpret_cast<char*>(&raw), kMessageSize);
                messages.push_back(qFromLittleEndian(raw));
            }
            // Each message is handed on once this handler has returned: a receiver may show a
            // modal box, in whose loop the second start disconnects and its socket is deleted.
            for (const quint32 message : messages)
                QMetaObject::invokeMethod(
                    this, [this, message] { emit MessageReceived(message); }, Qt::QueuedConnection);
        });
    }
}

CRunningInstance::CRunningInstance() = default;

CRunningInstance::~CRunningInstance()
{
    if (m_socket && m_socket->state() == QLocalSocket::ConnectedState) {
        m_socket->flush();
        m_socket->disconnectFromServer();
        if (m_socket->state() != QLocalSocket::UnconnectedState)
            m_socket->waitForDisconnected(1000);
    }
}

bool CRunningInstance::Connect(const QString& serverName, int timeoutMs)
{
    const std::optional<QString> path = CSingleInstance::ServerPath(serverName);
    if (!path)
        return false;
    m_socket = std::make_unique<QLocalSocket>();
    m_socket->connectToServer(*path);
    if (m_socket->waitForConnected(timeoutMs))
        return true;
    m_socket.reset();
    return false;
}

bool CRunningInstance::Post(uint32_t message, int timeoutMs)
{
    if (!m_socket)
        return false;
    const quint32 raw = qToLittleEndian(quint32(message));
    if (m_socket->write(reinterpret_cast<const char*>(&raw), kMessageSize) != kMessageSize)
        return false;
    while (m_socket->bytesToWrite() > 0) {
        if (!m_socket->waitForBytesWritten(timeoutMs))
            return false;
    }
    return true;
}

} // namespace platform

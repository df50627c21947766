#include "app/single_instance.h"

#include "core/runtime_directory.h"

#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>
#include <QtEndian>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qv::ui {

namespace {

constexpr int kConnectWaitMs = 300;
constexpr int kWriteWaitMs = 1000;
constexpr int kCloseWaitMs = 500;
// A peer that sends nothing for this long is let go.
constexpr int kIdleMs = 5000;
constexpr quint32 kNullString = 0xFFFFFFFFu;

// The kernel's word on who is at the other end, not anything the peer says.
bool peerIsThisUser(const QLocalSocket& socket)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    const int fd = int(socket.socketDescriptor());
    return fd >= 0 && ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
           credentials.uid == ::geteuid();
}

// Our own sender stays connected until we hang up. One that is gone has told its user that nobody answered, so its
// message must not be acted on late.
bool peerHasHungUp(const QLocalSocket& socket)
{
    pollfd watched{int(socket.socketDescriptor()), POLLRDHUP, 0};
    if (socket.state() != QLocalSocket::ConnectedState || watched.fd < 0)
        return true;
    return ::poll(&watched, 1, 0) == 1 && (watched.revents & (POLLRDHUP | POLLHUP)) != 0;
}

void dropConnection(QLocalSocket* socket, QObject* receiver)
{
    QObject::disconnect(socket, nullptr, receiver, nullptr);
    socket->abort();
    socket->deleteLater();
}

quint32 readWord(const QByteArray& bytes, qsizetype at)
{
    return qFromBigEndian<quint32>(bytes.constData() + at);
}

} // namespace

QByteArray encodeInstanceMessage(const QStringList& arguments)
{
    // The receiver drops a message beyond its limits whole; the leading arguments are the ones it would use.
    QStringList fitting;
    qsizetype size = 4;
    for (const QString& argument : arguments) {
        size += 4 + 2 * argument.size();
        if (fitting.size() == kMaxInstanceStrings || size > kMaxInstanceMessageBytes)
            break;
        fitting.append(argument);
    }
    QByteArray message;
    QDataStream stream(&message, QIODevice::WriteOnly);
    stream << fitting;
    return message;
}

InstanceMessageStatus decodeInstanceMessage(const QByteArray& bytes, QStringList* arguments)
{
    if (bytes.size() < 4)
        return InstanceMessageStatus::incomplete;
    const quint32 count = readWord(bytes, 0);
    if (count > quint32(kMaxInstanceStrings))
        return InstanceMessageStatus::invalid;
    QStringList strings;
    qsizetype at = 4;
    for (quint32 i = 0; i < count; ++i) {
        if (bytes.size() < at + 4)
            return InstanceMessageStatus::incomplete;
        const quint32 length = readWord(bytes, at);
        at += 4;
        if (length == kNullString) {
            strings.append(QString());
            continue;
        }
        if (length % 2 != 0 || at + qsizetype(length) > kMaxInstanceMessageBytes)
            return InstanceMessageStatus::invalid;
        if (bytes.size() < at + qsizetype(length))
            return InstanceMessageStatus::incomplete;
        QString text(qsizetype(length / 2), Qt::Uninitialized);
        qFromBigEndian<char16_t>(bytes.constData() + at, text.size(), text.data());
        strings.append(text);
        at += length;
    }
    *arguments = strings;
    return InstanceMessageStatus::complete;
}

SingleInstance::SingleInstance(const QString& key, QObject* parent) : QObject(parent), m_key(key) {}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
}

QString SingleInstance::serverPath() const
{
    return m_server && m_server->isListening() ? m_server->fullServerName() : QString();
}

QString SingleInstance::socketPath(const QString& key)
{
    QString fileName = key;
    fileName.replace(QLatin1Char('/'), QLatin1Char('_'));
    fileName.replace(QChar(0), QLatin1Char('_'));
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && core::makePrivateRuntimeDirectory(runtime))
        return runtime + QLatin1Char('/') + fileName;
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (cache.isEmpty() || !QDir().mkpath(cache))
        return QString();
    const QString sockets = cache + QLatin1String("/sockets");
    if (!core::makePrivateRuntimeDirectory(sockets))
        return QString();
    return sockets + QLatin1Char('/') + fileName;
}

bool SingleInstance::sendToRunningInstance(const QStringList& arguments)
{
    m_handOffFailed = false;
    const QString path = socketPath(m_key);
    // Without a private place for the socket there is no one to hand to and nowhere safe to listen.
    if (path.isEmpty())
        return false;

    QLocalSocket socket;
    socket.connectToServer(path, QIODevice::ReadWrite);
    if (socket.waitForConnected(kConnectWaitMs)) {
        if (!peerIsThisUser(socket)) {
            m_handOffFailed = true;
            return false;
        }
        const QByteArray message = encodeInstanceMessage(arguments);
        qint64 written = 0;
        connect(&socket, &QLocalSocket::bytesWritten, this, [&written](qint64 bytes) { written += bytes; });
        socket.write(message);
        const QDeadlineTimer writeDeadline(kWriteWaitMs);
        while (written < message.size() && socket.state() == QLocalSocket::ConnectedState &&
               !writeDeadline.hasExpired())
            socket.waitForBytesWritten(int(qMax<qint64>(1, writeDeadline.remainingTime())));
        if (socket.state() != QLocalSocket::UnconnectedState)
            socket.waitForDisconnected(kCloseWaitMs);
        // Only a server that took every byte and then hung up has the message; a hung one must not swallow it.
        const bool delivered = written == message.size() && socket.state() == QLocalSocket::UnconnectedState;
        m_handOffFailed = !delivered;
        return delivered;
    }

    // A socket file that refuses connections was left by an ended instance. A timeout is a live but busy one, whose
    // socket must stay.
    const QLocalSocket::LocalSocketError error = socket.error();
    if (error != QLocalSocket::ServerNotFoundError && error != QLocalSocket::ConnectionRefusedError) {
        m_handOffFailed = true;
        return false;
    }
    socket.abort();
    QLocalServer::removeServer(path);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(path))
        return false;
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    return false;
}

void SingleInstance::acceptConnections()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        if (!peerIsThisUser(*socket)) {
            dropConnection(socket, this);
            continue;
        }
        // One byte past the limit is enough to tell an oversized message.
        socket->setReadBufferSize(kMaxInstanceMessageBytes + 1);
        auto* idle = new QTimer(socket);
        idle->setSingleShot(true);
        idle->setInterval(kIdleMs);
        connect(idle, &QTimer::timeout, this, [this, socket] { dropConnection(socket, this); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, idle] {
            idle->start();
            readMessage(socket);
        });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        idle->start();
        readMessage(socket);
    }
}

void SingleInstance::readMessage(QLocalSocket* socket)
{
    // The bytes stay in the socket until the whole message is there; each arrival reads it again from the start.
    QStringList arguments;
    const InstanceMessageStatus status = decodeInstanceMessage(socket->peek(socket->bytesAvailable()), &arguments);
    if (status == InstanceMessageStatus::incomplete && socket->bytesAvailable() <= kMaxInstanceMessageBytes)
        return;
    if (status != InstanceMessageStatus::complete || peerHasHungUp(*socket)) {
        dropConnection(socket, this);
        return;
    }
    disconnect(socket, nullptr, this, nullptr);
    if (auto* idle = socket->findChild<QTimer*>())
        idle->stop();
    socket->disconnectFromServer();
    socket->deleteLater();
    emit messageReceived(arguments);
}

} // namespace qv::ui

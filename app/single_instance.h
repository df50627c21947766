// SingleInstance: one windowed instance per user and settings store. A second start hands its command line to the
// running instance over a local socket in a private per-user folder and ends; the running one emits what it got.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QByteArray;
class QLocalServer;
class QLocalSocket;

namespace qv::ui {

class SingleInstance : public QObject
{
    Q_OBJECT

public:
    explicit SingleInstance(const QString& key, QObject* parent = nullptr);
    ~SingleInstance() override;

    QString key() const { return m_key; }

    // True when a running instance took the whole list and closed the connection. False when this object now
    // listens, tried to, or found an instance that did not answer (see handOffFailed).
    bool sendToRunningInstance(const QStringList& arguments);
    // An instance holds the key but did not take the message in time, or is not this user's.
    bool handOffFailed() const { return m_handOffFailed; }
    // The socket path listened on; empty when not listening.
    QString serverPath() const;

    // The socket path for a key: in XDG_RUNTIME_DIR when that folder is this user's alone, else in a private
    // "sockets" folder of the cache location. Empty when neither can be had.
    static QString socketPath(const QString& key);

signals:
    void messageReceived(QStringList arguments);

private slots:
    void acceptConnections();

private:
    void readMessage(QLocalSocket* socket);

    QString m_key;
    QLocalServer* m_server = nullptr;
    bool m_handOffFailed = false;
};

// The message of one connection: a QDataStream QStringList (count, then each string's byte length and UTF-16BE
// text). encodeInstanceMessage leaves out trailing arguments beyond the receiver's limits.
QByteArray encodeInstanceMessage(const QStringList& arguments);

enum class InstanceMessageStatus {
    complete,
    incomplete,
    // Malformed or beyond the limits: more than kMaxInstanceStrings strings or kMaxInstanceMessageBytes bytes.
    invalid,
};
inline constexpr int kMaxInstanceStrings = 256;
inline constexpr int kMaxInstanceMessageBytes = 64 * 1024;
// Reads one message from the start of bytes; arguments is filled only when complete.
InstanceMessageStatus decodeInstanceMessage(const QByteArray& bytes, QStringList* arguments);

} // namespace qv::ui

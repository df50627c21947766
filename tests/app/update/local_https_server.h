/*
 * Serves canned HTTP responses over TLS to code in the same test process. localCertificate runs
 * openssl once and caches the certificate pair or the error. LocalHttpsServer trusts that
 * certificate in the process-wide default TLS configuration, turns off the application proxy,
 * listens on loopback and restores both settings when it is destroyed. Each connection's bytes
 * collect in a socket property until a blank line ends the request head. The path then picks a
 * route and the reply is written. LocalFeedTest bundles a server and a private environment into a
 * gtest fixture with the application version pinned.
 */
#pragma once

// An HTTPS server on 127.0.0.1 inside the test process, with a certificate made by openssl at test time and trusted
// through the default TLS configuration while the server lives. Each path answers with a canned response.
#include "support/temp_environment.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QList>
#include <QNetworkProxy>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

namespace update_test_server {

struct CannedResponse
{
    // 200 unless a test sets another status; plainResponse and stalledResponse keep this default.
    int status = 200;
    QByteArray body;
    // Extra header lines, each without its line end.
    QList<QByteArray> headers;
    // Without a length the body ends when the connection closes.
    bool sendLength = true;
    // Sends the head, a moment later the first half of the body, then nothing more.
    bool stall = false;
};

inline CannedResponse plainResponse(const QByteArray& body)
{
    CannedResponse response;
    response.body = body;
    return response;
}

inline CannedResponse stalledResponse(const QByteArray& body)
{
    CannedResponse response;
    response.body = body;
    response.stall = true;
    return response;
}

struct CertificatePair
{
    QSslCertificate certificate;
    QSslKey key;
    QString error;
};

// Made once per test program: a key and a self-signed certificate for 127.0.0.1 and localhost.
inline const CertificatePair& localCertificate()
{
    // A function-local static is built once, on the first call, and is thread-safe. A failure is
    // cached as well, so every later server reports the same error without running openssl again.
    static const CertificatePair pair = [] {
        CertificatePair made;
        // The folder and both PEM files are removed when the lambda ends, so their contents are
        // read into memory first.
        QTemporaryDir folder;
        const QString keyPath = folder.filePath(QStringLiteral("key.pem"));
        const QString certPath = folder.filePath(QStringLiteral("cert.pem"));
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                       QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                       QStringLiteral("-nodes"), QStringLiteral("-keyout"), keyPath, QStringLiteral("-out"), certPath,
                       QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                       QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                       QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost")});
        // A timeout, a program that never started or a nonzero exit all count as failure, with
        // openssl's error output as the reason.
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) {
            made.error = QStringLiteral("openssl failed: ") + QString::fromLocal8Bit(openssl.readAllStandardError());
            return made;
        }
        QFile cert(certPath);
        QFile key(keyPath);
        if (cert.open(QIODevice::ReadOnly))
            made.certificate = QSslCertificate(cert.readAll(), QSsl::Pem);
        if (key.open(QIODevice::ReadOnly))
            made.key = QSslKey(key.readAll(), QSsl::Ec, QSsl::Pem);
        if (made.certificate.isNull() || made.key.isNull())
            made.error = QStringLiteral("the generated certificate or key could not be read");
        return made;
    }();
    return pair;
}

class LocalHttpsServer
{
public:
    LocalHttpsServer()
        : m_savedClientConfiguration(QSslConfiguration::defaultConfiguration()),
          m_savedProxy(QNetworkProxy::applicationProxy())
    {
        const CertificatePair& pair = localCertificate();
        // Returns before any global setting changes, so the destructor's restore writes back the
        // unchanged values.
        if (!pair.error.isEmpty()) {
            error = pair.error;
            return;
        }
        QSslConfiguration client = m_savedClientConfiguration;
        // Adding the self-signed certificate as a CA lets clients that use the default
        // configuration accept this server without ignoring TLS errors.
        client.addCaCertificate(pair.certificate);
        QSslConfiguration::setDefaultConfiguration(client);
        // Keeps a proxy from the environment from intercepting connections to loopback.
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);

        // Copies the default just changed above. VerifyNone keeps the server from asking clients
        // for certificates.
        QSslConfiguration serving = QSslConfiguration::defaultConfiguration();
        serving.setLocalCertificate(pair.certificate);
        serving.setPrivateKey(pair.key);
        serving.setPeerVerifyMode(QSslSocket::VerifyNone);
        m_server.setSslConfiguration(serving);
        QObject::connect(&m_server, &QTcpServer::pendingConnectionAvailable, &m_server, [this] { acceptAll(); });
        // Port 0 is the default, so the system picks a free port and url() reads it back.
        if (!m_server.listen(QHostAddress::LocalHost))
            error = m_server.errorString();
    }
    ~LocalHttpsServer()
    {
        m_server.close();
        QSslConfiguration::setDefaultConfiguration(m_savedClientConfiguration);
        QNetworkProxy::setApplicationProxy(m_savedProxy);
    }
    LocalHttpsServer(const LocalHttpsServer&) = delete;
    LocalHttpsServer& operator=(const LocalHttpsServer&) = delete;

    bool isValid() const { return error.isEmpty(); }
    QUrl url(const QString& path) const
    {
        return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }
    // insert replaces an earlier route for the same path, so a test can change a feed between
    // checks.
    void route(const QString& path, const CannedResponse& response) { m_routes.insert(path, response); }
    // A JSON feed at that path.
    void routeFeed(const QString& path, const QByteArray& json)
    {
        CannedResponse response = plainResponse(json);
        response.headers = {"Content-Type: application/json"};
        route(path, response);
    }
    // Requests with that path so far.
    int requestCount(const QString& path) const { return int(requests.count(path)); }

    QString error;
    // The path of every request, in order, and each request's head.
    QStringList requests;
    QList<QByteArray> heads;

private:
    // Sockets are parented to the server so they die with it, and are deleted once the peer
    // disconnects. readRequest is called at once because bytes may have arrived before readyRead
    // was connected.
    void acceptAll()
    {
        while (m_server.hasPendingConnections()) {
            auto* socket = qobject_cast<QSslSocket*>(m_server.nextPendingConnection());
            if (!socket)
                continue;
            socket->setParent(&m_server);
            QObject::connect(socket, &QIODevice::readyRead, socket, [this, socket] { readRequest(socket); });
            QObject::connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
            readRequest(socket);
        }
    }

    void readRequest(QSslSocket* socket)
    {
        // A head that came in pieces is kept in the socket's "request" property between readyRead
        // calls.
        QByteArray buffer = socket->property("request").toByteArray() + socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            socket->setProperty("request", buffer);
            return;
        }
        // Request bodies and any bytes after the head are dropped; only heads are recorded.
        socket->setProperty("request", QByteArray());
        const QByteArray head = buffer.left(end);
        // Element 1 of "GET /path HTTP/1.1" is the path with its query; value(1) gives an empty
        // path for a malformed line.
        const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
        const QString path = QString::fromLatin1(requestLine.value(1));
        requests.append(path);
        heads.append(head);
        // Unrouted paths get a 404 with the body "not found" and a length.
        const CannedResponse response = m_routes.value(path, CannedResponse{404, "not found", {}, true, false});

        QByteArray reply = "HTTP/1.1 " + QByteArray::number(response.status) + " Canned\r\n";
        for (const QByteArray& line : response.headers)
            reply += line + "\r\n";
        // With the length left out and "Connection: close", the client can only find the body's
        // end when the connection closes.
        if (response.sendLength)
            reply += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        reply += "Connection: close\r\n\r\n";
        // A stalled reply never disconnects, so the client waits until its own timeout or until
        // the server is destroyed.
        if (response.stall) {
            socket->write(reply);
            // Later than the network layer's progress throttle, so the client reports the part it got.
            const QByteArray part = response.body.left(response.body.size() / 2);
            // The socket is the timer's context, so the write is dropped if the socket is gone by
            // then.
            QTimer::singleShot(250, socket, [socket, part] { socket->write(part); });
            return;
        }
        socket->write(reply + response.body);
        // disconnectFromHost closes only after pending data is written, so the whole reply reaches
        // the client.
        socket->disconnectFromHost();
    }

    QSslServer m_server;
    QHash<QString, CannedResponse> m_routes;
    QSslConfiguration m_savedClientConfiguration;
    QNetworkProxy m_savedProxy;
};

// Private folders, a server, and the program at version 1.0.0 while the test runs.
class LocalFeedTest : public ::testing::Test
{
protected:
    // The version is saved and set in the constructor, so the destructor restores it even when
    // SetUp fails an assertion.
    LocalFeedTest() : m_savedVersion(QCoreApplication::applicationVersion())
    {
        QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
    }
    ~LocalFeedTest() override { QCoreApplication::setApplicationVersion(m_savedVersion); }

    void SetUp() override
    {
        ASSERT_TRUE(environment.isValid());
        // Stops the test with openssl's or the listener's error instead of running checks against
        // a server that is not there.
        ASSERT_TRUE(server.isValid()) << server.error.toStdString();
    }

    qv::test::InProcessEnvironment environment;
    LocalHttpsServer server;

private:
    QString m_savedVersion;
};

} // namespace update_test_server

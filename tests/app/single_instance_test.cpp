/*
 * Tests the single-instance channel from both ends: the bytes a forwarded command line becomes,
 * the decoder's limits on them, and a live SingleInstance that test clients reach over
 * QLocalSocket. The fixture builds a private environment, then the server, then a spy on
 * messageReceived. In SetUp the test expects the hand-off to find no running instance and the
 * server path to be set after that. The tests then send whole, split, interleaved, oversized,
 * abandoned or missing messages. They check what the spy records and when the server hangs up. A
 * last test leaves a dead socket file behind and expects a new instance to listen in its place.
 */
#include "app/single_instance.h"

#include "support/qt_printers.h"
#include "support/temp_environment.h"
#include "support/wait_conditions.h"

#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace qv::ui;

namespace {

// Builds the program path followed by count - 1 distinct file arguments with spaces in their
// names; count 3 gives the program, "/work/shot 1.qvfray" and "/work/shot 2.qvfray".
QStringList programArguments(int count)
{
    QStringList list{QStringLiteral("/usr/bin/QuorvaneFrayline")};
    for (int i = 1; i < count; ++i)
        list << QStringLiteral("/work/shot %1.qvfray").arg(i);
    return list;
}

// A listening instance in this process, in a private environment of its own.
class InstanceServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(environment.isValid());
        ASSERT_FALSE(server.sendToRunningInstance({QStringLiteral("first")}));
        ASSERT_FALSE(server.handOffFailed());
        ASSERT_FALSE(server.serverPath().isEmpty());
    }

    std::unique_ptr<QLocalSocket> connectClient()
    {
        auto socket = std::make_unique<QLocalSocket>();
        socket->connectToServer(server.serverPath());
        // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
        // returning void.
        EXPECT_TRUE(socket->waitForConnected(5000));
        return socket;
    }

    // Members are built in declaration order, so the private environment exists before the server
    // picks its socket folder, and the server exists before the spy attaches to it.
    qv::test::InProcessEnvironment environment;
    SingleInstance server{QStringLiteral("QuorvaneFrayline-frayline-test-hermetic")};
    QSignalSpy received{&server, &SingleInstance::messageReceived};
};

} // namespace

TEST(InstanceMessage, BytesAreACountThenLengthPrefixedUtf16)
{
    // The layout is a 32-bit count, then for each string a 32-bit byte length and its UTF-16
    // units, all big-endian; "prog" has four characters, so its length field says eight bytes.
    const QByteArray expected = QByteArray::fromHex("00000002"
                                                    "00000008"
                                                    "00700072006f0067"
                                                    "00000012") +
                                QByteArray::fromHex("002f0061002e007100760066007200610079");
    EXPECT_EQ(encodeInstanceMessage({QStringLiteral("prog"), QStringLiteral("/a.qvfray")}).toHex(), expected.toHex());
}

TEST(InstanceMessage, DecodesEveryCutAndRefusesWhatBreaksTheLimits)
{
    const QStringList arguments{QStringLiteral("prog"), QString(), QString(), QStringLiteral("/ä/b.qvfray")};
    QByteArray message;
    {
        QDataStream stream(&message, QIODevice::WriteOnly);
        stream << arguments;
    }
    QStringList decoded;
    // Every strict prefix, the empty one included, must read as incomplete and never as invalid,
    // so a message arriving in any split is waited for.
    for (qsizetype cut = 0; cut < message.size(); ++cut)
        ASSERT_EQ(decodeInstanceMessage(message.left(cut), &decoded), InstanceMessageStatus::incomplete) << cut;
    ASSERT_EQ(decodeInstanceMessage(message, &decoded), InstanceMessageStatus::complete);
    EXPECT_EQ(decoded, arguments);
    EXPECT_TRUE(decoded[1].isNull());

    const auto withCount = [](quint32 count) {
        QByteArray bytes;
        QDataStream(&bytes, QIODevice::WriteOnly) << count;
        return bytes;
    };
    // A count of three is within the limit, so only the total string size can be what is refused.
    QByteArray pastLimit = withCount(3);
    {
        // Three strings of 40000 bytes each: the second already ends past 64 KiB.
        QDataStream stream(&pastLimit, QIODevice::Append);
        for (int i = 0; i < 3; ++i)
            stream << QString(20000, QLatin1Char('x'));
    }
    const struct
    {
        const char* what;
        QByteArray bytes;
    } invalid[] = {
        {"257 strings", withCount(257)},
        {"odd byte length", withCount(1) + QByteArray::fromHex("00000003616263")},
        {"one string past 64 KiB, announced", withCount(1) + QByteArray::fromHex("00010000")},
        {"strings past 64 KiB", pastLimit},
    };
    for (const auto& c : invalid) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(decodeInstanceMessage(c.bytes, &decoded), InstanceMessageStatus::invalid);
    }

    // A longer command line is cut to what the receiver takes, first arguments first.
    EXPECT_EQ(decodeInstanceMessage(encodeInstanceMessage(programArguments(300)), &decoded),
              InstanceMessageStatus::complete);
    EXPECT_EQ(decoded, programArguments(256));
}

TEST_F(InstanceServer, MessageInPiecesIsEmittedOnceWhenComplete)
{
    const QByteArray message = encodeInstanceMessage(programArguments(3));
    const auto client = connectClient();
    // The last piece takes everything from 2 * third on, so no bytes are lost when the size is not
    // a multiple of three.
    const qsizetype third = message.size() / 3;
    qsizetype sent = 0;
    for (const QByteArray& piece : {message.left(third), message.mid(third, third), message.mid(2 * third)}) {
        EXPECT_EQ(received.size(), 0);
        client->write(piece);
        client->flush();
        sent += piece.size();
        // Once the message is complete the server reads it and hangs up, so the check below only
        // works for partial messages.
        if (sent == message.size())
            break;
        // Each piece is in the server's hands before the next one goes.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            // Accepted sockets are children of the server. Exactly one must exist, and all bytes
            // sent so far must still be unread in it.
            const auto accepted = server.findChildren<QLocalSocket*>();
            return accepted.size() == 1 && accepted[0]->bytesAvailable() == sent;
        }));
    }
    QV_WAIT_EQ(received.size(), 1);
    EXPECT_EQ(received[0][0].toStringList(), programArguments(3));
    // The server hangs up once it has the message.
    QV_WAIT_EQ(client->state(), QLocalSocket::UnconnectedState);
}

TEST_F(InstanceServer, InterleavedConnectionsGiveTwoMessages)
{
    const QByteArray first = encodeInstanceMessage(programArguments(2));
    const QByteArray second = encodeInstanceMessage({QStringLiteral("other"), QStringLiteral("-n")});
    const auto a = connectClient();
    const auto b = connectClient();
    // Both clients stop inside the first string's length field (byte 5 and byte 7 of an 8-byte
    // count and length). b finishes first, so the emission order follows completion and not
    // connection order.
    a->write(first.left(5));
    b->write(second.left(7));
    a->flush();
    b->flush();
    b->write(second.mid(7));
    b->flush();
    QV_WAIT_EQ(received.size(), 1);
    a->write(first.mid(5));
    a->flush();
    QV_WAIT_EQ(received.size(), 2);
    EXPECT_EQ(received[0][0].toStringList(), (QStringList{QStringLiteral("other"), QStringLiteral("-n")}));
    EXPECT_EQ(received[1][0].toStringList(), programArguments(2));
}

TEST_F(InstanceServer, OversizedMessagesAreDroppedUnread)
{
    QByteArray tooMany;
    {
        QDataStream stream(&tooMany, QIODevice::WriteOnly);
        // Written with QDataStream directly, because encodeInstanceMessage would cut the list to
        // 256 arguments.
        stream << programArguments(300);
    }
    QByteArray tooLong;
    {
        QDataStream stream(&tooLong, QIODevice::WriteOnly);
        stream << QStringList{QStringLiteral("prog"), QString(40000, QLatin1Char('x'))};
    }
    for (const QByteArray& message : {tooMany, tooLong}) {
        const auto client = connectClient();
        client->write(message);
        client->flush();
        QV_WAIT_EQ(client->state(), QLocalSocket::UnconnectedState);
    }
    // The server still takes the next good message.
    const auto client = connectClient();
    client->write(encodeInstanceMessage(programArguments(1)));
    QV_WAIT_EQ(received.size(), 1);
    EXPECT_EQ(received[0][0].toStringList(), programArguments(1));
}

TEST_F(InstanceServer, MessageOfASenderThatGaveUpIsNotActedOn)
{
    // A sender whose wait ran out while this instance was busy has hung up before its message is read.
    {
        const auto gaveUp = connectClient();
        gaveUp->write(encodeInstanceMessage(programArguments(2)));
        // waitForBytesWritten can return false when nothing is left to write, so an empty write
        // buffer counts as well.
        ASSERT_TRUE(gaveUp->waitForBytesWritten(5000) || gaveUp->bytesToWrite() == 0);
        gaveUp->abort();
    }
    const auto waiting = connectClient();
    waiting->write(encodeInstanceMessage(programArguments(1)));
    QV_WAIT_EQ(waiting->state(), QLocalSocket::UnconnectedState);
    // Exactly one emission: the aborted sender's complete message must not be emitted.
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0][0].toStringList(), programArguments(1));
}

TEST_F(InstanceServer, SilentPeerIsLetGo)
{
    const auto silent = connectClient();
    const auto partial = connectClient();
    // Nine bytes reach one byte into the first string's data, so this peer has started a message
    // but never ends it.
    partial->write(encodeInstanceMessage(programArguments(2)).left(9));
    QElapsedTimer clock;
    clock.start();
    QV_WAIT_EQ_WITHIN(silent->state(), QLocalSocket::UnconnectedState, 10000);
    QV_WAIT_EQ_WITHIN(partial->state(), QLocalSocket::UnconnectedState, 10000);
    // Both peers are kept for at least four seconds from the moment the partial bytes are written
    // before the server drops them.
    EXPECT_GE(clock.elapsed(), 4000);
    EXPECT_EQ(received.size(), 0);
}

TEST_F(InstanceServer, SocketLivesInThePrivateRuntimeFolder)
{
    const QFileInfo socket(server.serverPath());
    EXPECT_EQ(socket.absolutePath(), QDir(qEnvironmentVariable("XDG_RUNTIME_DIR")).absolutePath());
    EXPECT_EQ(socket.fileName(), "QuorvaneFrayline-frayline-test-hermetic");
    // Slashes in a key become underscores, so "a/../b" names one file, "a_.._b", inside the
    // runtime folder.
    EXPECT_EQ(SingleInstance::socketPath(QStringLiteral("a/../b")).section(QLatin1Char('/'), -1), "a_.._b");
}

TEST(SingleInstanceStart, StaleSocketIsReplaced)
{
    const qv::test::InProcessEnvironment environment;
    ASSERT_TRUE(environment.isValid());
    const QString key = QStringLiteral("QuorvaneFrayline-frayline-test");
    const QString path = SingleInstance::socketPath(key);
    ASSERT_FALSE(path.isEmpty());
    {
        // What an instance that died leaves behind: a bound socket file nobody listens on.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray native = QFile::encodeName(path);
        // Strictly less, so the zeroed address keeps a terminating NUL after the copied path.
        ASSERT_LT(size_t(native.size()), sizeof address.sun_path);
        std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    ASSERT_TRUE(QFileInfo::exists(path));
    SingleInstance next(key);
    // The hand-off finds nobody answering, does not count that as a failed hand-off, and the new
    // instance serves on the same path, as the connect below confirms.
    EXPECT_FALSE(next.sendToRunningInstance({QStringLiteral("second")}));
    EXPECT_FALSE(next.handOffFailed());
    EXPECT_EQ(next.serverPath(), path);
    QLocalSocket client;
    client.connectToServer(path);
    EXPECT_TRUE(client.waitForConnected(5000));
}

// The windowed program started as a process, in a private environment, offscreen.
#include "app/single_instance.h"
#include "app/startup.h"

#include "support/qt_printers.h"
#include "support/temp_environment.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include <signal.h>

using namespace qv::ui;

namespace {

const QString kProgram = QStringLiteral(FRAYLINE_APP_PATH);

// The time bounds include starting the program; an instrumented build needs seconds just to load and start it.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr qint64 kStartAllowanceMs = 5000;
#else
constexpr qint64 kStartAllowanceMs = 0;
#endif
const QString kHermeticKey = QStringLiteral("QuorvaneFrayline-frayline-test-hermetic");
const QString kNormalKey = QStringLiteral("QuorvaneFrayline-frayline-test");

// A started program, killed when the test is done with it, stopped or not.
class Program
{
public:
    explicit Program(const QProcessEnvironment& environment, const QStringList& arguments = {},
                     const QString& folder = QString())
    {
        m_process.setProcessEnvironment(environment);
        if (!folder.isEmpty())
            m_process.setWorkingDirectory(folder);
        m_process.start(kProgram, arguments);
    }
    ~Program()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    QProcess& process() { return m_process; }
    bool running() const { return m_process.state() == QProcess::Running; }
    // Waits while the event loop runs, so an instance in this process can answer.
    bool finishes(int timeoutMs)
    {
        return QTest::qWaitFor([this] { return m_process.state() == QProcess::NotRunning; }, timeoutMs);
    }

private:
    QProcess m_process;
};

QString socketIn(const QProcessEnvironment& environment, const QString& key)
{
    return environment.value(QStringLiteral("XDG_RUNTIME_DIR")) + QLatin1Char('/') + key;
}

// True once an instance accepts connections at the path; start-up of a first program may take a while on a busy
// machine.
bool listening(const QString& path, int timeoutMs = 60000)
{
    return QTest::qWaitFor(
        [&path] {
            QLocalSocket probe;
            probe.connectToServer(path);
            return probe.waitForConnected(100);
        },
        timeoutMs);
}

} // namespace

TEST(ProgramStart, SecondStartHandsItsAbsoluteArgumentsToTheRunningInstance)
{
    // The running instance is this test process, in the environment the program gets too.
    const qv::test::InProcessEnvironment environment;
    ASSERT_TRUE(environment.isValid());
    const QDir root(environment.root());
    ASSERT_TRUE(root.mkpath(QStringLiteral("work/sub")));
    QFile(root.filePath(QStringLiteral("work/sub/x.qvfray"))).open(QIODevice::WriteOnly);
    SingleInstance first(instanceKey(userName(), true));
    ASSERT_FALSE(first.sendToRunningInstance({QStringLiteral("first")}));
    QSignalSpy received(&first, &SingleInstance::messageReceived);

    // The bound covers loading and starting the program too, which a busy machine can stretch once; the better of
    // two starts must meet it (a hand-off that hangs fails both).
    qint64 fastest = std::numeric_limits<qint64>::max();
    for (int attempt = 0; attempt < 2 && fastest >= 2000 + kStartAllowanceMs; ++attempt) {
        Program second(QProcessEnvironment::systemEnvironment(),
                       {QStringLiteral("sub/x.qvfray"), QStringLiteral("-sub/x.qvfray"), QStringLiteral("gone.qvfray")},
                       root.filePath(QStringLiteral("work")));
        QElapsedTimer clock;
        clock.start();
        ASSERT_TRUE(second.finishes(20000));
        fastest = std::min(fastest, clock.elapsed());
        EXPECT_EQ(second.process().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.process().exitCode(), 0) << second.process().readAllStandardError().toStdString();
        ASSERT_EQ(received.size(), attempt + 1);
    }
    EXPECT_LT(fastest, 2000 + kStartAllowanceMs);
    const QStringList arguments = received.constLast()[0].toStringList();
    ASSERT_EQ(arguments.size(), 4);
    EXPECT_EQ(QFileInfo(arguments[0]).fileName(), "QuorvaneFrayline");
    EXPECT_EQ(arguments.mid(1), (QStringList{root.filePath(QStringLiteral("work/sub/x.qvfray")),
                                             QStringLiteral("-sub/x.qvfray"), QStringLiteral("gone.qvfray")}));
}

TEST(ProgramStart, InstanceThatDoesNotAnswerFailsTheSecondStart)
{
    const qv::test::TempEnvironment environment;
    ASSERT_TRUE(environment.isValid());
    const QProcessEnvironment variables = environment.processEnvironment();
    Program first(variables);
    ASSERT_TRUE(listening(socketIn(variables, kHermeticKey)));
    ::kill(pid_t(first.process().processId()), SIGSTOP);

    // As above, the better of two starts must meet the bound.
    qint64 fastest = std::numeric_limits<qint64>::max();
    for (int attempt = 0; attempt < 2 && fastest >= 3000 + kStartAllowanceMs; ++attempt) {
        Program second(variables, {QStringLiteral("/nonexistent/a.qvfray")});
        QElapsedTimer clock;
        clock.start();
        const bool finished = second.finishes(20000);
        fastest = std::min(fastest, clock.elapsed());
        if (!finished)
            ::kill(pid_t(first.process().processId()), SIGCONT);
        ASSERT_TRUE(finished);
        EXPECT_EQ(second.process().exitCode(), 1);
        EXPECT_TRUE(
            second.process().readAllStandardError().contains("Frayline is already running but did not answer.\n"));
    }
    ::kill(pid_t(first.process().processId()), SIGCONT);
    EXPECT_LT(fastest, 3000 + kStartAllowanceMs);
    // The stopped instance keeps its socket.
    EXPECT_TRUE(first.running());
    EXPECT_TRUE(listening(socketIn(variables, kHermeticKey)));
}

TEST(ProgramStart, SettingsFolderModeAndNormalModeRunSideBySide)
{
    const qv::test::TempEnvironment environment;
    ASSERT_TRUE(environment.isValid());
    const QProcessEnvironment hermetic = environment.processEnvironment();
    QProcessEnvironment normal = hermetic;
    normal.remove(QStringLiteral("FRAYLINE_SETTINGS_DIR"));

    Program a(hermetic);
    ASSERT_TRUE(listening(socketIn(hermetic, kHermeticKey)));
    Program b(normal);
    ASSERT_TRUE(listening(socketIn(normal, kNormalKey)));
    EXPECT_TRUE(a.running());
    EXPECT_TRUE(b.running());
    // Each answers a later start of its own mode.
    for (const QProcessEnvironment& mode : {hermetic, normal}) {
        Program later(mode);
        ASSERT_TRUE(later.finishes(20000));
        EXPECT_EQ(later.process().exitCode(), 0);
    }
    EXPECT_TRUE(a.running());
    EXPECT_TRUE(b.running());
    const QFileInfo folder(hermetic.value(QStringLiteral("XDG_RUNTIME_DIR")));
    EXPECT_EQ(folder.permissions() & 0x7777, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser |
                                                 QFile::WriteUser | QFile::ExeUser);
}

TEST(ProgramStart, SharedRuntimeFolderIsPassedOverForAPrivateOne)
{
    const qv::test::TempEnvironment environment;
    ASSERT_TRUE(environment.isValid());
    QProcessEnvironment variables = environment.processEnvironment();
    const QString shared = QDir(environment.root()).filePath(QStringLiteral("shared-runtime"));
    ASSERT_TRUE(QDir().mkpath(shared));
    QFile::setPermissions(shared, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                      QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    variables.insert(QStringLiteral("XDG_RUNTIME_DIR"), shared);
    // A socket path has room for about a hundred bytes; the private environment's own home lies too deep.
    const QTemporaryDir home(QStringLiteral("/tmp/fy-XXXXXX"));
    ASSERT_TRUE(home.isValid());
    variables.insert(QStringLiteral("HOME"), home.path());

    Program first(variables);
    QString socket;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QDirIterator it(home.path(), {kHermeticKey}, QDir::System | QDir::Hidden | QDir::AllEntries,
                            QDirIterator::Subdirectories);
            socket = it.hasNext() ? it.next() : QString();
            return !socket.isEmpty() || first.process().state() == QProcess::NotRunning;
        },
        60000));
    ASSERT_FALSE(socket.isEmpty());
    EXPECT_EQ(QFileInfo(QFileInfo(socket).absolutePath()).permissions() & 0x7777,
              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser |
                  QFile::ExeUser);
    EXPECT_TRUE(listening(socket));
}

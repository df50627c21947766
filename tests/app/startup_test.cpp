#include "app/startup.h"

#include "support/qt_printers.h"
#include "support/temp_environment.h"
#include "support/wait_conditions.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

#include <pwd.h>
#include <unistd.h>

using namespace qv::ui;

namespace {

// A folder with two projects (one in capitals), a picture, a folder named like a project, and a project whose name
// starts with a minus sign; the current folder while the object lives.
class ArgumentFolder
{
public:
    ArgumentFolder()
    {
        for (const char* name : {"b.qvfray", "A.QVFRAY", "still.png", "-x.qvfray"})
            QFile(m_dir.filePath(QString::fromLatin1(name))).open(QIODevice::WriteOnly);
        QDir(m_dir.path()).mkdir(QStringLiteral("folder.qvfray"));
        QDir::setCurrent(m_dir.path());
    }
    ~ArgumentFolder() { QDir::setCurrent(m_previous); }

    QString path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }

private:
    QString m_previous = QDir::currentPath();
    QTemporaryDir m_dir;
};

QStringList args(std::initializer_list<const char*> words)
{
    QStringList list{QStringLiteral("/usr/bin/QuorvaneFrayline")};
    for (const char* word : words)
        list << QString::fromLatin1(word);
    return list;
}

} // namespace

TEST(StartupArguments, FirstProjectArgument)
{
    const ArgumentFolder folder;
    const struct
    {
        QStringList arguments;
        QString project;
    } cases[] = {
        {args({"-x.qvfray"}), QString()},
        {args({"-x.qvfray", "A.QVFRAY"}), folder.path("A.QVFRAY")},
        {args({"b.qvfray", "A.QVFRAY"}), folder.path("b.qvfray")},
        {args({"missing.qvfray", "still.png", "folder.qvfray", "A.QVFRAY"}), folder.path("A.QVFRAY")},
        {args({"still.png"}), QString()},
        {args({}), QString()},
        // The program path itself is never an argument.
        {QStringList{folder.path("b.qvfray")}, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        EXPECT_EQ(firstProjectArgument(c.arguments), c.project);
    }
}

TEST(StartupArguments, ExistingNamesBecomeAbsoluteOthersStay)
{
    const ArgumentFolder folder;
    const QStringList sent =
        absoluteArguments(args({"b.qvfray", "-x.qvfray", "missing.qvfray", "folder.qvfray", "--flag", "./still.png"}));
    EXPECT_EQ(sent, (QStringList{QStringLiteral("/usr/bin/QuorvaneFrayline"), folder.path("b.qvfray"),
                                 QStringLiteral("-x.qvfray"), QStringLiteral("missing.qvfray"),
                                 folder.path("folder.qvfray"), QStringLiteral("--flag"), folder.path("still.png")}));
}

TEST(StartupArguments, InstanceKeyNamesTheUserAndTheMode)
{
    const qv::test::InProcessEnvironment environment;
    ASSERT_TRUE(environment.isValid());
    EXPECT_EQ(instanceKey(userName(), false), "QuorvaneFrayline-frayline-test");
    EXPECT_EQ(instanceKey(userName(), true), "QuorvaneFrayline-frayline-test-hermetic");

    qputenv("USERNAME", "");
    const passwd* entry = ::getpwuid(::geteuid());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(userName(), QString::fromLocal8Bit(entry->pw_name));
}

TEST(StartupArguments, FirstActionRunsOnTheFirstTurnOfTheEventLoop)
{
    QStringList calls;
    const auto open = [&calls](const QString& path) { calls << QStringLiteral("open ") + path; };
    const auto recover = [&calls] { calls << QStringLiteral("recover"); };

    QObject window;
    queueFirstAction(&window, QStringLiteral("/p/a.qvfray"), open, recover);
    queueFirstAction(&window, QString(), open, recover);
    EXPECT_TRUE(calls.isEmpty());
    QV_WAIT_EQ(calls.size(), 2);
    EXPECT_EQ(calls, (QStringList{QStringLiteral("open /p/a.qvfray"), QStringLiteral("recover")}));

    // A window gone before the loop runs takes its first action with it.
    auto gone = std::make_unique<QObject>();
    queueFirstAction(gone.get(), QString(), open, recover);
    gone.reset();
    queueFirstAction(&window, QStringLiteral("/p/later.qvfray"), open, recover);
    QV_WAIT_EQ(calls.size(), 3);
    EXPECT_EQ(calls.last(), "open /p/later.qvfray");
}

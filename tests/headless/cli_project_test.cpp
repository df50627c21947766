/*
 * Calls openProjectArgument and openOrStartProject directly on a HeadlessSessionTest session and
 * captures standard error to check what each prints. Both open a saved project silently and report
 * a broken one; on a missing path openProjectArgument fails, while openOrStartProject records the
 * path as pendingPath for save_project to write.
 */
#include "headless/console_project.h"
#include "support/headless_session.h"
#include "support/media_fixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using qv::headless::openOrStartProject;
using qv::headless::openProjectArgument;

namespace {

class ConsoleProjectTest : public qv::test::HeadlessSessionTest
{
protected:
    QString path(const char* name) const { return QDir(folder.path()).filePath(QString::fromLatin1(name)); }
    // Reads the current project path through the project_info tool, the same way a client would.
    QString projectPath()
    {
        return session.call(QStringLiteral("project_info"), {}).value.value(QStringLiteral("path")).toString();
    }

    QTemporaryDir folder;
};

} // namespace

TEST_F(ConsoleProjectTest, OpensExistingFilesAndReportsTheRest)
{
    const QString saved = path("saved.qvfray");
    ASSERT_TRUE(session.call(QStringLiteral("save_project"), {{QStringLiteral("path"), saved}}).ok());
    // A new project is started first, so when the path matches after an open, that open replaced
    // it.
    ASSERT_TRUE(call("new_project").ok());

    for (const auto open : {openProjectArgument, openOrStartProject}) {
        testing::internal::CaptureStderr();
        EXPECT_TRUE(open(session, saved));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(projectPath(), saved);
    }

    const QString broken = path("broken.qvfray");
    ASSERT_TRUE(qv::test::writeText(broken, "[]"));
    for (const auto open : {openProjectArgument, openOrStartProject}) {
        testing::internal::CaptureStderr();
        EXPECT_FALSE(open(session, broken));
        EXPECT_FALSE(QString::fromStdString(testing::internal::GetCapturedStderr()).trimmed().isEmpty());
    }

    testing::internal::CaptureStderr();
    // A missing path must fail with this exact message and must not become the save target.
    EXPECT_FALSE(openProjectArgument(session, path("missing.qvfray")));
    EXPECT_EQ(QString::fromStdString(testing::internal::GetCapturedStderr()),
              QStringLiteral("There is no project at %1\n").arg(path("missing.qvfray")));
    EXPECT_TRUE(session.pendingPath().isEmpty());
}

TEST_F(ConsoleProjectTest, AMissingFileBecomesTheSaveTarget)
{
    testing::internal::CaptureStderr();
    // An empty path starts a new project silently and leaves no save target.
    EXPECT_TRUE(openOrStartProject(session, QString()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(session.pendingPath().isEmpty());

    const QString target = path("new.qvfray");
    testing::internal::CaptureStderr();
    EXPECT_TRUE(openOrStartProject(session, target));
    EXPECT_EQ(QString::fromStdString(testing::internal::GetCapturedStderr()),
              QStringLiteral("%1 does not exist yet: starting a new project; save_project will write it there.\n")
                  .arg(target));
    EXPECT_EQ(session.pendingPath(), target);

    // save_project without a path writes to the pending target.
    ASSERT_TRUE(call("save_project").ok());
    EXPECT_TRUE(QFileInfo::exists(target));
}

#include "model/document/project.h"
#include "services/footage_manager.h"
#include "services/render_queue.h"
#include "services/session.h"
#include "support/media_fixtures.h"
#include "support/render_warnings.h"
#include "support/session_fixture.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace qv::services;

namespace {

class MovedFootageRender : public qv::test::SessionFixture
{
protected:
    // A one-second clip with sound, imported into a composition of its own, saved and opened again, so nothing of
    // it is open in the session.
    void SetUp() override
    {
        SessionFixture::SetUp();
        clip = path(QStringLiteral("footage/clip.mp4"));
        qv::test::VideoFixture video;
        video.frames = 30;
        video.withAudio = true;
        ASSERT_TRUE(qv::test::writeVideo(clip, video));
        const ImportReport report = session.footageManager()->importFilesBlocking({clip}, ImportOptions());
        ASSERT_EQ(report.itemIds().size(), 1);
        comp = session.footageManager()->newCompositionFromFootage(report.itemIds().first(), 0);
        ASSERT_NE(comp, 0);
        const QString project = path(QStringLiteral("moved.qvfray"));
        ASSERT_TRUE(session.saveAs(project).ok());
        ASSERT_TRUE(session.open(project).ok());
    }

    // Renders the composition to an MP4 through the queue, as the window's Render button does.
    const RenderItem* render(const QString& name)
    {
        RenderQueue& queue = *session.renderQueue();
        const qv::model::Id id =
            queue.addComposition(comp, QStringLiteral("H.264 High Quality"), path(QStringLiteral("out/") + name));
        EXPECT_TRUE(queue.start().ok());
        EXPECT_TRUE(queue.waitForFinished(60000));
        return queue.item(id);
    }

    QString clip;
    qv::model::Id comp = 0;
    Session session;
};

} // namespace

TEST_F(MovedFootageRender, AClipMovedAwayRendersAsMissingWithWarningsAndSoundsAgainOnceBack)
{
    const QString away = path(QStringLiteral("footage/elsewhere.mp4"));
    ASSERT_TRUE(QFile::rename(clip, away));
    const RenderItem* gone = render(QStringLiteral("gone.mp4"));
    ASSERT_TRUE(gone);
    const QString goneLog = gone->log.join(u'\n');
    EXPECT_EQ(gone->status, StatusDone) << goneLog.toStdString();
    EXPECT_TRUE(gone->log.contains(QStringLiteral("Warning: ") + qv::test::missingFootage(QStringLiteral("clip.mp4"))))
        << goneLog.toStdString();
    EXPECT_TRUE(gone->log.contains(QStringLiteral("Warning: Footage \"clip.mp4\" is missing: its sound is silent.")))
        << goneLog.toStdString();
    EXPECT_EQ(session.footageManager()->missingFootage().size(), 1);

    ASSERT_TRUE(QFile::rename(away, clip));
    const RenderItem* back = render(QStringLiteral("back.mp4"));
    ASSERT_TRUE(back);
    const QString backLog = back->log.join(u'\n');
    EXPECT_EQ(back->status, StatusDone) << backLog.toStdString();
    EXPECT_FALSE(backLog.contains(QStringLiteral("Warning: "))) << backLog.toStdString();
    EXPECT_TRUE(session.footageManager()->missingFootage().isEmpty());
    // The clip's tone peaks at 0.5; AAC round trips keep it well above a quarter.
    EXPECT_GT(qv::test::loudestSample(path(QStringLiteral("out/back.mp4"))), 0.25);
    // Marking and clearing took no undo step.
    EXPECT_FALSE(session.project()->canUndo());
}

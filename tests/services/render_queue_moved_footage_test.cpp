#include "model/document/project.h"
#include "services/footage_manager.h"
#include "services/footage_provider_impl.h"
#include "services/footage_provider_impl_p.h"
#include "services/render_queue.h"
#include "services/session.h"
#include "support/media_fixtures.h"
#include "support/render_warnings.h"
#include "support/session_fixture.h"

#include <QColor>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <utility>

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

namespace {

// How many decoded frames show the red lower half of the re-export, and how many the grey one of the first clip.
std::pair<int, int> newAndOldFrames(const QString& rendered)
{
    int fresh = 0;
    int stale = 0;
    for (const QImage& frame : qv::test::decodedFrames(rendered)) {
        const QColor c = frame.pixelColor(frame.width() / 2, frame.height() * 3 / 4);
        if (c.red() > 170 && c.green() < 90 && c.blue() < 90)
            ++fresh;
        else if (std::abs(c.red() - c.green()) < 30 && std::abs(c.green() - c.blue()) < 30)
            ++stale;
    }
    return {fresh, stale};
}

// The same size and length as the fixture's clip, a red floor and a quieter tone (0.15 instead of 0.5).
bool writeReExport(const QString& target)
{
    qv::test::VideoFixture video;
    video.frames = 30;
    video.withAudio = true;
    video.audioAmplitude = 0.15;
    video.picture = [](int index, int width, int height) {
        return qv::test::frameIdPictureOnFloor(index, width, height, QColor(230, 20, 20));
    };
    return qv::test::writeVideo(target, video);
}

const QString rereadWarning =
    QStringLiteral("Warning: Footage \"clip.mp4\" changed on disk: it was read again from the new file.");

} // namespace

TEST_F(MovedFootageRender, AClipReplacedUnderItsNameIsReadWholeFromTheNewFile)
{
    // Renamed over the clip, as a re-export through a temporary name does, and written into the old file in place,
    // as cp does: both between two renders of one session, whose readers and caches hold the old picture and sound.
    for (const bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "copied in place" : "renamed over");
        const QString suffix = inPlace ? QStringLiteral("-copied") : QStringLiteral("-renamed");
        ASSERT_TRUE(qv::test::writeVideo(clip, [] {
            qv::test::VideoFixture video;
            video.frames = 30;
            video.withAudio = true;
            return video;
        }()));
        const RenderItem* before = render(QStringLiteral("before") + suffix + QStringLiteral(".mp4"));
        ASSERT_TRUE(before);
        ASSERT_EQ(before->status, StatusDone) << before->log.join(u'\n').toStdString();
        EXPECT_EQ(newAndOldFrames(path(QStringLiteral("out/before") + suffix + QStringLiteral(".mp4"))),
                  std::make_pair(0, 30));

        const QString fresh = path(QStringLiteral("footage/clip.tmp.mp4"));
        ASSERT_TRUE(writeReExport(fresh));
        if (inPlace) {
            QFile target(clip);
            ASSERT_TRUE(target.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(target.write(qv::test::readBytes(fresh)), QFileInfo(fresh).size());
            target.close();
            QFile::remove(fresh);
        } else {
            ASSERT_TRUE(std::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(clip).constData()) == 0);
        }

        const QString afterName = QStringLiteral("after") + suffix + QStringLiteral(".mp4");
        const RenderItem* after = render(afterName);
        ASSERT_TRUE(after);
        const QString log = after->log.join(u'\n');
        EXPECT_EQ(after->status, StatusDone) << log.toStdString();
        EXPECT_TRUE(after->log.contains(rereadWarning)) << log.toStdString();
        EXPECT_FALSE(log.contains(QStringLiteral("missing"))) << log.toStdString();
        EXPECT_EQ(newAndOldFrames(path(QStringLiteral("out/") + afterName)), std::make_pair(30, 0));
        // The re-export's tone is at 0.3 of the first one's: none of the old sound is left.
        const double ratio =
            qv::test::loudestSample(path(QStringLiteral("out/") + afterName)) /
            qv::test::loudestSample(path(QStringLiteral("out/before") + suffix + QStringLiteral(".mp4")));
        EXPECT_GT(ratio, 0.15);
        EXPECT_LT(ratio, 0.5);
        EXPECT_FALSE(session.project()->canUndo());
    }
}

TEST_F(MovedFootageRender, AFileThatNoLongerReadsIsCalledUnreadableAndReadAgainOnceRepaired)
{
    ASSERT_TRUE(render(QStringLiteral("first.mp4")));
    ASSERT_TRUE(qv::test::writeText(clip, QByteArray(4096, 'x')));
    const RenderItem* broken = render(QStringLiteral("broken.mp4"));
    ASSERT_TRUE(broken);
    const QString log = broken->log.join(u'\n');
    EXPECT_EQ(broken->status, StatusDone) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("missing"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Warning: Footage \"clip.mp4\" cannot be read (")) &&
                log.contains(QStringLiteral("): showing the placeholder.")))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("): its sound is silent."))) << log.toStdString();
    EXPECT_EQ(session.footageManager()->unreadableFootage().size(), 1);

    ASSERT_TRUE(writeReExport(clip));
    const RenderItem* repaired = render(QStringLiteral("repaired.mp4"));
    ASSERT_TRUE(repaired);
    EXPECT_TRUE(repaired->log.contains(rereadWarning)) << repaired->log.join(u'\n').toStdString();
    EXPECT_TRUE(session.footageManager()->unreadableFootage().isEmpty());
    EXPECT_EQ(newAndOldFrames(path(QStringLiteral("out/repaired.mp4"))), std::make_pair(30, 0));
}

TEST_F(MovedFootageRender, AFileReplacedDuringTheRenderIsNamedInItsLog)
{
    const QString fresh = path(QStringLiteral("footage/clip.tmp.mp4"));
    ASSERT_TRUE(writeReExport(fresh));
    std::atomic<bool> replaced{false};
    // Renamed over the clip while the first reader decodes it.
    const QByteArray from = QFile::encodeName(fresh);
    const QByteArray to = QFile::encodeName(clip);
    qv::services::detail::setProviderHook(
        *session.footageManager()->provider(), [&](qv::services::detail::ProviderStep step) {
            if (step == qv::services::detail::ProviderStep::ReaderLent && !replaced.exchange(true))
                std::rename(from.constData(), to.constData());
        });
    const RenderItem* during = render(QStringLiteral("during.mp4"));
    ASSERT_TRUE(during);
    ASSERT_TRUE(replaced.load());
    EXPECT_TRUE(during->log.contains(QStringLiteral(
        "Warning: Footage \"clip.mp4\" changed on disk during the render: the output may hold parts of both files; "
        "render again to read the new file whole.")))
        << during->log.join(u'\n').toStdString();

    const RenderItem* next = render(QStringLiteral("next.mp4"));
    ASSERT_TRUE(next);
    EXPECT_TRUE(next->log.contains(rereadWarning)) << next->log.join(u'\n').toStdString();
    EXPECT_EQ(newAndOldFrames(path(QStringLiteral("out/next.mp4"))), std::make_pair(30, 0));
}

TEST_F(MovedFootageRender, OnlyTheFootageOfTheRenderedCompositionIsChecked)
{
    // Another clip of the project, in no composition: moved away, it stays as it was marked.
    const QString other = path(QStringLiteral("footage/other.mp4"));
    qv::test::VideoFixture video;
    ASSERT_TRUE(qv::test::writeVideo(other, video));
    const ImportReport report = session.footageManager()->importFilesBlocking({other}, ImportOptions());
    ASSERT_EQ(report.itemIds().size(), 1);
    ASSERT_TRUE(QFile::rename(other, other + QStringLiteral(".away")));
    const RenderItem* item = render(QStringLiteral("scoped.mp4"));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->status, StatusDone) << item->log.join(u'\n').toStdString();
    EXPECT_TRUE(session.footageManager()->missingFootage().isEmpty());
}

TEST_F(MovedFootageRender, AFileFirstKnownAtARenderLeavesWhatOtherStepsProbedAsTheyWere)
{
    // Opened from the project file, the clip's identity is not known yet. A step that probed it (as Reload does),
    // taken back, must come back with what it probed once the render has taken the file's identity.
    const QList<qv::model::Id> footage = session.project()->snapshot().footageUsedBy(comp);
    ASSERT_EQ(footage.size(), 1);
    const qv::model::Id clipItem = footage.first();
    qv::model::ItemFootage probed = session.project()->snapshot().itemById(clipItem)->footage;
    ASSERT_LT(probed.fileSize, 0);
    const double opened = probed.duration;
    probed.duration = opened / 2;
    ASSERT_TRUE(session.project()->interpretFootage(clipItem, probed));
    ASSERT_TRUE(session.project()->undo());

    ASSERT_TRUE(render(QStringLiteral("known.mp4")));
    const qv::model::ItemFootage known = session.project()->snapshot().itemById(clipItem)->footage;
    EXPECT_EQ(known.fileSize, QFileInfo(clip).size());
    EXPECT_EQ(known.duration, opened);
    ASSERT_TRUE(session.project()->redo());
    EXPECT_EQ(session.project()->snapshot().itemById(clipItem)->footage.duration, opened / 2);
}

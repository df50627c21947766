/*
 * Checks the services a Session carries with its project: the render queue saved in the project
 * file and in auto-save copies, queue warnings joined to the load warnings, footage marked missing
 * on open, and composition thumbnails from the footage manager. The tests build projects through
 * the session's project model and read the results back either through another Session or as JSON.
 */
#include "services/session.h"

#include "model/document/project.h"
#include "model/item.h"
#include "services/footage_manager.h"
#include "services/render_queue.h"
#include "support/session_fixture.h"

#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QSignalSpy>

using namespace qv::services;

namespace {

class SessionServices : public qv::test::SessionFixture
{
protected:
    // Adds a small 64x36 composition with the given background and returns its id, which callers
    // require to be non-zero.
    static qv::model::Id addComposition(Session& session, const QColor& background = Qt::black)
    {
        qv::model::CompSettings settings;
        settings.size = QSize(64, 36);
        settings.background = background;
        return session.project()->newComposition(settings, 0);
    }
};

} // namespace

TEST_F(SessionServices, RenderQueueTravelsWithTheProjectFile)
{
    const QString file = path(QStringLiteral("q/Queue.qvfray"));
    {
        Session session;
        const qv::model::Id comp = addComposition(session);
        ASSERT_NE(comp, 0);
        ASSERT_TRUE(session.saveAs(file).ok());

        // Records the signals in order, to show that the queue change marks the session modified
        // and that save makes it clean before emitting saved.
        QStringList events;
        QObject::connect(&session, &Session::modifiedChanged,
                         [&](bool m) { events << (m ? QStringLiteral("modified") : QStringLiteral("clean")); });
        QObject::connect(&session, &Session::saved, [&](const QString&) { events << QStringLiteral("saved"); });
        ASSERT_NE(session.renderQueue()->addComposition(comp), 0);
        EXPECT_TRUE(session.isModified());
        ASSERT_TRUE(session.save().ok());
        EXPECT_EQ(events, (QStringList{QStringLiteral("modified"), QStringLiteral("clean"), QStringLiteral("saved")}));
        EXPECT_EQ(readObject(file).value(QStringLiteral("renderQueue")).toArray().size(), 1);

        // A change to the queue alone is worth an auto-save copy, and the copy carries the queue.
        ASSERT_NE(session.renderQueue()->addComposition(comp), 0);
        QSignalSpy autosaved(&session, &Session::autosaved);
        // The test requires a non-zero value, then waits up to 10 s for autosaved, whose first
        // argument is the copy's path read below.
        ASSERT_NE(session.autosaveNow().value, 0);
        ASSERT_TRUE(autosaved.wait(10000));
        // The copy holds 2 entries, while the saved file still holds 1.
        EXPECT_EQ(
            readObject(autosaved.first().first().toString()).value(QStringLiteral("renderQueue")).toArray().size(), 2);
    }

    Session session;
    ASSERT_TRUE(session.open(file).ok());
    // On reopening, the file's single entry comes back and the session is clean; newProject then
    // empties the queue.
    EXPECT_EQ(session.renderQueue()->items().size(), 1);
    EXPECT_FALSE(session.isModified());
    ASSERT_TRUE(session.newProject().ok());
    EXPECT_TRUE(session.renderQueue()->items().isEmpty());
}

TEST_F(SessionServices, QueueWarningsJoinTheLoadWarnings)
{
    const QString file = path(QStringLiteral("w/Warn.qvfray"));
    qv::model::Id comp = 0;
    {
        Session session;
        comp = addComposition(session);
        ASSERT_TRUE(session.saveAs(file).ok());
    }
    QJsonObject object = readObject(file);
    // Writes in a queue entry with a conflict value that the loader is expected to warn about. The
    // open still succeeds, and the warning must quote the value.
    object.insert(QStringLiteral("renderQueue"),
                  QJsonArray{QJsonObject{{QStringLiteral("comp"), double(comp)},
                                         {QStringLiteral("conflict"), QStringLiteral("sometimes")}}});
    ASSERT_TRUE(writeFile(file, QJsonDocument(object).toJson()));

    Session session;
    ASSERT_TRUE(session.open(file).ok());
    EXPECT_EQ(session.renderQueue()->items().size(), 1);
    EXPECT_TRUE(session.loadWarnings().join(QLatin1Char('\n')).contains(QStringLiteral("sometimes")))
        << session.loadWarnings().join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(session.newProject().ok());
    EXPECT_TRUE(session.loadWarnings().isEmpty());
}

TEST_F(SessionServices, OpenMarksFootageWhoseFileIsGone)
{
    const QString file = path(QStringLiteral("f/Footage.qvfray"));
    qv::model::Id item = 0;
    {
        Session session;
        qv::model::ItemFootage footage;
        footage.kind = qv::model::FootageKindStill;
        // This footage path points at a file that is never created.
        footage.path = path(QStringLiteral("f/gone.png"));
        footage.width = 4;
        footage.height = 4;
        item = session.project()->importFootage(footage, QStringLiteral("gone"), 0);
        ASSERT_NE(item, 0);
        ASSERT_TRUE(session.saveAs(file).ok());
    }
    Session session;
    ASSERT_TRUE(session.open(file).ok());
    const qv::model::Item* footage = session.project()->snapshot().itemById(item);
    ASSERT_NE(footage, nullptr);
    // Marking footage missing on open is not an edit: the session stays clean and there is nothing
    // to undo.
    EXPECT_TRUE(footage->footage.missing);
    EXPECT_FALSE(session.isModified());
    EXPECT_FALSE(session.project()->canUndo());
}

TEST_F(SessionServices, CompositionThumbnailsRenderThroughThePreviewEngine)
{
    Session session;
    const qv::model::Id comp = addComposition(session, QColor(200, 40, 10));
    QSignalSpy ready(session.footageManager(), &FootageManager::thumbnailReady);
    // Thumbnails arrive asynchronously, so this polls for up to 10 s.
    session.footageManager()->requestThumbnail(comp, QSize(32, 18));
    QElapsedTimer clock;
    clock.start();
    while (ready.isEmpty() && clock.elapsed() < 10000)
        ready.wait(50);
    ASSERT_FALSE(ready.isEmpty());
    // The image is the signal's third argument. Its centre pixel must match the background within
    // 3 per channel.
    const QImage image = ready.first().at(2).value<QImage>();
    ASSERT_FALSE(image.isNull());
    EXPECT_LE(image.width(), 32);
    const QColor pixel = image.pixelColor(image.width() / 2, image.height() / 2);
    EXPECT_NEAR(pixel.red(), 200, 3);
    EXPECT_NEAR(pixel.green(), 40, 3);
    EXPECT_NEAR(pixel.blue(), 10, 3);
}

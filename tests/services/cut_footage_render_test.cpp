/*
 * Checks how footage behaves when its file has been cut, so the header still promises 150 frames
 * but only `decodable` of them can be decoded. The fixture writes the cut clip, counts the
 * readable frames with ffprobe, and imports the clip through a FootageManager, keeping its item
 * id. breakWarning builds the expected warning from the time of the break. The tests read the
 * provider from four threads, render the clip twice through the render queue, and scrub the
 * preview across the break. Each expects frames before the break to carry their own frame id, and
 * frames past it to give a null picture or one shared placeholder, with the warning.
 */
#include "services/footage_manager.h"
#include "services/footage_provider_impl.h"
#include "services/preview_engine.h"
#include "services/render_queue.h"

#include "core/frame_buffer.h"
#include "model/document/project.h"
#include "model/item.h"
#include "render/footage_provider.h"
#include "support/cut_footage.h"
#include "support/render_warnings.h"
#include "support/temp_environment.h"

#include <QDir>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <thread>
#include <vector>

using namespace qv::services;

namespace {

// A 5 s clip at 30 fps of 64 x 48, imported, then half its bytes kept: the header still states 150 frames.
class CutFootageRender : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(environment.isValid());
        clipPath = environment.root() + QStringLiteral("/half.mp4");
        qv::test::VideoFixture fixture;
        fixture.frames = 150;
        QString error;
        // The 0.5 keeps half of the file's bytes.
        ASSERT_TRUE(qv::test::writeCutVideo(clipPath, fixture, 0.5, &error)) << error.toStdString();
        decodable = qv::test::ffprobeStream(qv::test::ffprobe(clipPath, {QStringLiteral("-count_frames")}),
                                            QStringLiteral("video"))
                        .value(QStringLiteral("nb_read_frames"))
                        .toString()
                        .toInt();
        // These bounds keep the break well inside the clip, leaving room for the frames the tests
        // read just before and just after it.
        ASSERT_GT(decodable, 10);
        ASSERT_LT(decodable, 140);
        // No task manager is passed as the second argument.
        footage = std::make_unique<FootageManager>(&project, nullptr);
        const ImportReport report = footage->importFilesBlocking({clipPath}, ImportOptions());
        ASSERT_EQ(report.itemIds().size(), 1) << report.summary().toStdString();
        clipId = report.itemIds().first();
    }

    // Releases the manager here, before the fixture's members are destroyed.
    void TearDown() override { footage.reset(); }

    QString breakWarning() const
    {
        // The break time is given in seconds at 30 fps with two decimals; for example, 75 readable
        // frames give "2.50".
        return qv::test::undecodableFootage(QStringLiteral("half.mp4"), QString::number(decodable / 30.0, 'f', 2));
    }

    qv::test::InProcessEnvironment environment;
    qv::model::Project project;
    std::unique_ptr<FootageManager> footage;
    QString clipPath;
    int decodable = 0;
    qv::model::Id clipId = 0;
};

// What the provider answered for one frame: the picture's first pixels, or where the break lies.
QString cutProviderAnswer(const qv::core::FrameBuffer& picture, const qv::render::FootageFault& fault)
{
    // A null picture is described by the frame time that the fault reports as the start of the
    // undecodable part.
    if (picture.isNull())
        return QStringLiteral("null from %1").arg(fault.undecodableFrom);
    const float* p = picture.constData();
    // The first three floats serve as a fingerprint, so answers from different threads can be
    // compared as strings.
    return QStringLiteral("picture %1 %2 %3").arg(p[0]).arg(p[1]).arg(p[2]);
}

} // namespace

TEST_F(CutFootageRender, EveryReadPastTheBreakIsNullAndSaysFromWhenInAnyOrderOnAnyThread)
{
    // Copied out of the snapshot, so all threads read the same item value.
    const qv::model::Item item = *project.snapshot().itemById(clipId);
    FootageProviderImpl* provider = footage->provider();
    std::vector<int> order(150);
    for (int i = 0; i < 150; ++i)
        order[size_t(i)] = i;
    // Four threads, each in its own order, against the provider's pool of readers.
    std::vector<std::vector<QString>> seen(4, std::vector<QString>(150));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            std::vector<int> mine = order;
            // Thread 0 reads in ascending order, thread 1 in descending order, and threads 2 and 3
            // in orders shuffled with fixed seeds, so runs repeat.
            if (t == 1)
                std::reverse(mine.begin(), mine.end());
            else if (t > 1)
                std::shuffle(mine.begin(), mine.end(), std::mt19937(unsigned(t)));
            for (int i : mine) {
                qv::render::FootageFault fault;
                const qv::core::FrameBuffer picture =
                    provider->frameWithFault(item, i / 30.0, QSize(64, 48), nullptr, &fault);
                // Each thread writes only its own row of seen, so the threads never write to the
                // same element.
                seen[size_t(t)][size_t(i)] = cutProviderAnswer(picture, fault);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int i = 0; i < 150; ++i) {
        SCOPED_TRACE(i);
        for (int t = 1; t < 4; ++t)
            EXPECT_EQ(seen[size_t(t)][size_t(i)], seen[0][size_t(i)]);
        // Every thread must agree with thread 0, and the answer is null exactly from frame
        // `decodable` on.
        EXPECT_EQ(seen[0][size_t(i)].startsWith(QLatin1String("null")), i >= decodable);
    }
    // QString::arg(double) formats the time the same way here as in cutProviderAnswer, so the
    // break time of the last frame must equal decodable / 30.
    EXPECT_EQ(seen[0][149], QStringLiteral("null from %1").arg(decodable / 30.0));
}

TEST_F(CutFootageRender, TwoQueueRendersMatchFrameByFrameAndTheLogNamesTheBreakOnce)
{
    const qv::model::Id comp = footage->newCompositionFromFootage(clipId, 0);
    ASSERT_NE(comp, 0);
    PreviewEngine preview(&project, footage.get());
    RenderQueue queue(&project, footage.get(), &preview, nullptr);
    const QString module = QStringLiteral("PNG Sequence + Alpha");
    // Two queue items render the same composition into the folders one and two, so their outputs
    // can be compared frame by frame.
    const qv::model::Id first = queue.addComposition(comp, module, environment.root() + QStringLiteral("/one/{comp}"));
    const qv::model::Id second = queue.addComposition(comp, module, environment.root() + QStringLiteral("/two/{comp}"));
    ASSERT_TRUE(queue.start().ok());
    ASSERT_TRUE(queue.waitForFinished(60000));

    std::vector<QStringList> outputs;
    for (const qv::model::Id id : {first, second}) {
        const RenderItem* item = queue.item(id);
        ASSERT_NE(item, nullptr);
        const std::string log = item->log.join(u'\n').toStdString();
        EXPECT_EQ(item->status, StatusDone) << log;
        // filter counts the log lines that contain the warning: exactly one for each render.
        EXPECT_EQ(item->log.filter(breakWarning()).size(), 1) << log;
        EXPECT_EQ(item->log.filter(QStringLiteral("is missing")).size(), 0) << log;
    }
    for (const char* folder : {"/one", "/two"}) {
        QDir dir(environment.root() + QLatin1String(folder));
        QStringList files = dir.entryList(QDir::Files, QDir::Name);
        // Both folders hold all 150 frames, so the render follows the length in the header rather
        // than stopping at the break.
        ASSERT_EQ(files.size(), 150) << folder;
        for (QString& file : files)
            file = dir.filePath(file);
        outputs.push_back(files);
    }
    QImage placeholder;
    for (int i = 0; i < 150; ++i) {
        SCOPED_TRACE(i);
        const QImage one(outputs[0][i]);
        const QImage two(outputs[1][i]);
        ASSERT_FALSE(one.isNull());
        EXPECT_EQ(one, two);
        if (i < decodable) {
            // frameIdOf reads back the id the fixture painted into each frame.
            EXPECT_EQ(qv::test::frameIdOf(qv::core::FrameBuffer::fromImage(one)), i);
        } else {
            // Past the break every frame is the same placeholder, not the last picture held.
            if (placeholder.isNull())
                placeholder = one;
            EXPECT_EQ(one, placeholder);
            // The placeholder must differ from the last decodable picture.
            EXPECT_NE(one, QImage(outputs[0][decodable - 1]));
        }
    }
}

TEST_F(CutFootageRender, ScrubbingShowsThePlaceholderFromTheBreakOnWhateverTheOrder)
{
    const qv::model::Id comp = footage->newCompositionFromFootage(clipId, 0);
    ASSERT_NE(comp, 0);
    PreviewEngine preview(&project, footage.get());
    const quint64 client = preview.newClientId();
    std::vector<ViewFrame> shown;
    // Preliminary frames are dropped, so only final frames are checked.
    QObject::connect(&preview, &PreviewEngine::frameReady, [&](const ViewFrame& frame) {
        if (!frame.preliminary)
            shown.push_back(frame);
    });
    // Just past the break first, then back and forth across it.
    const int order[] = {decodable + 1, decodable - 1, 149, decodable, 10, decodable + 2, decodable - 2, decodable + 1};
    for (const int frame : order) {
        SCOPED_TRACE(frame);
        shown.clear();
        ViewRequest request;
        request.compId = comp;
        // Adding 0.5 puts the time in the middle of the frame, so rounding cannot pick a
        // neighbouring frame.
        request.time = (frame + 0.5) / 30.0;
        request.resolution = ResolutionFull;
        request.clientId = client;
        preview.request(request);
        // qWaitFor runs the event loop until frameReady has delivered a final frame.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.empty(); }, 20000));
        const ViewFrame& view = shown.back();
        EXPECT_EQ(view.frame, frame);
        const int id = qv::test::frameIdOf(qv::core::FrameBuffer::fromImage(view.image));
        // -1 is expected for the placeholder, which carries no frame id.
        EXPECT_EQ(id, frame < decodable ? frame : -1);
        EXPECT_EQ(view.messages.contains(breakWarning()), frame >= decodable)
            << view.messages.join(u'\n').toStdString();
    }
}

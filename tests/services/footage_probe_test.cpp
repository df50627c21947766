/*
 * Checks probeFootage, which reads a file on disk into an ItemFootage record and a display name,
 * against fixtures written once per suite into a shared temporary folder: a 250-frame 25 fps
 * video, numbered PNGs 1 to 100 with frame 7 left out, a mono wave tone and a text file named like
 * an MP4. The call takes the path, a sequence flag, an optional ready-made sequence description,
 * an optional frame rate and three output pointers. The tests check what it fills on success, that
 * a failure leaves the record and name as they were and fills the error, and that paths that are
 * no regular file are refused without opening them.
 */
#include "services/footage_probe.h"

#include "media/image_sequence.h"
#include "model/item.h"
#include "support/media_fixtures.h"
#include "support/special_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qv::services;
using qv::model::FrameRate;
using qv::model::ItemFootage;

namespace {

class FootageProbeTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Held through a static pointer so that every test in the suite reads the same files;
        // TearDownTestSuite deletes it, which removes the folder.
        dir = new QTemporaryDir;
        qv::test::VideoFixture video;
        // 250 frames at 25/1 give the 10-second duration checked below.
        video.frames = 250;
        video.rateNumerator = 25;
        video.width = 32;
        video.height = 24;
        video.gop = 250;
        ASSERT_TRUE(qv::test::writeVideo(path("clip.mp4"), video));
        // frames 1 to 100 without 7
        const QImage picture = qv::test::testPicture(8, 6, true);
        // Frame 7 is skipped so the run has a gap: 99 files spread over the numbers 1 to 100.
        for (int i = 1; i <= 100; ++i) {
            if (i == 7)
                continue;
            ASSERT_TRUE(
                qv::test::writeImage(path(QStringLiteral("shot_%1.png").arg(i, 4, 10, QLatin1Char('0'))), picture));
        }
        qv::test::AudioFixture audio;
        audio.sampleRate = 22050;
        audio.channels = 1;
        ASSERT_TRUE(qv::test::writeAudio(path("tone.wav"), audio));
        // Text content under a video extension, so the extension alone cannot make the probe
        // succeed.
        ASSERT_TRUE(qv::test::writeText(path("notes.mp4"), "these are not pictures\n"));
    }
    static void TearDownTestSuite()
    {
        delete dir;
        dir = nullptr;
    }
    // Joins a bare file name onto the suite's folder; only valid between suite setup and teardown.
    static QString path(const QString& name) { return dir->filePath(name); }
    static QString path(const char* name) { return path(QString::fromLatin1(name)); }

    static QTemporaryDir* dir;
};

QTemporaryDir* FootageProbeTest::dir = nullptr;

} // namespace

TEST_F(FootageProbeTest, VideoDurationComesFromTheCountedFramesAndThePathIsCleaned)
{
    // Spelled with a detour, so the stored path shows the cleaning.
    QDir(dir->path()).mkdir(QStringLiteral("sub"));
    // "sub/.././/" collapses back to the folder itself, so the cleaned path equals
    // path("clip.mp4").
    const QString spelled = dir->path() + QStringLiteral("/sub/.././/clip.mp4");
    ItemFootage footage;
    QString name;
    // A sentinel value: a successful probe must not write to the error string.
    QString error = QStringLiteral("untouched");
    ASSERT_TRUE(probeFootage(spelled, false, nullptr, nullptr, &footage, &name, &error));
    EXPECT_EQ(error, QStringLiteral("untouched"));
    EXPECT_EQ(footage.kind, qv::model::FootageKindVideo);
    EXPECT_EQ(footage.path, QDir::cleanPath(path("clip.mp4")));
    EXPECT_EQ(footage.frameRate, (FrameRate{25, 1}));
    // 250 counted frames divided by 25 fps is exactly 10 seconds.
    EXPECT_EQ(footage.duration, 10.0);
    EXPECT_EQ(footage.width, 32);
    EXPECT_EQ(footage.height, 24);
    EXPECT_TRUE(footage.hasVideo);
    EXPECT_FALSE(footage.hasAudio);
    EXPECT_EQ(name, QStringLiteral("clip.mp4"));
}

// Probing from a frame in the middle of the run must still find the whole run and store its first
// file.
TEST_F(FootageProbeTest, NumberedImagesReadAsASequenceOrAsOneStill)
{
    const QString fiftieth = path("shot_0050.png");
    const FrameRate rate{25, 1};
    ItemFootage footage;
    QString name;
    ASSERT_TRUE(probeFootage(fiftieth, true, nullptr, &rate, &footage, &name, nullptr));
    EXPECT_EQ(footage.kind, qv::model::FootageKindSequence);
    EXPECT_EQ(footage.path, path("shot_0001.png"));
    // Counts the files found, 99, while the duration below follows the number span 1 to 100: 100
    // frames at 25 fps give 4 seconds.
    EXPECT_EQ(footage.sequenceFrameCount, 99);
    EXPECT_DOUBLE_EQ(footage.duration, 4.0); // 100 frames: the gap counts
    EXPECT_EQ(footage.frameRate, rate);
    EXPECT_EQ(footage.width, 8);
    EXPECT_EQ(footage.height, 6);
    EXPECT_TRUE(footage.hasAlpha);
    // The name shows the first and last numbers with the original padding in brackets.
    EXPECT_EQ(name, QStringLiteral("shot_[0001-0100].png"));

    // A description handed in is used as it is; a rate of 0/0 falls back to 30/1.
    const qv::media::SequenceInfo known = qv::media::detectImageSequence(fiftieth);
    const FrameRate none{0, 0};
    ItemFootage fallback;
    // With the description passed in, the probe gets its frames from it; the 0/0 rate is replaced
    // by 30/1, so 100 frames last 100/30 seconds.
    ASSERT_TRUE(probeFootage(fiftieth, true, &known, &none, &fallback, nullptr, nullptr));
    EXPECT_EQ(fallback.frameRate, (FrameRate{30, 1}));
    EXPECT_DOUBLE_EQ(fallback.duration, 100.0 / 30.0);

    ItemFootage still;
    // The same numbered file probed with the flag off is a single still: its own path, no duration
    // and no frame count.
    ASSERT_TRUE(probeFootage(fiftieth, false, nullptr, &rate, &still, &name, nullptr));
    EXPECT_EQ(still.kind, qv::model::FootageKindStill);
    EXPECT_EQ(still.path, fiftieth);
    EXPECT_EQ(still.duration, 0.0);
    EXPECT_EQ(still.sequenceFrameCount, 0);
    EXPECT_EQ(name, QStringLiteral("shot_0050.png"));
}

TEST_F(FootageProbeTest, WaveFileIsAudioWithItsFormat)
{
    ItemFootage footage;
    QString name;
    ASSERT_TRUE(probeFootage(path("tone.wav"), false, nullptr, nullptr, &footage, &name, nullptr));
    EXPECT_EQ(footage.kind, qv::model::FootageKindAudio);
    EXPECT_FALSE(footage.hasVideo);
    EXPECT_TRUE(footage.hasAudio);
    EXPECT_EQ(footage.audioChannels, 1);
    EXPECT_EQ(footage.audioSampleRate, 22050);
    // The fixture tone is written with its default length, and the duration is allowed 0.01 s
    // either way.
    EXPECT_NEAR(footage.duration, 0.25, 0.01);
    EXPECT_EQ(name, QStringLiteral("tone.wav"));
}

TEST_F(FootageProbeTest, FailuresLeaveTheRecordAndNameAlone)
{
    // Each row is a path, whether it is probed as a sequence, and the exact error text when that
    // text is fixed.
    const struct
    {
        const char* file;
        bool asSequence;
        const char* expected; // empty: the media layer's own text, whatever it is
    } cases[] = {
        {"notes.mp4", false, ""},
        {"missing.mov", false, "The file does not exist."},
        {"missing.png", false, ""},
        {"missing_0001.png", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ItemFootage footage;
        // A marker value that must survive each failed probe, showing the record is not partly
        // filled.
        footage.width = 77;
        QString name = QStringLiteral("kept");
        QString error;
        EXPECT_FALSE(probeFootage(path(c.file), c.asSequence, nullptr, nullptr, &footage, &name, &error));
        EXPECT_EQ(footage.width, 77);
        EXPECT_EQ(name, QStringLiteral("kept"));
        EXPECT_FALSE(error.isEmpty());
        if (*c.expected) {
            EXPECT_EQ(error, QString::fromLatin1(c.expected));
        }
        // A null error pointer is allowed.
        EXPECT_FALSE(probeFootage(path(c.file), c.asSequence, nullptr, nullptr, &footage, nullptr, nullptr));
    }
}

// FIFOs, a socket, a device and folders must be turned down by a file-type check before any read,
// or a read on a FIFO could block.
TEST_F(FootageProbeTest, PathsThatAreNoRegularFileAreRefusedUnopened)
{
    QTemporaryDir here;
    ASSERT_TRUE(here.isValid());
    const QString fifo = here.filePath(QStringLiteral("pipe.mp4"));
    const QString fifoFrame = here.filePath(QStringLiteral("pipe_0001.png"));
    const QString socket = here.filePath(QStringLiteral("socket.wav"));
    const QString folder = here.filePath(QStringLiteral("frames_0001.png"));
    const QString linked = here.filePath(QStringLiteral("linked.mp4"));
    ASSERT_TRUE(qv::test::makeFifo(fifo));
    ASSERT_TRUE(qv::test::makeFifo(fifoFrame));
    // Binding a socket file can fail on some systems, so the socket row is skipped instead of
    // failing the test.
    const bool haveSocket = qv::test::makeSocketFile(socket);
    // A folder named like the first frame of a sequence, to test the sequence path's own check.
    ASSERT_TRUE(QDir(here.path()).mkdir(QStringLiteral("frames_0001.png")));
    // A symbolic link to the video fixture, which must be followed instead of being refused as
    // non-regular.
    ASSERT_TRUE(QFile::link(path("clip.mp4"), linked));

    const struct
    {
        QString path;
        bool asSequence;
        QString error;
    } cases[] = {
        {fifo, false, QStringLiteral("%1 is not a regular file.").arg(fifo)},
        {fifoFrame, true, QStringLiteral("%1 is not a regular file.").arg(fifoFrame)},
        {QStringLiteral("/dev/zero"), false, QStringLiteral("/dev/zero is not a regular file.")},
        {socket, false, QStringLiteral("%1 is not a regular file.").arg(socket)},
        {folder, true, QStringLiteral("%1 is a folder, not a file.").arg(folder)},
        {here.path(), false, QStringLiteral("%1 is a folder, not a file.").arg(here.path())},
    };
    for (const auto& c : cases) {
        if (c.path == socket && !haveSocket)
            continue;
        SCOPED_TRACE(c.path.toStdString());
        // The watchdog is built before the probe and its finish() must return true; the failure
        // message ties false to the probe having opened the FIFO.
        qv::test::FifoWatchdog watchdog(c.path, 5);
        ItemFootage footage;
        QString error;
        EXPECT_FALSE(probeFootage(c.path, c.asSequence, nullptr, nullptr, &footage, nullptr, &error));
        EXPECT_EQ(error, c.error);
        EXPECT_TRUE(watchdog.finish()) << "the probe opened the FIFO";
    }

    // A link is read as the file it points to.
    ItemFootage video;
    ASSERT_TRUE(probeFootage(linked, false, nullptr, nullptr, &video, nullptr, nullptr));
    EXPECT_EQ(video.kind, qv::model::FootageKindVideo);
    EXPECT_EQ(video.width, 32);
}

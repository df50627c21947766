/*
 * Checks the project panel's preview area. The area describes the selected item through three
 * child widgets found by object name: a title label, a details label and a thumbnail label. The
 * fixture imports footage into the shared session, changes the session's selection and emits the
 * footage manager's thumbnail signals directly, and the panel is expected to follow both. With
 * several rows selected, the first item stays the preview item. An empty selection clears the
 * title, details, preview item and thumbnail together.
 */
#include "ui/panels/project_panel.h"

#include "model/document/layer_placement.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/frame_rate.h"
#include "model/id.h"
#include "model/item.h"
#include "model/vocabulary.h"
#include "services/footage_manager.h"
#include "support/qt_printers.h"
#include "support/ui_fixtures.h"
#include "ui/kit/elided_label.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QLabel>
#include <QList>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QWidget>

namespace project_panel_preview_test {
namespace {

using qv::model::Id;
using qv::ui::ProjectPanel;

// Builds a footage record with a fixed 24 fps rate. Only the audio kind is marked as having no
// video, and hasAudio keeps the record's default unless a test sets it.
qv::model::ItemFootage footage(qv::model::FootageKind kind, const QString& path, int width, int height,
                               double duration = 0.0)
{
    qv::model::ItemFootage f;
    f.kind = kind;
    f.path = path;
    f.width = width;
    f.height = height;
    f.duration = duration;
    f.frameRate = qv::model::FrameRate{24, 1};
    f.hasVideo = kind != qv::model::FootageKindAudio;
    return f;
}

QImage filled(const QSize& size, const QColor& color)
{
    // Builds a solid-coloured image of the given size, so a delivered thumbnail can be recognised
    // by the colour of one pixel after it is shown.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

class ProjectPanelPreviewTest : public qv::test::UiSessionTest
{
protected:
    void SetUp() override
    {
        UiSessionTest::SetUp();
        // The base SetUp runs first. The panel is then bound to the fixture's context, through
        // which it follows the session's project, selection and footage manager.
        panel.setContext(context);
    }

    Id import(const qv::model::ItemFootage& f, const QString& name, Id folder = 0)
    {
        const Id id = session.project()->importFootage(f, name, folder);
        // A zero id means the import failed. The name goes into the failure message so the failing
        // import can be told apart from the others.
        EXPECT_NE(id, 0) << name.toStdString();
        return id;
    }
    void select(const QList<Id>& ids) { session.selection()->setItems(ids); }

    template <typename T> T* child(const char* name) const
    {
        // Returns null when the panel has no widget yet or when no child carries that object name.
        return panel.widget() ? panel.widget()->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    }
    QString title() const
    {
        const auto* label = child<qv::ui::ElidedLabel>("projectPreviewTitle");
        // A missing label yields a marker text rather than an empty string, so the checks for an
        // empty title after the selection is cleared cannot pass by accident.
        return label ? label->text() : QStringLiteral("<no title label>");
    }
    QString details() const
    {
        const auto* label = child<QLabel>("projectPreviewDetails");
        return label ? label->text() : QStringLiteral("<no details label>");
    }
    QPixmap picture() const
    {
        const auto* label = child<QLabel>("projectPreviewThumbnail");
        // An absent label gives a null pixmap, the same result as a label that shows no picture.
        return label ? label->pixmap() : QPixmap();
    }
    void deliver(Id item, const QSize& size, const QImage& image)
    {
        // Emits the manager's ready signal by hand, so the test decides which item, size and image
        // reach the panel, and when.
        emit session.footageManager()->thumbnailReady(item, size, image);
    }

    ProjectPanel panel;
};

// The title names the item and how often layers use it; several selected rows are counted instead.
TEST_F(ProjectPanelPreviewTest, TitleCountsUsesAndSelectedItems)
{
    qv::model::Project& project = *session.project();
    const Id clip = import(footage(qv::model::FootageKindVideo, QStringLiteral("/media/clip.mov"), 1920, 1080, 2.0),
                           QStringLiteral("clip.mov"));
    const Id still = import(footage(qv::model::FootageKindStill, QStringLiteral("/media/still.png"), 640, 480),
                            QStringLiteral("still.png"));
    const Id wav = import(footage(qv::model::FootageKindAudio, QStringLiteral("/media/voice.wav"), 0, 0, 1.0),
                          QStringLiteral("voice.wav"));
    const Id comp = addComposition(QStringLiteral("Comp 1"));
    ASSERT_NE(project.addLayerFromItem(comp, clip, qv::model::LayerPlacement()), 0);
    ASSERT_NE(project.addLayerFromItem(comp, clip, qv::model::LayerPlacement()), 0);
    ASSERT_NE(project.addLayerFromItem(comp, still, qv::model::LayerPlacement()), 0);

    select({clip});
    // Two layers in Comp 1 use the clip, which gives the plural. The still's single layer gives "1
    // time" below.
    EXPECT_EQ(title(), QStringLiteral("clip.mov, used 2 times"));
    EXPECT_EQ(panel.previewItem(), clip);
    const QString clipDetails = details();
    EXPECT_FALSE(clipDetails.isEmpty());
    select({still});
    EXPECT_EQ(title(), QStringLiteral("still.png, used 1 time"));
    select({wav});
    // No layer uses the audio file, so its title carries no use count at all.
    EXPECT_EQ(title(), QStringLiteral("voice.wav"));

    // The details and the thumbnail still describe the first item.
    select({clip, still, wav});
    EXPECT_EQ(title(), QStringLiteral("3 items selected"));
    EXPECT_EQ(details(), clipDetails);
    EXPECT_EQ(panel.previewItem(), clip);
    const QImage red = filled(QSize(192, 108), Qt::red);
    // The delivery is for the clip, and the clip stays the preview item under the multiple
    // selection, so the panel takes the thumbnail.
    deliver(clip, QSize(192, 108), red);
    EXPECT_EQ(panel.thumbnail(), red);

    // Clearing the selection must reset every part of the preview, including a thumbnail that had
    // already arrived.
    select({});
    EXPECT_EQ(title(), QString());
    EXPECT_EQ(details(), QString());
    EXPECT_EQ(panel.previewItem(), 0);
    EXPECT_TRUE(panel.thumbnail().isNull());
    EXPECT_TRUE(picture().isNull());
}

// The detail lines of every kind, in order, from the project's records.
TEST_F(ProjectPanelPreviewTest, DetailsDescribeEachKind)
{
    qv::model::Project& project = *session.project();

    qv::model::ItemFootage missing =
        footage(qv::model::FootageKindVideo, QStringLiteral("/gone/shot.mov"), 1920, 1080, 2.0);
    // A missing file puts "Missing file" first in the details. Its 48000 Hz sample rate shows as
    // "48.0 kHz" after the container name.
    missing.missing = true;
    missing.hasAudio = true;
    missing.audioSampleRate = 48000;
    const Id missingId = import(missing, QStringLiteral("shot.mov"));

    // 120 frames at 24 fps played at 30: four seconds at the override rate.
    qv::model::ItemFootage sequence =
        footage(qv::model::FootageKindSequence, QStringLiteral("/seq/frame_0001.png"), 1280, 720, 5.0);
    // The record's own duration of 5.0 seconds is not what the details show; the frame count at
    // the override rate sets the shown length.
    sequence.sequenceFrameCount = 120;
    sequence.hasAlpha = true;
    sequence.frameRateOverridden = true;
    sequence.frameRateOverride = qv::model::FrameRate{30, 1};
    const Id sequenceId = import(sequence, QStringLiteral("frame_[0001-0120].png"));

    qv::model::ItemFootage audio = footage(qv::model::FootageKindAudio, QStringLiteral("/a/voice.wav"), 0, 0, 3.5);
    audio.hasVideo = false;
    audio.hasAudio = true;
    audio.audioSampleRate = 48000;
    const Id audioId = import(audio, QStringLiteral("voice.wav"));

    // README has no extension, so the expected second detail line is empty but still follows a
    // newline.
    const Id bare =
        import(footage(qv::model::FootageKindStill, QStringLiteral("/a/README"), 640, 480), QStringLiteral("README"));

    // Alpha 128 is 0x80 and appears as the leading pair in "#80ff0000". The opaque green solid
    // below shows only six digits.
    const Id halfRed = project.newSolid(QStringLiteral("Half Red"), QSize(100, 50), QColor(255, 0, 0, 128));
    const Id green = project.newSolid(QStringLiteral("Green"), QSize(320, 240), QColor(0, 255, 0));

    // Only direct children count: two items and a subfolder, whatever the subfolder holds.
    const Id folder = project.newFolder(QStringLiteral("Shots"));
    const Id sub = project.newFolder(QStringLiteral("Sub"), folder);
    ASSERT_TRUE(project.moveItems({halfRed, green}, folder));
    ASSERT_NE(project.newSolid(QStringLiteral("Deep"), QSize(8, 8), Qt::blue, sub), 0);

    // The fixture's composition is expected to read 1920 x 1080, ten seconds at 30 fps, and its
    // two null layers give "2 layers".
    const Id comp = addComposition(QStringLiteral("Comp 1"));
    addNullLayer(comp);
    addNullLayer(comp);

    struct Case
    {
        Id item;
        QString details;
    };
    const Case cases[] = {
        {missingId, QStringLiteral("Missing file\n1920 x 1080\n0:00:02:00, 24 fps\nMOV, audio 48.0 kHz")},
        {sequenceId, QStringLiteral("1280 x 720, alpha\n0:00:04:00, 30 fps\nPNG sequence, 120 frames")},
        {audioId, QStringLiteral("0:00:03:15\nWAV, audio 48.0 kHz")},
        {bare, QStringLiteral("640 x 480\n")},
        {halfRed, QStringLiteral("100 x 50\nSolid, #80ff0000")},
        {green, QStringLiteral("320 x 240\nSolid, #00ff00")},
        {folder, QStringLiteral("Folder, 3 items")},
        {sub, QStringLiteral("Folder, 1 item")},
        {comp, QStringLiteral("1920 x 1080\n0:00:10:00, 30 fps\n2 layers")},
    };
    for (const Case& c : cases) {
        select({c.item});
        EXPECT_EQ(panel.previewItem(), c.item);
        // The title is added to the failure message to show which case failed.
        EXPECT_EQ(details(), c.details) << title().toStdString();
    }
}

// Only a picture of the preview item at 192 x 108 is shown, at twice the pixel density.
TEST_F(ProjectPanelPreviewTest, ThumbnailTakesOnlyThePreviewItemAtItsSize)
{
    const Id a =
        import(footage(qv::model::FootageKindStill, QStringLiteral("/none/a.png"), 640, 480), QStringLiteral("a.png"));
    const Id b =
        import(footage(qv::model::FootageKindStill, QStringLiteral("/none/b.png"), 640, 480), QStringLiteral("b.png"));
    select({a});
    // No picture is shown until the manager delivers one for the preview item.
    EXPECT_TRUE(picture().isNull());

    const QImage red = filled(QSize(192, 108), Qt::red);
    deliver(a, QSize(192, 108), red);
    EXPECT_EQ(panel.thumbnail(), red);
    const QPixmap shown = picture();
    EXPECT_EQ(shown.size(), QSize(192, 108));
    // A 192 x 108 pixel image at ratio 2 covers 96 x 54 logical pixels on screen.
    EXPECT_DOUBLE_EQ(shown.devicePixelRatio(), 2.0);
    EXPECT_EQ(shown.toImage().pixelColor(10, 10), QColor(Qt::red));

    const QImage blue = filled(QSize(96, 54), Qt::blue);
    // Three deliveries here must all be ignored: one for a at 96 x 54, one for a at 192 x 109 (one
    // pixel off), and one for b at the right size, which is not the preview item.
    deliver(a, QSize(96, 54), blue);
    deliver(a, QSize(192, 109), filled(QSize(192, 109), Qt::blue));
    deliver(b, QSize(192, 108), filled(QSize(192, 108), Qt::blue));
    EXPECT_EQ(panel.thumbnail(), red);
    EXPECT_EQ(picture().toImage().pixelColor(10, 10), QColor(Qt::red));

    // Another item's invalidation leaves the picture; the preview item's own clears it until a new one comes.
    emit session.footageManager()->thumbnailInvalidated(b);
    EXPECT_EQ(panel.thumbnail(), red);
    emit session.footageManager()->thumbnailInvalidated(a);
    EXPECT_TRUE(panel.thumbnail().isNull());
    EXPECT_TRUE(picture().isNull());

    // After the selection moved on, a late picture for the earlier item is ignored.
    deliver(a, QSize(192, 108), red);
    select({b});
    EXPECT_TRUE(panel.thumbnail().isNull());
    deliver(a, QSize(192, 108), red);
    EXPECT_TRUE(panel.thumbnail().isNull());
    EXPECT_TRUE(picture().isNull());
}

} // namespace
} // namespace project_panel_preview_test

/*
 * Exercises the Interpret Footage dialog on its own and through ItemDialogs::interpretFootage. The
 * dialog tests build footage of one kind with the helpers, call setFootage and then, where needed,
 * setInterpretation. They then check widgets by object name and the FootageInterpretation that
 * interpretation() returns. The entry tests import clips into the session's project and queue an
 * answer with ScriptedDialogs so the modal dialog runs unattended. They read the footage back from
 * fresh project snapshots and compare undo history labels; the items that change come from the id
 * passed, or from the selection when that id is 0.
 */
#include "ui/panels/interpret_footage_dialog.h"

#include "model/composition.h"
#include "model/document/project.h"
#include "model/document/project_items.h"
#include "model/document/selection.h"
#include "model/frame_rate.h"
#include "model/item.h"
#include "model/layer.h"
#include "model/project_data.h"
#include "model/vocabulary.h"
#include "services/footage_maintenance.h"
#include "services/footage_manager.h"
#include "services/op_result.h"
#include "support/ui_fixtures.h"
#include "ui/kit/color_button.h"
#include "ui/kit/timecode_edit.h"
#include "ui/panels/item_dialogs.h"

#include <QColor>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QList>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QString>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace interpret_footage_dialog_test {
namespace {

using qv::model::FrameRate;
using qv::model::Id;
using qv::model::ItemFootage;
using qv::services::FootageInterpretation;
using qv::ui::InterpretFootageDialog;
using qv::ui::ItemDialogs;

// Finds a named descendant of type T; EXPECT_NE reports the missing name without ending the test,
// because a function that returns a value cannot use ASSERT.
template <typename T> T* child(const QObject& parent, const char* name)
{
    T* found = parent.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// A 10 s, 1920 x 1080 video clip with no alpha and no audio; the rate defaults to 30/1 and is
// passed in where a test needs another file rate.
ItemFootage video(FrameRate rate = {30, 1})
{
    ItemFootage footage;
    footage.kind = qv::model::FootageKindVideo;
    footage.path = QStringLiteral("/footage/clip.mov");
    footage.width = 1920;
    footage.height = 1080;
    footage.duration = 10;
    footage.frameRate = rate;
    footage.hasVideo = true;
    return footage;
}

// A 640 x 480 still with alpha but no duration or frame rate, so of the alpha, rate and loop
// controls only the alpha ones stay enabled.
ItemFootage still()
{
    ItemFootage footage;
    footage.kind = qv::model::FootageKindStill;
    footage.path = QStringLiteral("/footage/photo.png");
    footage.width = 640;
    footage.height = 480;
    footage.hasVideo = true;
    footage.hasAlpha = true;
    return footage;
}

// Audio only, 2 channels at 48000 Hz: neither alpha nor frame rate applies, and the summary gives
// just the sample rate.
ItemFootage audio()
{
    ItemFootage footage;
    footage.kind = qv::model::FootageKindAudio;
    footage.path = QStringLiteral("/footage/tone.wav");
    footage.duration = 3;
    footage.hasAudio = true;
    footage.audioChannels = 2;
    footage.audioSampleRate = 48000;
    return footage;
}

// Built from video(), so it keeps the 30 fps rate; 60 frames at 30 fps give the 2 s duration shown
// as 0:00:02:00.
ItemFootage sequence()
{
    ItemFootage footage = video();
    footage.kind = qv::model::FootageKindSequence;
    footage.path = QStringLiteral("/footage/shot_0001.png");
    footage.width = 1280;
    footage.height = 720;
    footage.duration = 2;
    footage.sequenceFrameCount = 60;
    return footage;
}

// What each kind of footage lets the user change, and how it is summed up.
TEST(InterpretFootageDialogTest, FootageKindDecidesSummaryTextsAndWhatIsEnabled)
{
    ItemFootage overriddenStill = still();
    overriddenStill.frameRateOverridden = true;
    overriddenStill.frameRateOverride = {24, 1};
    // At 30000/1001 the 1 s clip lasts 29.97 frames, shown as 0:00:00:29; the summary keeps the
    // file's 29.97 fps rather than the stored 25 fps override.
    ItemFootage conformedVideo = video({30000, 1001});
    conformedVideo.duration = 1;
    conformedVideo.hasAudio = true;
    conformedVideo.audioSampleRate = 44100;
    conformedVideo.frameRateOverridden = true;
    conformedVideo.frameRateOverride = {25, 1};

    // alpha covers the three alpha radio buttons and the Guess button, rateButtons covers the file
    // and conform choices, and rateBox covers the fps box, which the cases enable only for the
    // conformed video.
    struct Case
    {
        ItemFootage footage;
        QString title;
        QString summary;
        bool alpha;
        bool rateButtons;
        bool rateBox;
        bool loop;
        QString fileText;
        QString conformText;
    };
    const Case cases[] = {
        // A stored override must not enable the rate box of a still.
        {overriddenStill, QStringLiteral("photo.png"), QStringLiteral("<b>photo.png</b><br>640 x 480"), true, false,
         false, false, QStringLiteral("Use frame rate from file (30 fps)"), QStringLiteral("Conform to frame rate:")},
        {audio(), QStringLiteral("tone.wav"), QStringLiteral("<b>tone.wav</b><br>audio 48000 Hz"), false, false, false,
         true, QStringLiteral("Use frame rate from file (30 fps)"), QStringLiteral("Conform to frame rate:")},
        {sequence(), QStringLiteral("shot_[0001-0060].png"),
         QStringLiteral("<b>shot_[0001-0060].png</b><br>1280 x 720 · 30 fps · 0:00:02:00"), true, true, false, true,
         QStringLiteral("Use the import frame rate (30 fps)"), QStringLiteral("Assume this frame rate:")},
        {conformedVideo, QStringLiteral("<i>a & b</i>.mov"),
         QStringLiteral(
             "<b>&lt;i&gt;a &amp; b&lt;/i&gt;.mov</b><br>1920 x 1080 · 29.97 fps · 0:00:00:29 · audio 44100 Hz"),
         true, true, true, true, QStringLiteral("Use frame rate from file (29.97 fps)"),
         QStringLiteral("Conform to frame rate:")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        // Each case uses a fresh dialog so no state carries over; the summary shows the title
        // given to setFootage, not the path, escaped as HTML.
        InterpretFootageDialog dialog;
        dialog.setFootage(c.footage, c.title);
        EXPECT_EQ(child<QLabel>(dialog, "interpretSummary")->text(), c.summary);
        for (const char* name : {"interpretAlphaIgnore", "interpretAlphaStraight", "interpretAlphaPremultiplied"})
            EXPECT_EQ(child<QRadioButton>(dialog, name)->isEnabled(), c.alpha) << name;
        EXPECT_EQ(child<QPushButton>(dialog, "interpretGuess")->isEnabled(), c.alpha);
        auto* file = child<QRadioButton>(dialog, "interpretRateFile");
        auto* conform = child<QRadioButton>(dialog, "interpretRateConform");
        EXPECT_EQ(file->isEnabled(), c.rateButtons);
        EXPECT_EQ(conform->isEnabled(), c.rateButtons);
        // The conform choice mirrors the stored override flag even where it is disabled, as for
        // the still.
        EXPECT_EQ(conform->isChecked(), c.footage.frameRateOverridden);
        EXPECT_EQ(file->text(), c.fileText);
        EXPECT_EQ(conform->text(), c.conformText);
        EXPECT_EQ(child<QDoubleSpinBox>(dialog, "interpretFps")->isEnabled(), c.rateBox);
        EXPECT_EQ(child<QSpinBox>(dialog, "interpretLoop")->isEnabled(), c.loop);
    }
}

// Guess reads the footage's alpha; the matte colour follows "premultiplied".
TEST(InterpretFootageDialogTest, GuessChoosesStraightOnlyForFootageWithAlpha)
{
    // Both runs start from premultiplied alpha with a white matte, so the matte button begins
    // enabled.
    for (const bool hasAlpha : {false, true}) {
        SCOPED_TRACE(hasAlpha);
        ItemFootage footage = video();
        footage.hasAlpha = hasAlpha;
        footage.alphaMode = qv::model::AlphaModePremultiplied;
        footage.matteColor = Qt::white;
        InterpretFootageDialog dialog;
        dialog.setFootage(footage, QStringLiteral("clip.mov"));
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        auto* matte = child<qv::ui::ColorButton>(dialog, "interpretMatteColor");
        EXPECT_TRUE(matte->isEnabled());
        EXPECT_EQ(matte->color(), QColor(Qt::white));

        // Guess picks straight (mode 1) for footage with alpha and ignore (mode 0) without it;
        // neither is premultiplied, so the matte button turns off in both runs.
        QTest::mouseClick(child<QPushButton>(dialog, "interpretGuess"), Qt::LeftButton);
        EXPECT_EQ(child<QRadioButton>(dialog, "interpretAlphaStraight")->isChecked(), hasAlpha);
        EXPECT_EQ(child<QRadioButton>(dialog, "interpretAlphaIgnore")->isChecked(), !hasAlpha);
        EXPECT_FALSE(matte->isEnabled());
        EXPECT_EQ(dialog.interpretation().alphaMode, hasAlpha ? 1 : 0);
    }
}

// Conforming to a typed broadcast rate stores its exact ratio, and the start field counts frames at it.
TEST(InterpretFootageDialogTest, ConformingToTypedRateStoresTheBroadcastRatio)
{
    InterpretFootageDialog dialog;
    dialog.setFootage(video(), QStringLiteral("clip.mov"));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* fps = child<QDoubleSpinBox>(dialog, "interpretFps");
    auto* start = child<qv::ui::TimecodeEdit>(dialog, "interpretStartTimecode");
    // The box shows the file's 30 fps with three decimals and stays disabled while the file rate
    // is chosen.
    EXPECT_EQ(fps->text(), QStringLiteral("30.000 fps"));
    EXPECT_FALSE(fps->isEnabled());

    QTest::mouseClick(child<QRadioButton>(dialog, "interpretRateConform"), Qt::LeftButton);
    ASSERT_TRUE(fps->isEnabled());
    // Ctrl+A selects the box's text so the typed rate replaces it, and Return commits the value.
    QTest::keyClick(fps, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(fps, QStringLiteral("23.976"));
    QTest::keyClick(fps, Qt::Key_Return);

    FootageInterpretation value = dialog.interpretation();
    EXPECT_TRUE(value.frameRateOverridden);
    // The typed 23.976 is stored as 24000/1001, not as 23976/1000.
    EXPECT_EQ(value.frameRateOverride, (FrameRate{24000, 1001}));
    EXPECT_EQ(start->frameRate(), (FrameRate{24000, 1001}));
    start->setTime(1.0);
    // 1 s at 24000/1001 is 23.976 frames, which the start field shows as frame 23.
    EXPECT_EQ(start->displayText(), QStringLiteral("0:00:00:23"));

    QTest::mouseClick(child<QRadioButton>(dialog, "interpretRateFile"), Qt::LeftButton);
    EXPECT_FALSE(fps->isEnabled());
    // Switching back to the file rate disables the box and clears the override flag in what the
    // dialog reads back.
    EXPECT_FALSE(dialog.interpretation().frameRateOverridden);
}

// What setInterpretation shows is what interpretation reads back, within what the boxes can hold.
TEST(InterpretFootageDialogTest, InterpretationShownIsReadBack)
{
    FootageInterpretation full;
    full.frameRateOverridden = true;
    full.frameRateOverride = {25, 1};
    full.alphaMode = 2;
    full.matteColor = QColor(200, 10, 10);
    full.loopCount = 3;
    full.startTimecode = 2.0;
    FootageInterpretation noLoop;
    noLoop.loopCount = 0;
    noLoop.alphaMode = 7;
    // A file rate of 0/1 cannot be shown, so the box falls back to 30.000 fps.
    ItemFootage brokenRate = video({0, 1});

    struct Case
    {
        const char* name;
        ItemFootage footage;
        FootageInterpretation shown;
        QString fpsText;
        QString loopText;
        FootageInterpretation read;
    };
    // What noLoop reads back: a loop count of 1 and straight alpha, with everything else
    // unchanged.
    FootageInterpretation noLoopRead = noLoop;
    noLoopRead.loopCount = 1;
    noLoopRead.alphaMode = 1;
    const Case cases[] = {
        {"full", video(), full, QStringLiteral("25.000 fps"), QStringLiteral("3 ×"), full},
        // A stored count of 0 still plays once; an unknown alpha mode reads as straight.
        {"no loop", video({24, 1}), noLoop, QStringLiteral("24.000 fps"), QStringLiteral("1 ×"), noLoopRead},
        {"broken file rate", brokenRate, FootageInterpretation(), QStringLiteral("30.000 fps"), QStringLiteral("1 ×"),
         FootageInterpretation()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InterpretFootageDialog dialog;
        dialog.setFootage(c.footage, QStringLiteral("clip.mov"));
        dialog.setInterpretation(c.shown);
        EXPECT_EQ(child<QDoubleSpinBox>(dialog, "interpretFps")->text(), c.fpsText);
        EXPECT_EQ(child<QSpinBox>(dialog, "interpretLoop")->text(), c.loopText);
        const FootageInterpretation read = dialog.interpretation();
        EXPECT_EQ(read.frameRateOverridden, c.read.frameRateOverridden);
        // The override value is compared only when the expected result is overridden; otherwise
        // the test does not check it.
        if (c.read.frameRateOverridden) {
            EXPECT_EQ(read.frameRateOverride, c.read.frameRateOverride);
        }
        EXPECT_EQ(read.alphaMode, c.read.alphaMode);
        EXPECT_EQ(read.matteColor, c.read.matteColor);
        EXPECT_EQ(read.loopCount, c.read.loopCount);
        EXPECT_DOUBLE_EQ(read.startTimecode, c.read.startTimecode);
    }
}

// The rate box holds three decimals: an untouched override goes back exactly as it came, a typed one is read from
// the box.
TEST(InterpretFootageDialogTest, UntouchedOverrideRateComesBackExactly)
{
    FootageInterpretation shown;
    shown.frameRateOverridden = true;
    // 2997/100 appears as 29.970 in the three-decimal box; read back untouched, it must stay
    // 2997/100.
    shown.frameRateOverride = {2997, 100};
    InterpretFootageDialog dialog;
    dialog.setFootage(video(), QStringLiteral("clip.mov"));
    dialog.setInterpretation(shown);
    EXPECT_EQ(dialog.interpretation().frameRateOverride, (FrameRate{2997, 100}));

    auto* fps = child<QDoubleSpinBox>(dialog, "interpretFps");
    fps->setValue(25.0);
    // A new value in the box becomes the override, so 25 reads back as 25/1.
    EXPECT_EQ(dialog.interpretation().frameRateOverride, (FrameRate{25, 1}));
    fps->setValue(29.97);
    // Setting 29.97 again matches the shown value, so the original ratio comes back instead of a
    // rate built from the typed number.
    EXPECT_EQ(dialog.interpretation().frameRateOverride, (FrameRate{2997, 100})) << "the shown value again";
}

class InterpretFootageEntryTest : public qv::test::UiSessionTest
{
protected:
    // Imports video() under /footage/ plus the name; an id of 0 means the import failed, and
    // lastError is printed with that failure.
    Id addClip(const QString& name)
    {
        ItemFootage footage = video();
        footage.path = QStringLiteral("/footage/") + name;
        const Id id = session.project()->importFootage(footage, name);
        EXPECT_NE(id, 0) << session.project()->lastError().toStdString();
        return id;
    }

    // Takes a new snapshot on every call and keeps it in m_snapshot, so the returned reference
    // holds only until the next call; a missing item yields a shared empty footage.
    const ItemFootage& footageOf(Id id)
    {
        m_snapshot = session.project()->snapshot();
        static const ItemFootage none;
        const qv::model::Item* item = m_snapshot.itemById(id);
        EXPECT_NE(item, nullptr);
        return item ? item->footage : none;
    }

    // Accepts the dialog with a loop count and premultiplied alpha; before that runs extra (with the dialog).
    void acceptWithLoop(int loop, std::function<void()> extra = {})
    {
        // Queued for the next dialog shown. extra runs first, so it can change the project while
        // the dialog is open. Then the loop and premultiplied alpha are set and the dialog is
        // accepted.
        scripted.answer([loop, extra](QDialog* dialog) {
            if (extra)
                extra();
            dialog->findChild<QSpinBox*>(QStringLiteral("interpretLoop"))->setValue(loop);
            dialog->findChild<QRadioButton*>(QStringLiteral("interpretAlphaPremultiplied"))->click();
            return int(QDialog::Accepted);
        });
    }

    // Records each dialog shown (object name, title, text) and answers it with the queued
    // callback.
    qv::test::ScriptedDialogs scripted;
    qv::model::ProjectSnapshot m_snapshot;
};

// Several selected clips take one interpretation in one undo step.
TEST_F(InterpretFootageEntryTest, SelectedClipsChangeTogetherInOneStep)
{
    qv::model::Project& project = *session.project();
    const QList<Id> clips = {addClip(QStringLiteral("clip.mov")), addClip(QStringLiteral("b.mov")),
                             addClip(QStringLiteral("c.mov"))};
    session.selection()->setItems(clips);
    // The history length before the change, so the test can prove that exactly one entry is added.
    const int history = project.historyLabels().size();

    acceptWithLoop(3);
    EXPECT_TRUE(ItemDialogs(context).interpretFootage(0));

    ASSERT_EQ(scripted.dialogs.size(), 1);
    EXPECT_EQ(scripted.dialogs[0].objectName, QStringLiteral("interpretFootageDialog"));
    EXPECT_EQ(scripted.dialogs[0].title, QStringLiteral("Interpret Footage"));
    // Several footage items are summed up by the first name and the count of the others.
    EXPECT_TRUE(scripted.dialogs[0].text.startsWith(QStringLiteral("<b>clip.mov and 2 more</b><br>")))
        << scripted.dialogs[0].text.toStdString();
    ASSERT_EQ(project.historyLabels().size(), history + 1);
    EXPECT_EQ(project.historyLabels().last(), QStringLiteral("Interpret Footage"));
    for (const Id clip : clips) {
        EXPECT_EQ(footageOf(clip).loopCount, 3);
        EXPECT_EQ(footageOf(clip).alphaMode, qv::model::AlphaModePremultiplied);
    }

    ASSERT_TRUE(project.undo());
    // After one undo every clip has its earlier loop count of 1 again.
    for (const Id clip : clips)
        EXPECT_EQ(footageOf(clip).loopCount, 1);
}

// Conforming a 5 s clip at 23.976 to 30 fps shortens it; the layer made from it stops at the new end instead of
// holding the last frame, and one undo step brings both back.
TEST_F(InterpretFootageEntryTest, ConformedClipTakesItsLayerToTheNewEnd)
{
    qv::model::Project& project = *session.project();
    // 5 s at 24000/1001 is 119.88 frames; conformed to 30 fps, the same frames last 119.88 / 30 =
    // 3.996 s.
    ItemFootage footage = video({24000, 1001});
    footage.duration = 5.0;
    const Id clip = project.importFootage(footage, QStringLiteral("clip.mov"));
    ASSERT_NE(clip, 0);
    const Id comp = project.newCompositionFromFootage(clip);
    ASSERT_NE(comp, 0) << project.lastError().toStdString();
    // The out point of the single layer, or -1 when the composition is missing or holds anything
    // other than exactly one layer.
    const auto layerOut = [&] {
        const qv::model::Composition* composition = project.snapshot().compositionById(comp);
        return composition && composition->layers.size() == 1 ? composition->layers.first()->out : -1.0;
    };
    ASSERT_NEAR(layerOut(), 5.0, 1e-9);
    const int history = project.historyLabels().size();

    // Chooses conform, replaces the box's text with 30, and accepts without pressing Return.
    scripted.answer([](QDialog* dialog) {
        dialog->findChild<QRadioButton*>(QStringLiteral("interpretRateConform"))->click();
        QDoubleSpinBox* fps = dialog->findChild<QDoubleSpinBox*>(QStringLiteral("interpretFps"));
        fps->selectAll();
        QTest::keyClicks(fps, QStringLiteral("30"));
        return int(QDialog::Accepted);
    });
    EXPECT_TRUE(ItemDialogs(context).interpretFootage(clip));

    EXPECT_EQ(footageOf(clip).frameRateOverride, (FrameRate{30, 1}));
    EXPECT_NEAR(layerOut(), 5.0 * 24000.0 / 1001.0 / 30.0, 1e-9);
    ASSERT_EQ(project.historyLabels().size(), history + 1);

    ASSERT_TRUE(project.undo());
    EXPECT_FALSE(footageOf(clip).frameRateOverridden);
    // The single undo restores both the clip's file rate and the layer's 5 s out point.
    EXPECT_NEAR(layerOut(), 5.0, 1e-9);
}

// Only footage in the selection is changed; a folder or a composition beside it is passed over.
TEST_F(InterpretFootageEntryTest, SelectionKeepsOnlyItsFootage)
{
    qv::model::Project& project = *session.project();
    const Id folder = project.newFolder(QStringLiteral("Shots"));
    const Id comp = addComposition();
    const Id clip = addClip(QStringLiteral("clip.mov"));
    const Id other = addClip(QStringLiteral("other.mov"));
    // A folder and a composition are selected beside the clip, while other.mov is not selected at
    // all.
    session.selection()->setItems({folder, comp, clip});

    acceptWithLoop(4);
    EXPECT_TRUE(ItemDialogs(context).interpretFootage(0));

    ASSERT_EQ(scripted.dialogs.size(), 1);
    // The summary names only clip.mov, so neither the folder nor the composition counted as
    // footage.
    EXPECT_TRUE(scripted.dialogs[0].text.startsWith(QStringLiteral("<b>clip.mov</b><br>1920 x 1080")));
    EXPECT_EQ(footageOf(clip).loopCount, 4);
    EXPECT_EQ(footageOf(other).loopCount, 1);
    EXPECT_EQ(project.historyLabels().last(), QStringLiteral("Interpret Footage"));
}

// Nothing to interpret, or a cancelled dialog, leaves the project as it was.
TEST_F(InterpretFootageEntryTest, NothingChangesWithoutFootageOrWhenCancelled)
{
    qv::model::Project& project = *session.project();
    const Id folder = project.newFolder(QStringLiteral("Shots"));
    const Id comp = addComposition();
    const Id clip = addClip(QStringLiteral("clip.mov"));
    const int history = project.historyLabels().size();

    struct Case
    {
        const char* name;
        Id item;
        QList<Id> selected;
        int dialogsShown;
    };
    // An explicit id is used instead of the selection, so asking for a composition shows nothing
    // even with a clip selected; the cancelled case has no queued answer and opens one dialog.
    const Case cases[] = {
        {"a composition asked for", comp, {clip}, 0},
        {"a deleted id", 987654, {}, 0},
        {"no footage selected", 0, {folder, comp}, 0},
        {"nothing selected", 0, {}, 0},
        {"cancelled", clip, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The records are cleared for each case so that dialogsShown counts only that case's
        // dialogs; the history must never grow.
        scripted.dialogs.clear();
        session.selection()->setItems(c.selected);
        EXPECT_FALSE(ItemDialogs(context).interpretFootage(c.item));
        EXPECT_EQ(scripted.dialogs.size(), c.dialogsShown);
        EXPECT_EQ(project.historyLabels().size(), history);
    }
}

// An item that stops being footage while the dialog is open fails alone: the rest still change, and the failure
// is reported.
TEST_F(InterpretFootageEntryTest, FailureIsReportedAndTheOthersKeepTheirChange)
{
    qv::model::Project& project = *session.project();
    const Id first = addClip(QStringLiteral("clip.mov"));
    const Id gone = addClip(QStringLiteral("b.mov"));
    const Id last = addClip(QStringLiteral("c.mov"));
    session.selection()->setItems({first, gone, last});

    // The extra step deletes b.mov while the dialog is open, so its change fails after the user
    // accepts.
    acceptWithLoop(2, [&project, gone] { project.deleteItems({gone}, true); });
    EXPECT_FALSE(ItemDialogs(context).interpretFootage(0));

    // The second recorded dialog is the error message that follows the Interpret Footage dialog.
    ASSERT_EQ(scripted.dialogs.size(), 2);
    EXPECT_EQ(scripted.dialogs[1].title, QStringLiteral("Interpret Footage"));
    EXPECT_EQ(scripted.dialogs[1].text, QStringLiteral("The item is not footage."));
    EXPECT_EQ(footageOf(first).loopCount, 2);
    EXPECT_EQ(footageOf(last).loopCount, 2);
    // The surviving clips still get their change under the usual history label, even though the
    // call returns false.
    EXPECT_EQ(project.historyLabels().last(), QStringLiteral("Interpret Footage"));
}

// An OK on fields left alone writes nothing: each selected clip keeps its own interpretation (the dialog shows only
// the first), a start between frames keeps its seconds, and a change reaches only the field the user changed.
TEST_F(InterpretFootageEntryTest, OnlyTheChangedFieldReachesEachClip)
{
    qv::model::Project& project = *session.project();
    qv::services::FootageManager& manager = *session.footageManager();
    const Id first = addClip(QStringLiteral("clip.mov"));
    const Id conformed = addClip(QStringLiteral("b.mov"));
    // Each clip's interpretation starts from its current footage and is changed through
    // FootageManager, not through the dialog.
    FootageInterpretation firstWay = FootageInterpretation::fromFootage(footageOf(first));
    // Between two frames of the conform rate.
    firstWay.startTimecode = 4.0;
    firstWay.frameRateOverridden = true;
    // At 30000/1001, 4.0 s is 119.88 frames, so a start rounded to whole frames would no longer
    // equal 4.0.
    firstWay.frameRateOverride = FrameRate{30000, 1001};
    ASSERT_TRUE(manager.setInterpretation(first, firstWay).ok());
    FootageInterpretation otherWay = FootageInterpretation::fromFootage(footageOf(conformed));
    otherWay.alphaMode = qv::model::AlphaModePremultiplied;
    otherWay.matteColor = QColor(200, 10, 10);
    otherWay.loopCount = 3;
    otherWay.frameRateOverridden = true;
    otherWay.frameRateOverride = FrameRate{24, 1};
    otherWay.startTimecode = 2.5;
    ASSERT_TRUE(manager.setInterpretation(conformed, otherWay).ok());
    session.selection()->setItems({first, conformed});
    // Marked clean so the test can show that an untouched OK leaves the document unmodified.
    project.markClean();
    const QStringList history = project.historyLabels();
    const ItemFootage firstBefore = footageOf(first);
    const ItemFootage conformedBefore = footageOf(conformed);

    scripted.answer([](QDialog* dialog) {
        // Presses the real OK button and returns the dialog's own result, so acceptance goes
        // through the dialog's accept path.
        QTest::mouseClick(dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        return dialog->result();
    });
    EXPECT_TRUE(ItemDialogs(context).interpretFootage(0));
    // No new history entry and a clean project mean nothing was written.
    EXPECT_EQ(project.historyLabels(), history);
    EXPECT_TRUE(project.isClean());
    EXPECT_EQ(footageOf(first), firstBefore);
    EXPECT_EQ(footageOf(conformed), conformedBefore);

    // Only the loop count is changed; the expected footage is each clip's own earlier state with
    // loopCount set to 5.
    scripted.answer([](QDialog* dialog) {
        dialog->findChild<QSpinBox*>(QStringLiteral("interpretLoop"))->setValue(5);
        return int(QDialog::Accepted);
    });
    EXPECT_TRUE(ItemDialogs(context).interpretFootage(0));
    ASSERT_EQ(project.historyLabels().size(), history.size() + 1);
    ItemFootage expected = firstBefore;
    expected.loopCount = 5;
    EXPECT_EQ(footageOf(first), expected);
    expected = conformedBefore;
    expected.loopCount = 5;
    EXPECT_EQ(footageOf(conformed), expected);
}

// Typing a conform rate key by key ("2", "29", "29.", "29.97") passes through rates whose frames would round the
// start away; the start keeps its seconds until the user edits it.
TEST(InterpretFootageDialogTest, TypingARateKeepsTheStart)
{
    InterpretFootageDialog dialog;
    FootageInterpretation given;
    // 0.3 s at 29.97 fps is 8.991 frames.
    given.startTimecode = 0.3;
    dialog.setFootage(video(), QStringLiteral("clip.mov"));
    dialog.setInterpretation(given);
    dialog.show();
    child<QRadioButton>(dialog, "interpretRateConform")->click();
    QDoubleSpinBox* fps = child<QDoubleSpinBox>(dialog, "interpretFps");
    fps->selectAll();
    QTest::keyClicks(fps, QStringLiteral("29.97"));
    EXPECT_EQ(dialog.interpretation().frameRateOverride, (FrameRate{30000, 1001}));
    // The stored start keeps its 0.3 s after the typed rate, even though the field can show only
    // whole frames.
    EXPECT_DOUBLE_EQ(dialog.interpretation().startTimecode, 0.3);
    qv::ui::TimecodeEdit* start = child<qv::ui::TimecodeEdit>(dialog, "interpretStartTimecode");
    // The field shows frame 8, which is 8 × 1001 / 30000 = 0.267 s.
    EXPECT_NEAR(start->time(), 8 * 1001.0 / 30000.0, 1e-9) << "the field shows the start's frame at 29.97";
}

} // namespace
} // namespace interpret_footage_dialog_test

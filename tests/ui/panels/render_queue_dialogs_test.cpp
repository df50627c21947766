/*
 * Exercises the render queue panel's per-item dialogs (render settings, output module and output
 * to) and the Save Frame dialog. Each edit method of the panel opens a modal dialog, which the
 * ScriptedDialogs member answers with whatever acceptAfter queued. On OK the panel hands the
 * dialog's values to the queue and returns true. A cancelled dialog, or an id the queue does not
 * hold, leaves the item untouched and returns false. The encoder probe is replaced in SetUp so
 * every output format counts as available, and the Save Frame tests follow the proposed file name,
 * its cleaning of composition names, and how success and both kinds of failure are reported.
 */
#include "ui/panels/render_queue_panel.h"

#include "model/composition.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "services/render_queue.h"
#include "support/dialog_input.h"
#include "support/render_queue_panel_fixture.h"
#include "support/ui_fixtures.h"
#include "support/wait_conditions.h"
#include "ui/panels/output_module_dialog.h"
#include "ui/panels/output_to_dialog.h"
#include "ui/panels/render_settings_dialog.h"
#include "ui/panels/save_frame_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <functional>

namespace render_queue_dialogs_test {
namespace {

using qv::model::Id;
using qv::services::RenderItem;
using qv::test::child;
using qv::test::chooseEntry;

// Builds on the shared render queue panel fixture, which supplies the session, queue(), the
// environment root, recorded status lines and makePanel.
class RenderQueueDialogsTest : public qv::test::RenderQueuePanelTestBase
{
protected:
    void SetUp() override
    {
        RenderQueuePanelTestBase::SetUp();
        // The probe is set on the class rather than on one dialog, so it answers true for any
        // argument in every output module dialog until TearDown clears it.
        qv::ui::OutputModuleDialog::setEncoderProbe([](int) { return true; });
    }
    void TearDown() override
    {
        // Cleared before the base tears down, the reverse of the order in SetUp, so the probe does
        // not outlive this test.
        qv::ui::OutputModuleDialog::setEncoderProbe({});
        RenderQueuePanelTestBase::TearDown();
    }

    // A 64 by 36 composition lasting 4 seconds at the given rate; the returned id is what the
    // queue is fed.
    Id newComp(const QString& name, qv::model::FrameRate rate)
    {
        qv::model::CompSettings settings;
        settings.name = name;
        settings.size = QSize(64, 36);
        settings.frameRate = rate;
        settings.duration = 4.0;
        return session.project()->newComposition(settings, 0);
    }
    // Dereferences the queue's pointer without a check, so use it only for ids the queue still
    // holds.
    const RenderItem& item(Id id) { return *queue().item(id); }
    // Answers the next dialog: checks it is of kind T, changes it, and presses OK.
    template <typename T> void acceptAfter(std::function<void(T*)> change)
    {
        // The lambda keeps its own copy of change because it runs later, when the panel opens its
        // dialog. A dialog of another kind is rejected and counted as a test failure, so the panel
        // sees a cancel instead of an edit on the wrong type. Otherwise accept() sets the result
        // that is returned, QDialog::Accepted.
        dialogs.answer([change](QDialog* dialog) {
            auto* typed = qobject_cast<T*>(dialog);
            if (!typed) {
                ADD_FAILURE() << "unexpected dialog " << dialog->objectName().toStdString();
                return int(QDialog::Rejected);
            }
            change(typed);
            dialog->accept();
            return dialog->result();
        });
    }

    qv::test::ScriptedDialogs dialogs;
};

TEST_F(RenderQueueDialogsTest, ItemDialogsShowTheItemAndHandTheirResultToTheQueue)
{
    // At 25/1 the rate button reads "25 fps"; the output path keeps the {comp} placeholder that
    // the Output To step later expands.
    const Id comp = newComp(QStringLiteral("Main"), {25, 1});
    const Id id = queue().addComposition(comp, QStringLiteral("H.264 High Quality"),
                                         environment.root() + QStringLiteral("/out/{comp}"));
    makePanel();

    // Saved before the edit because Length of Comp switches the range, and the stored custom end
    // must come through unchanged.
    const double customEnd = item(id).settings.customEnd;
    acceptAfter<qv::ui::RenderSettingsDialog>([](qv::ui::RenderSettingsDialog* dialog) {
        EXPECT_EQ(child<QRadioButton>(dialog, "rsRateComp")->text(),
                  QStringLiteral("Use the composition's frame rate (25 fps)"));
        chooseEntry(child<QComboBox>(dialog, "rsRange"), QStringLiteral("Length of Comp"));
        chooseEntry(child<QComboBox>(dialog, "rsTemplate"), QStringLiteral("Draft"));
    });
    EXPECT_TRUE(panel->editRenderSettings(id));
    // Picking the Draft template brings half resolution with it, and Length of Comp is stored as
    // RangeEntire.
    EXPECT_EQ(item(id).settings.resolution, qv::services::ResolutionHalf);
    EXPECT_EQ(item(id).settings.range, qv::services::RangeEntire);
    // The custom span is not in use, so it stays as it was.
    EXPECT_DOUBLE_EQ(item(id).settings.customEnd, customEnd);
    EXPECT_EQ(item(id).settings.templateName, QStringLiteral("Draft"));

    acceptAfter<qv::ui::OutputModuleDialog>([](qv::ui::OutputModuleDialog* dialog) {
        EXPECT_EQ(child<QComboBox>(dialog, "omTemplate")->currentText(), QStringLiteral("H.264 High Quality"));
        chooseEntry(child<QComboBox>(dialog, "omFormat"), QStringLiteral("WAV"));
    });
    EXPECT_TRUE(panel->editOutputModule(id));
    EXPECT_EQ(item(id).output.format, qv::services::FormatWav);
    // A format picked by hand no longer matches the template, so the item's template name is
    // cleared.
    EXPECT_TRUE(item(id).output.templateName.isEmpty());

    // The result line resolves for this item; OK stores the template and the policy.
    const QString folder = queue().defaultOutputFolder();
    // The folder field shows the item's own folder, and the preview expands {comp} to "Main" with
    // the suffix of the WAV format chosen above. Typing ".../finals/" with a trailing slash is
    // stored as ".../finals/{comp}", with a single slash.
    acceptAfter<qv::ui::OutputToDialog>([this, folder](qv::ui::OutputToDialog* dialog) {
        EXPECT_EQ(child<QLineEdit>(dialog, "otFolder")->placeholderText(),
                  QStringLiteral("Default: %1").arg(QDir::toNativeSeparators(folder)));
        EXPECT_EQ(child<QLineEdit>(dialog, "otFolder")->text(), environment.root() + QStringLiteral("/out"));
        EXPECT_EQ(child<QLabel>(dialog, "otPreview")->text(), environment.root() + QStringLiteral("/out/Main.wav"));
        child<QLineEdit>(dialog, "otFolder")->setText(environment.root() + QStringLiteral("/finals/"));
        EXPECT_EQ(child<QLabel>(dialog, "otPreview")->text(), environment.root() + QStringLiteral("/finals/Main.wav"));
        dialog->setConflict(qv::services::ConflictOverwrite);
    });
    EXPECT_TRUE(panel->editOutputTo(id));
    EXPECT_EQ(item(id).path, environment.root() + QStringLiteral("/finals/{comp}"));
    EXPECT_EQ(item(id).conflict, qv::services::ConflictOverwrite);

    // Cancelled, or for an item the queue does not know, nothing changes.
    const RenderItem before = item(id);
    // No answer is queued, so each dialog is cancelled and the item must equal the copy taken just
    // before.
    EXPECT_FALSE(panel->editRenderSettings(id));
    EXPECT_FALSE(panel->editOutputModule(id));
    EXPECT_FALSE(panel->editOutputTo(id));
    EXPECT_EQ(item(id), before);
    // The dialog count is noted so that an id the queue lacks, here id + 1000, can be shown to
    // open no dialog at all.
    const qsizetype shown = dialogs.dialogs.size();
    EXPECT_FALSE(panel->editRenderSettings(id + 1000));
    EXPECT_FALSE(panel->editOutputModule(id + 1000));
    EXPECT_FALSE(panel->editOutputTo(id + 1000));
    EXPECT_EQ(dialogs.dialogs.size(), shown);
}

// OK on an untouched Render Settings dialog changes nothing: the item keeps its settings to the last digit, its
// status (a finished item is not queued again) and the queue stays unmodified.
TEST_F(RenderQueueDialogsTest, UntouchedRenderSettingsOkWritesNothing)
{
    // A fractional rate, 30000/1001 or about 29.97 fps, so any value the dialog rounds for display
    // would differ from what is stored.
    const Id comp = newComp(QStringLiteral("Main"), {30000, 1001});
    const Id id = queue().addComposition(comp, QStringLiteral("H.264 High Quality"), QStringLiteral("{comp}"));
    makePanel();

    struct Case
    {
        const char* name;
        std::function<void(qv::services::RenderSettings&)> change;
    };
    // Each case stores something the dialog shows only approximately or keeps out of use: a custom
    // span under a custom range, a custom span kept while the work area is chosen, 29.97 fps
    // (2997/100), which the box rounds, and 300 fps, above the box's range.
    const Case cases[] = {
        {"a custom span between frames",
         [](qv::services::RenderSettings& s) {
             s.range = qv::services::RangeCustom;
             s.customStart = 1.0;
             s.customEnd = 3.0;
         }},
        {"a custom span kept under the work area",
         [](qv::services::RenderSettings& s) {
             s.range = qv::services::RangeWorkArea;
             s.customStart = 0.5;
             s.customEnd = 2.5;
         }},
        {"an own rate the box shows rounded",
         [](qv::services::RenderSettings& s) {
             s.useCompFrameRate = false;
             s.frameRate = {2997, 100};
         }},
        {"an own rate above the box",
         [](qv::services::RenderSettings& s) {
             s.useCompFrameRate = false;
             s.frameRate = {300, 1};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from whatever settings the previous case left, so the cases build on one another.
        qv::services::RenderSettings settings = item(id).settings;
        c.change(settings);
        ASSERT_TRUE(queue().setRenderSettings(id, settings));
        // Marking the item Done and the queue clean makes any write visible, either as a status
        // reset or as a modified queue.
        ASSERT_TRUE(queue().setStatus(id, qv::services::StatusDone));
        queue().setClean();
        const RenderItem before = item(id);

        // An empty change: the dialog is accepted exactly as it opened.
        acceptAfter<qv::ui::RenderSettingsDialog>([](qv::ui::RenderSettingsDialog*) {});
        EXPECT_TRUE(panel->editRenderSettings(id));
        EXPECT_EQ(item(id).settings, before.settings);
        EXPECT_EQ(item(id).status, qv::services::StatusDone);
        EXPECT_FALSE(queue().isModified());
    }
}

TEST_F(RenderQueueDialogsTest, TheContextMenuOpensTheItemDialogs)
{
    const Id comp = newComp(QStringLiteral("Main"), {25, 1});
    queue().addComposition(comp, QStringLiteral("H.264 High Quality"), QStringLiteral("{comp}"));
    makePanel();
    // The centre of the first row, so each menu opens on that item and offers its entries.
    const QPoint row = panel->tree()->visualItemRect(panel->tree()->topLevelItem(0)).center();
    for (const char* entry : {"Render Settings…", "Output Module…", "Output To…"}) {
        // Each round picks one entry by its text from the next menu; the dialog it opens is
        // logged, and with no answer queued it closes unaccepted.
        dialogs.pickMenuText(QString::fromUtf8(entry));
        panel->showContextMenu(row);
    }
    ASSERT_EQ(dialogs.dialogs.size(), 3);
    EXPECT_EQ(dialogs.dialogs[0].objectName, QStringLiteral("renderSettingsDialog"));
    EXPECT_EQ(dialogs.dialogs[1].objectName, QStringLiteral("outputModuleDialog"));
    EXPECT_EQ(dialogs.dialogs[2].objectName, QStringLiteral("outputToDialog"));
}

TEST_F(RenderQueueDialogsTest, TheSaveFrameDialogOffersAlphaOnlyWhereTheFormatHasIt)
{
    // Constructed alone, without the panel, so its format, alpha and resolution controls are
    // tested directly.
    qv::ui::SaveFrameDialog dialog;
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Save Frame As"));
    EXPECT_EQ(dialog.format(), QStringLiteral("png"));
    EXPECT_FALSE(dialog.alpha());
    EXPECT_EQ(dialog.resolution(), 1);

    auto* format = child<QComboBox>(&dialog, "sfFormat");
    auto* alpha = child<QCheckBox>(&dialog, "sfAlpha");
    QTest::mouseClick(alpha, Qt::LeftButton);
    EXPECT_TRUE(dialog.alpha());
    chooseEntry(format, QStringLiteral("TIFF"));
    EXPECT_TRUE(dialog.alpha()) << "TIFF keeps the tick";
    // JPEG has no alpha, so the box is disabled and cleared. Going back to PNG enables it again
    // but does not restore the earlier tick.
    chooseEntry(format, QStringLiteral("JPEG"));
    EXPECT_FALSE(alpha->isEnabled());
    EXPECT_FALSE(alpha->isChecked());
    EXPECT_FALSE(dialog.alpha());
    EXPECT_EQ(dialog.format(), QStringLiteral("jpg"));
    chooseEntry(format, QStringLiteral("PNG"));
    EXPECT_TRUE(alpha->isEnabled());
    EXPECT_FALSE(alpha->isChecked());

    // resolution() reads 4 for Quarter, against 1 at full size.
    chooseEntry(child<QComboBox>(&dialog, "sfResolution"), QStringLiteral("Quarter"));
    EXPECT_EQ(dialog.resolution(), 4);
}

TEST_F(RenderQueueDialogsTest, SaveFrameProposesASafeNameAndReportsTheOutcome)
{
    makePanel();
    // With no active composition nothing opens: the path is empty and the status line says why.
    EXPECT_TRUE(panel->saveFrameAs().isEmpty());
    EXPECT_EQ(recorded.statuses.last(), QStringLiteral("Open a composition to save a frame."));
    EXPECT_TRUE(dialogs.dialogs.isEmpty());

    const Id comp = newComp(QStringLiteral("Main"), {24, 1});
    session.selection()->setActiveComp(comp);
    // 1.5 seconds at 24 fps is frame 36, that is 1 second and 12 frames, which gives the
    // "0-00-01-12" in the proposed name below.
    session.selection()->setCurrentTime(comp, 1.5);
    const QString folder = queue().defaultOutputFolder();
    // frameSaved is awaited rather than checked at once, each time with a limit of 20000 ms, since
    // the write completes after saveFrameAs returns.
    QSignalSpy saved(&queue(), &qv::services::RenderQueue::frameSaved);

    // Accepted unchanged: PNG, and a chosen name without suffix gets one.
    acceptAfter<qv::ui::SaveFrameDialog>([](qv::ui::SaveFrameDialog*) {});
    dialogs.choosePaths({environment.root() + QStringLiteral("/still")});
    const QString path = panel->saveFrameAs();
    // The chosen "/still" has no suffix, so ".png" from the dialog's format is appended.
    EXPECT_EQ(path, environment.root() + QStringLiteral("/still.png"));
    ASSERT_EQ(dialogs.fileChoices.size(), 1);
    // Each file choice is logged as its kind, its title and the proposed path: the default output
    // folder plus the composition name and timecode.
    EXPECT_EQ(dialogs.fileChoices[0],
              (QStringList{"save", "Save Frame As", QDir(folder).filePath(QStringLiteral("Main (0-00-01-12).png"))}));
    QV_WAIT_EQ_WITHIN(saved.size(), 1, 20000);
    EXPECT_EQ(recorded.statuses.last(), QStringLiteral("Saved frame to %1").arg(path));
    EXPECT_TRUE(QFileInfo::exists(path));

    // A name from outside never leaves the default folder.
    struct Case
    {
        const char* compName;
        const char* proposed;
    };
    // A slash, tab and control characters each become "_", and the name ".." becomes one "_", so
    // the proposal stays inside the folder. The new compositions' time is 0, hence "0-00-00-00",
    // and JPEG is chosen, hence ".jpg".
    const Case cases[] = {
        {"Shots/Main", "Shots_Main (0-00-00-00).jpg"},
        {"..", "_ (0-00-00-00).jpg"},
        {"a\tb\x01", "a_b_ (0-00-00-00).jpg"},
    };
    for (const Case& c : cases) {
        const Id other = newComp(QString::fromUtf8(c.compName), {24, 1});
        session.selection()->setActiveComp(other);
        acceptAfter<qv::ui::SaveFrameDialog>([](qv::ui::SaveFrameDialog* dialog) {
            chooseEntry(dialog->findChild<QComboBox*>(QStringLiteral("sfFormat")), QStringLiteral("JPEG"));
        });
        // No path is queued for the file chooser, so the choice is cancelled and saveFrameAs
        // returns an empty string.
        EXPECT_TRUE(panel->saveFrameAs().isEmpty()) << "the file choice was cancelled";
        EXPECT_EQ(dialogs.fileChoices.last()[2], QDir(folder).filePath(QLatin1String(c.proposed))) << c.compName;
    }

    // A suffix of another kind is passed on, and the queue's later failure is shown.
    session.selection()->setActiveComp(comp);
    acceptAfter<qv::ui::SaveFrameDialog>([](qv::ui::SaveFrameDialog*) {});
    dialogs.choosePaths({environment.root() + QStringLiteral("/still.bmp")});
    // The ".bmp" suffix is kept as chosen. The queue takes the request and fails later, and that
    // failure arrives as the second frameSaved and a message box.
    EXPECT_EQ(panel->saveFrameAs(), environment.root() + QStringLiteral("/still.bmp"));
    QV_WAIT_EQ_WITHIN(saved.size(), 2, 20000);
    ASSERT_FALSE(dialogs.dialogs.isEmpty());
    EXPECT_EQ(dialogs.dialogs.last().title, QStringLiteral("Save Frame As"));
    EXPECT_EQ(dialogs.dialogs.last().text,
              QStringLiteral("The frame could not be saved.\nFrames are saved as PNG, JPEG or TIFF."));

    // A target the queue refuses at once (a folder) is reported at once, and nothing is started.
    const QString folderTarget = environment.root() + QStringLiteral("/taken.png");
    // A folder named like an image: the queue refuses it at once, so the error box comes from
    // saveFrameAs itself and frameSaved stays at two.
    ASSERT_TRUE(QDir().mkpath(folderTarget));
    acceptAfter<qv::ui::SaveFrameDialog>([](qv::ui::SaveFrameDialog*) {});
    dialogs.choosePaths({folderTarget});
    EXPECT_TRUE(panel->saveFrameAs().isEmpty());
    EXPECT_EQ(dialogs.dialogs.last().title, QStringLiteral("Save Frame As"));
    EXPECT_EQ(dialogs.dialogs.last().text,
              QStringLiteral("The frame could not be written to %1: not a regular file").arg(folderTarget));
    EXPECT_EQ(saved.size(), 2);
}

} // namespace
} // namespace render_queue_dialogs_test

// The window's project commands offscreen: every prompt by its message id, the close event while a render runs,
// open warnings, revert and the save variants, dialogs opened by name, the missing-footage banner, the import
// report and the recovery offer at start-up.
#include "app/hint_banner.h"
#include "app/main_window.h"
#include "app/preferences.h"
#include "app/recovery_dialog.h"

#include "model/composition.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/item.h"
#include "model/project_data.h"
#include "services/footage_import.h"
#include "services/footage_manager.h"
#include "services/output_module_templates.h"
#include "services/render_queue.h"
#include "services/session.h"
#include "ui/kit/toast_overlay.h"
#include "ui/kit/ui_state.h"

#include "support/qt_printers.h"
#include "support/session_autosave_fixture.h"
#include "support/temp_environment.h"
#include "support/ui_fixtures.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <memory>

namespace project_commands_test {

using qv::model::Id;
using namespace qv::ui;

// What a message box asked.
struct AskedBox
{
    QString id;
    QString text;
    QString detail;
};

// A window on the test's own folders, with scripted dialogs that record the message boxes they answer.
class ProjectCommandsTest : public qv::test::SessionAutosaveFixture
{
protected:
    // The fixture is set up before the window is made, so the window is built inside the test's
    // own folders and settings.
    void SetUp() override
    {
        SessionAutosaveFixture::SetUp();
        makeWindow();
    }
    void TearDown() override
    {
        // The window goes before the fixture is torn down, so anything it does while being
        // destroyed still happens inside the test's folders.
        window.reset();
        SessionAutosaveFixture::TearDown();
    }

    // Called again after window.reset() by tests that must change preferences or leave recoverable
    // work before a window exists.
    void makeWindow() { window = std::make_unique<MainWindow>(); }
    // Valid only while window is set; each call reaches the session the window holds now, so it
    // follows any project the window has opened, reverted or replaced.
    qv::services::Session& current() { return *window->sessionObject(); }

    // Answers the next message box by clicking the button at index, recording what it asked.
    void answerBox(int index)
    {
        // Each call queues one answer; tests queue several in the order the boxes will appear, as
        // the close test queues Stop Render and Close and then Cancel for the unsaved-changes box
        // that follows.
        dialogs.answer([this, index](QDialog* dialog) {
            auto* box = qobject_cast<QMessageBox*>(dialog);
            // A dialog that is not a message box still gets an answer, Rejected, so the code under
            // test goes on and the failure is reported instead of a hang.
            if (!box) {
                ADD_FAILURE() << "expected a message box, got " << dialog->objectName().toStdString();
                return int(QDialog::Rejected);
            }
            // The object name is the message id that boxIds compares, so tests check which prompt
            // appeared without depending on its wording.
            boxes.append({box->objectName(), box->text(), box->informativeText()});
            // Buttons are found by their object name, so index is the window's own numbering; in
            // the unsaved-changes box, for example, 0 is Save, 1 Don't Save and 2 Cancel.
            box->findChild<QPushButton*>(QStringLiteral("messageButton%1").arg(index))->click();
            // The result set by the click is what the scripted run hands back to the window as the
            // box's answer.
            return box->result();
        });
    }
    QStringList boxIds() const
    {
        // Ids in the order the boxes were asked, so a test can compare the whole sequence at once.
        QStringList ids;
        for (const AskedBox& box : boxes)
            ids << box.id;
        return ids;
    }

    void modify()
    {
        // Each call adds a composition with a new name, "Edit 1", "Edit 2" and so on, which marks
        // the session modified; the assert makes sure the unsaved-changes prompts that tests
        // expect will really be asked.
        qv::model::CompSettings settings;
        settings.name = QStringLiteral("Edit %1").arg(++edits);
        settings.size = QSize(64, 36);
        // The ASSERT below only leaves this helper on failure; callers go on after a failed
        // modify.
        current().project()->newComposition(settings, 0);
        ASSERT_TRUE(current().isModified());
    }

    // A project file written by a session of its own; extra edits the JSON before it is written back.
    QString writeProjectFile(const QString& name, const std::function<void(QJsonObject&)>& extra = {})
    {
        // A session of its own writes the file, so the window's session and its modified state are
        // untouched.
        const QString file = path(name);
        {
            qv::services::Session writer;
            qv::model::CompSettings settings;
            settings.name = QStringLiteral("Main");
            writer.project()->newComposition(settings, 0);
            // The writer is closed before the file is edited or opened by the window.
            EXPECT_TRUE(writer.saveAs(file).ok());
            writer.close();
        }
        // The JSON is rewritten after the save, so what the window later opens carries the edit;
        // withWarnings, for example, swaps in a render queue.
        if (extra) {
            QJsonObject object = readObject(file);
            extra(object);
            EXPECT_TRUE(writeFile(file, QJsonDocument(object).toJson()));
        }
        return file;
    }

    QString toast() const
    {
        // The newest overlay is the latest notice; tests delete all overlays first when they need
        // to see that nothing new appeared.
        const QList<ToastOverlay*> toasts = window->findChildren<ToastOverlay*>();
        return toasts.isEmpty() ? QString() : toasts.constLast()->text();
    }

    // A long render of a composition into the test's "out" folder, started and held paused on its first item.
    void startHeldRender()
    {
        // 120 seconds at 25 frames per second is 3000 frames, far more than can finish while the
        // test runs, so the render is sure to still be going.
        qv::model::CompSettings settings;
        settings.name = QStringLiteral("Long");
        settings.size = QSize(320, 180);
        settings.frameRate = {25, 1};
        settings.duration = 120.0;
        qv::services::RenderItem item;
        // Adding the composition also leaves the session modified, which the close and open tests
        // rely on.
        item.comp = current().project()->newComposition(settings, 0);
        ASSERT_TRUE(qv::services::outputModuleTemplate(QStringLiteral("ProRes 422"), item.output));
        // Output goes to the "out" folder that outputFiles lists, so a test can check that no
        // partial file is left behind.
        item.path = folder(QStringLiteral("out")) + QStringLiteral("/{comp}");
        qv::services::RenderQueue* queue = current().renderQueue();
        queue->insertItem(item);
        QSignalSpy started(queue, &qv::services::RenderQueue::itemStarted);
        ASSERT_TRUE(queue->start().ok());
        // The render only counts as started once itemStarted fires; waiting for it gives the item
        // a file being written before the pause.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !started.isEmpty(); }, 20000));
        // Paused, the queue still counts as running, which the assert checks; this keeps the
        // render alive and in place for the close and quit questions.
        queue->pause();
        ASSERT_TRUE(queue->isRunning());
    }
    QStringList outputFiles() const
    {
        // Hidden files are listed too, so a half-written output whose name is hidden would still
        // fail the empty check.
        return QDir(QDir(environment.root()).filePath(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden);
    }

    // Records each dialog run with its object name and title, and each file prompt as its mode,
    // title and proposed path.
    qv::test::ScriptedDialogs dialogs;
    QList<AskedBox> boxes;
    std::unique_ptr<MainWindow> window;
    // Counter that keeps composition names from modify distinct.
    int edits = 0;
};

TEST_F(ProjectCommandsTest, TheUnsavedChangesQuestionComesAfterTheFileAndItsAnswerDecides)
{
    // The other project is written first, before modify, so that writing it leaves the window's
    // session untouched.
    const QString other = writeProjectFile(QStringLiteral("p/Other.qvfray"));
    modify();

    // Cancelling the file dialog asks nothing.
    EXPECT_FALSE(window->openProject(QString()));
    // No path is queued, so the open dialog is cancelled; because the file is chosen before the
    // unsaved question, nothing is asked.
    EXPECT_TRUE(boxes.isEmpty());
    ASSERT_EQ(dialogs.fileChoices.size(), 1);
    // The second entry of a recorded file choice is the dialog title.
    EXPECT_EQ(dialogs.fileChoices.constFirst().value(1), QStringLiteral("Open Project"));

    // Cancel keeps the project; Save on an untitled project runs Save As, whose cancel also stops the open.
    dialogs.choosePaths({other});
    // Index 2 is Cancel.
    answerBox(2);
    EXPECT_FALSE(window->openProject(QString()));
    dialogs.choosePaths({other});
    // Index 0 is Save; the project is untitled, so Save As opens, and with no path queued it is
    // cancelled, which stops the open too.
    answerBox(0);
    EXPECT_FALSE(window->openProject(QString()));
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes.constFirst().id, QStringLiteral("unsavedChanges"));
    EXPECT_EQ(boxes.constFirst().text, QStringLiteral("Save the changes to \"Untitled\"?"));
    EXPECT_EQ(boxes.constFirst().detail, QStringLiteral("Your changes will be lost if you don't save them."));
    EXPECT_TRUE(current().isModified());
    EXPECT_TRUE(current().filePath().isEmpty());

    // Save with a name saves the work, then opens the other project.
    const QString kept = path(QStringLiteral("p/Kept.qvfray"));
    // Save, and the Save As dialog gets the kept path; openProject is given its file, so no open
    // dialog runs.
    answerBox(0);
    dialogs.choosePaths({kept});
    EXPECT_TRUE(window->openProject(other));
    EXPECT_TRUE(QFileInfo::exists(kept));
    EXPECT_EQ(current().filePath(), other);
    // The dialog folder remembered in settings follows the folder of the opened project.
    EXPECT_EQ(QSettings().value(QStringLiteral("session/dialogFolder")).toString(), QFileInfo(other).absolutePath());

    // Don't Save discards.
    modify();
    // Index 1 is Don't Save.
    answerBox(1);
    EXPECT_TRUE(window->openProject(kept));
    EXPECT_EQ(current().filePath(), kept);
    EXPECT_FALSE(current().isModified());
}

TEST_F(ProjectCommandsTest, ClosingDuringARenderAsksFirstAndLeavesNoPartialOutput)
{
    startHeldRender();
    // The fatal assert inside the helper only returns from the helper, so the test checks for it
    // and stops here.
    if (HasFatalFailure())
        return;
    window->show();
    ASSERT_TRUE(current().isModified());

    // Keep Rendering, then Stop Render and Close with Cancel in the unsaved-changes box: the render goes on.
    answerBox(1);
    EXPECT_FALSE(window->close());
    // Index 0 is Stop Render and Close; the unsaved-changes box comes after it and Cancel then
    // keeps both the window and the render.
    answerBox(0);
    answerBox(2);
    EXPECT_FALSE(window->close());
    EXPECT_EQ(boxIds(), (QStringList{"closeWhileRendering", "closeWhileRendering", "unsavedChanges"}));
    EXPECT_EQ(boxes.constFirst().text, QStringLiteral("The render queue is still rendering."));
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(current().renderQueue()->isRunning());

    // Saved, only the render question is asked; the queue stops, the window closes and the file being written goes.
    dialogs.choosePaths({path(QStringLiteral("p/Render.qvfray"))});
    // Saving clears the modified state, so the next close only asks about the render.
    ASSERT_TRUE(window->saveProjectAs());
    ASSERT_FALSE(current().isModified());
    boxes.clear();
    answerBox(0);
    EXPECT_TRUE(window->close());
    EXPECT_EQ(boxIds(), QStringList{"closeWhileRendering"});
    EXPECT_FALSE(current().renderQueue()->isRunning());
    // The output the paused item had started is removed when the render is stopped by closing.
    EXPECT_TRUE(outputFiles().isEmpty()) << outputFiles().join(',').toStdString();
    // Closing stores the window geometry in settings.
    EXPECT_TRUE(QSettings().contains(QStringLiteral("window/geometry")));

    // Closed once, a further close event is accepted at once and late import reports are ignored.
    EXPECT_TRUE(window->close());
    // The dialog count before the late report; an unchanged count shows the report opened nothing.
    const qsizetype asked = dialogs.dialogs.size();
    qv::services::ImportReport report;
    report.failed.append({QStringLiteral("/x/y.png"), 0, QStringLiteral("broken")});
    window->showImportReport(report);
    EXPECT_EQ(dialogs.dialogs.size(), asked);
}

TEST_F(ProjectCommandsTest, OpenTellsItsWarningsAndRefusesWhileTheQueueRenders)
{
    // Each queued item with an unknown conflict policy adds one warning.
    auto withWarnings = [](int count) {
        // Each item refers to composition 1 and gets its own unknown conflict policy,
        // "sometimes0", "sometimes1" and so on, so every item adds one warning.
        return [count](QJsonObject& object) {
            QJsonArray queue;
            for (int i = 0; i < count; ++i)
                queue.append(QJsonObject{{QStringLiteral("comp"), 1.0},
                                         {QStringLiteral("conflict"), QStringLiteral("sometimes%1").arg(i)}});
            object.insert(QStringLiteral("renderQueue"), queue);
        };
    };
    const struct
    {
        int warnings;
        QString message;
    } cases[] = {
        {1, QStringLiteral("Opened with 1 warning: %1")},
        {3, QStringLiteral("Opened with 3 warnings; the first: %1")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.warnings);
        const QString file =
            writeProjectFile(QStringLiteral("w/Warn%1.qvfray").arg(c.warnings), withWarnings(c.warnings));
        ASSERT_TRUE(window->openProject(file));
        const QStringList warnings = current().loadWarnings();
        ASSERT_EQ(warnings.size(), c.warnings) << warnings.join('\n').toStdString();
        EXPECT_EQ(window->statusBar()->currentMessage(), c.message.arg(warnings.constFirst()));
        // Load warnings go to the status bar, not to a notice.
        EXPECT_TRUE(toast().isEmpty());
    }

    const QString before = current().filePath();
    const QString other = writeProjectFile(QStringLiteral("w/Other.qvfray"));
    startHeldRender();
    if (HasFatalFailure())
        return;
    // Don't Save in the unsaved-changes box, then OK in the failure box; the refusal comes after
    // the unsaved question.
    answerBox(1);
    answerBox(0);
    EXPECT_FALSE(window->openProject(other));
    ASSERT_EQ(boxIds(), (QStringList{"unsavedChanges", "openProjectFailed"}));
    EXPECT_EQ(boxes.at(1).text, QStringLiteral("\"%1\" could not be opened.").arg(QDir::toNativeSeparators(other)));
    EXPECT_EQ(boxes.at(1).detail, QStringLiteral("The render queue is running."));
    // The failed open leaves the current project in place.
    EXPECT_EQ(current().filePath(), before);
    // Stops the held render so the test does not end with the queue still running.
    current().renderQueue()->stop();
}

TEST_F(ProjectCommandsTest, OpeningACutOffFileSaysItIsDamagedAndWhereItsAutoSaveCopiesAre)
{
    const QString file = writeProjectFile(QStringLiteral("cut/Shot.qvfray"));
    QFile whole(file);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    // The whole file is kept so an intact copy can be placed among the auto-save copies.
    const QByteArray bytes = whole.readAll();
    whole.close();
    const QString copies = QDir(QFileInfo(file).absolutePath()).filePath(QStringLiteral("Auto-Save"));
    // The copy sits in the Auto-Save folder next to the project, the folder the failure message
    // names.
    ASSERT_TRUE(writeFile(QDir(copies).filePath(QStringLiteral("Shot auto-save 2.qvfray")), bytes));
    // Only the first 100 bytes are written back, so the message reports the file cut off at byte
    // 100.
    ASSERT_TRUE(writeFile(file, bytes.left(100)));

    answerBox(0);
    EXPECT_FALSE(window->openProject(file));
    ASSERT_EQ(boxIds(), QStringList{"openProjectFailed"});
    EXPECT_EQ(boxes.at(0).detail,
              QStringLiteral("%1 is not a Frayline project (the file is damaged: it is cut off at byte 100). Auto-save "
                             "copies of it are kept in %2.")
                  .arg(QDir::toNativeSeparators(file), QDir::toNativeSeparators(copies)));
}

TEST_F(ProjectCommandsTest, RevertAndTheSaveVariants)
{
    // Untitled: revert does nothing, a copy is proposed in the dialog folder and leaves the session untitled.
    EXPECT_FALSE(window->revertProject());
    const QString documents = window->dialogFolder();
    const QString copy = path(QStringLiteral("s/Copy.qvfray"));
    dialogs.choosePaths({copy});
    EXPECT_TRUE(window->saveProjectCopy());
    ASSERT_EQ(dialogs.fileChoices.size(), 1);
    // Mode "save", the title, and a proposed name of "Untitled copy.qvfray" in the current dialog
    // folder.
    EXPECT_EQ(dialogs.fileChoices.at(0),
              (QStringList{"save", "Save a Copy", QDir(documents).filePath(QStringLiteral("Untitled copy.qvfray"))}));
    EXPECT_TRUE(QFileInfo::exists(copy));
    // Saving a copy does not give the session a file path.
    EXPECT_TRUE(current().filePath().isEmpty());
    EXPECT_EQ(toast(), QStringLiteral("Copy saved to %1").arg(QDir::toNativeSeparators(copy)));

    // Save of an untitled project is Save As: no "Saved" notice.
    const QString shot = path(QStringLiteral("s/Shot.qvfray"));
    modify();
    dialogs.choosePaths({shot});
    EXPECT_TRUE(window->saveProject());
    // The proposed name is now in the folder where the copy went, since saving the copy moved the
    // dialog folder there.
    EXPECT_EQ(dialogs.fileChoices.at(1).value(2),
              QDir(QFileInfo(copy).absolutePath()).filePath(QStringLiteral("Untitled.qvfray")));
    EXPECT_EQ(current().filePath(), shot);
    EXPECT_NE(toast(), QStringLiteral("Saved"));
    modify();
    // Now titled, Save writes in place without a dialog and shows "Saved".
    EXPECT_TRUE(window->saveProject());
    EXPECT_EQ(toast(), QStringLiteral("Saved"));

    // A modified project asks; Cancel keeps the edit, Revert reopens. A clean one reopens without asking.
    modify();
    // Index 1 is Cancel in the revert box, index 0 Revert.
    answerBox(1);
    EXPECT_FALSE(window->revertProject());
    EXPECT_TRUE(current().isModified());
    answerBox(0);
    EXPECT_TRUE(window->revertProject());
    EXPECT_FALSE(current().isModified());
    EXPECT_EQ(boxIds(), (QStringList{"revertProject", "revertProject"}));
    EXPECT_EQ(boxes.constFirst().text, QStringLiteral("Go back to the saved version of \"Shot\"?"));
    // A clean project reverts without asking, so the count of boxes stays at two.
    EXPECT_TRUE(window->revertProject());
    EXPECT_EQ(boxes.size(), 2);
    EXPECT_EQ(toast(), QStringLiteral("Reverted to the saved project"));

    // "Shot.qvfray" becomes "Shot 02.qvfray" in the same folder and the session moves to it.
    EXPECT_TRUE(window->incrementAndSave());
    EXPECT_EQ(current().filePath(), path(QStringLiteral("s/Shot 02.qvfray")));
    EXPECT_EQ(toast(), QStringLiteral("Saved as Shot 02.qvfray"));

    // A failed write reports once and returns false.
    const QString blocked = path(QStringLiteral("s/blocked"));
    // A plain file named blocked stands where a folder would be, so nothing can be written inside
    // it.
    ASSERT_TRUE(writeFile(blocked, "not a folder"));
    answerBox(0);
    // One failure box is answered; writeProject returns false after reporting.
    EXPECT_FALSE(window->writeProject(blocked + QStringLiteral("/Inside.qvfray"), false));
    EXPECT_EQ(boxIds().constLast(), QStringLiteral("saveFailed"));
    EXPECT_FALSE(boxes.constLast().detail.isEmpty());
}

TEST_F(ProjectCommandsTest, DialogsOpenByTheirExactName)
{
    const struct
    {
        const char* name;
        // The dialog that runs, or empty.
        const char* dialog;
        const char* notice;
    } cases[] = {
        {"about", "aboutDialog", ""},
        {"projectSettings", "projectSettingsDialog", ""},
        {"import", "importDialog", ""},
        {"newSolid", "solidSettingsDialog", ""},
        // Nothing selected: a new solid, and no footage to interpret.
        {"solidSettings", "solidSettingsDialog", ""},
        {"interpretFootage", "", "Select a footage item in the Project panel first"},
        {"compositionSettings", "", "Open a composition first"},
        {"newComposition", "compositionSettingsDialog", ""},
        {"Preferences", "", ""},
        {"About", "", ""},
        {"", "", ""},
    };
    // Notices and dialog records are cleared before each case, so each case sees only what its own
    // name caused.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qDeleteAll(window->findChildren<ToastOverlay*>());
        dialogs.dialogs.clear();
        // Names match exactly: "Preferences", "About" and the empty name open nothing and show no
        // notice.
        window->openDialogByName(QString::fromLatin1(c.name));
        QStringList ran;
        for (const auto& dialog : std::as_const(dialogs.dialogs))
            ran << dialog.objectName;
        // An empty dialog entry means no dialog may run at all.
        EXPECT_EQ(ran, QString::fromLatin1(c.dialog).isEmpty() ? QStringList() : QStringList{c.dialog});
        EXPECT_EQ(toast(), QString::fromLatin1(c.notice));
    }
}

TEST_F(ProjectCommandsTest, AMissingClipRaisesTheBannerWhoseLinkSelectsIt)
{
    const QString file = path(QStringLiteral("m/Missing.qvfray"));
    // The footage item's id, kept so the test can check that the banner's link selects it.
    Id item = 0;
    {
        qv::services::Session writer;
        qv::model::ItemFootage footage;
        footage.kind = qv::model::FootageKindStill;
        // The file is never created, so the footage is missing when the project opens.
        footage.path = path(QStringLiteral("m/gone.png"));
        footage.width = 4;
        footage.height = 4;
        item = writer.project()->importFootage(footage, QStringLiteral("gone"), 0);
        ASSERT_TRUE(writer.saveAs(file).ok());
    }
    window->show();
    ASSERT_TRUE(window->openProject(file));
    HintBanner* banner = window->banner();
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->findChild<QLabel*>(QStringLiteral("hintBannerText"))->text(),
              QStringLiteral("1 footage file is missing. It is shown as colour bars."));
    auto* link = banner->findChild<QToolButton*>(QStringLiteral("hintBannerLink"));
    EXPECT_EQ(link->text(), QStringLiteral("Find..."));

    // Shown again, the banner keeps one connection: the link acts once.
    window->showMissingFootage();
    QSignalSpy selected(current().selection(), &qv::model::Selection::itemsChanged);
    link->click();
    EXPECT_EQ(current().selection()->items(), QList<Id>{item});
    EXPECT_EQ(selected.size(), 1);
    // The link also shows the project panel where the selected item is listed.
    EXPECT_TRUE(window->isPanelShown(QStringLiteral("project")));
}

TEST_F(ProjectCommandsTest, NewProjectsTakeCustomisedLabelsWithoutAnUndoEntry)
{
    // The labels of the project the window started with serve as the defaults.
    const QStringList defaults = current().project()->snapshot()->settings.labelNames;
    // Default preferences leave the project's own labels.
    ASSERT_TRUE(window->newProject());
    EXPECT_EQ(current().project()->snapshot()->settings.labelNames, defaults);

    // The window is dropped before the preferences are changed and made again afterwards.
    window.reset();
    Preferences preferences = Preferences::load();
    preferences.labelNames[0] = QStringLiteral("Hero");
    preferences.labelColors[1] = QColor(1, 2, 3);
    preferences.save();
    makeWindow();
    modify();
    // Don't Save, so the edit made by modify does not block the new project.
    answerBox(1);
    ASSERT_TRUE(window->newProject());
    const qv::model::ProjectSettings settings = current().project()->snapshot()->settings;
    // Preference slots land one place up in the project's lists: preference label 0 becomes
    // project label 1, preference colour 1 becomes project colour 2, and project label 0 keeps its
    // default.
    EXPECT_EQ(settings.labelNames.value(0), defaults.value(0));
    EXPECT_EQ(settings.labelNames.value(1), QStringLiteral("Hero"));
    EXPECT_EQ(settings.labelColors.value(2), QColor(1, 2, 3));
    // The labels are applied without an undo entry and leave the project unmodified.
    EXPECT_FALSE(current().project()->canUndo());
    EXPECT_FALSE(current().isModified());

    // Closing the project is a plain new one.
    modify();
    answerBox(1);
    // closeProject gives the plain defaults even with customised preferences.
    ASSERT_TRUE(window->closeProject());
    EXPECT_EQ(current().project()->snapshot()->settings.labelNames, defaults);
}

TEST_F(ProjectCommandsTest, ProjectSettingsApplyAndTheTimeDisplayIsStored)
{
    dialogs.answer([](QDialog* dialog) {
        // The dialog is changed by its controls' object names, then accepted.
        auto* rate = dialog->findChild<QComboBox*>(QStringLiteral("project.sampleRate"));
        rate->setCurrentIndex(rate->findData(44100));
        auto* display = dialog->findChild<QComboBox*>(QStringLiteral("project.timeDisplay"));
        // The display combo's data is a flag; false selects the non-timecode display.
        display->setCurrentIndex(display->findData(false));
        dialog->accept();
        return dialog->result();
    });
    window->showProjectSettings();
    EXPECT_EQ(current().project()->snapshot()->settings.sampleRate, 44100);
    // The choice reaches both the UI state and the window's preferences.
    EXPECT_FALSE(window->uiStateObject()->showTimecode());
    EXPECT_FALSE(window->preferences().showTimecode);
    // Kept for the next start.
    qv::test::rereadSettingsFromDisk();
    EXPECT_FALSE(Preferences::load().showTimecode);

    // Cancelled, nothing changes.
    window->showProjectSettings();
    EXPECT_EQ(current().project()->snapshot()->settings.sampleRate, 44100);
    EXPECT_FALSE(window->uiStateObject()->showTimecode());
}

TEST_F(ProjectCommandsTest, ImportReportsListFailuresOrSayTheSummary)
{
    qv::services::ImportReport failed;
    // One file imported and one failed; only failures become rows in the report.
    failed.imported.append({QStringLiteral("/a/ok.png"), 5, QString()});
    failed.failed.append({QStringLiteral("/a/bad.png"), 0, QStringLiteral("Not a picture")});
    QList<QPair<QString, QString>> rows;
    // The handler reads the rows and closes the report as Rejected.
    dialogs.answer([&rows](QDialog* dialog) {
        auto* tree = dialog->findChild<QTreeWidget*>(QStringLiteral("reportRows"));
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            rows.append({tree->topLevelItem(i)->text(0), tree->topLevelItem(i)->text(1)});
        return int(QDialog::Rejected);
    });
    window->showImportReport(failed);
    ASSERT_EQ(dialogs.dialogs.size(), 1);
    EXPECT_EQ(dialogs.dialogs.at(0).objectName, QStringLiteral("reportDialog"));
    EXPECT_EQ(dialogs.dialogs.at(0).title, QStringLiteral("Import Report"));
    EXPECT_EQ(rows, (QList<QPair<QString, QString>>{{QStringLiteral("/a/bad.png"), QStringLiteral("Not a picture")}}));

    qv::services::ImportReport fine;
    fine.imported.append({QStringLiteral("/a/ok.png"), 5, QString()});
    // With no failures there is no dialog, only a notice with the report's summary.
    window->showImportReport(fine);
    EXPECT_EQ(toast(), fine.summary());

    // Cancelled before anything came in: silence.
    qDeleteAll(window->findChildren<ToastOverlay*>());
    qv::services::ImportReport cancelled;
    cancelled.cancelled = true;
    // A report cancelled before anything was imported shows neither a notice nor a dialog.
    window->showImportReport(cancelled);
    EXPECT_TRUE(toast().isEmpty());
    EXPECT_EQ(dialogs.dialogs.size(), 1);
}

TEST_F(ProjectCommandsTest, ImportMultipleFilesRepeatsUntilCancelledAndRemembersOnlyOnAccept)
{
    const QString footage = folder(QStringLiteral("footage"));
    // Two small pictures to import, one per accepted dialog.
    for (const char* name : {"a.png", "b.png"}) {
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        ASSERT_TRUE(picture.save(footage + QLatin1Char('/') + QLatin1String(name)));
    }

    // Cancelled: nothing is remembered.
    window->importWithDialog(false);
    ASSERT_EQ(dialogs.dialogs.size(), 1);
    EXPECT_EQ(dialogs.dialogs.at(0).objectName, QStringLiteral("importDialog"));
    EXPECT_EQ(dialogs.dialogs.at(0).title, QStringLiteral("Import File"));
    // Since the dialog was never accepted, no import folder is stored.
    EXPECT_FALSE(QSettings().contains(QStringLiteral("import/dialogFolder")));

    QStringList openedIn;
    auto pick = [&](const QString& name) {
        // Records the folder each dialog opens in, then picks the file in the footage folder and
        // accepts.
        dialogs.answer([&openedIn, footage, name](QDialog* dialog) {
            auto* files = qobject_cast<QFileDialog*>(dialog);
            openedIn << files->directory().absolutePath();
            files->setDirectory(footage);
            files->selectFile(name);
            static_cast<QDialog*>(files)->accept();
            return files->result();
        });
    };
    pick(QStringLiteral("a.png"));
    pick(QStringLiteral("b.png"));
    // Multiple import asks again after each accepted file: a.png and b.png are accepted and the
    // third dialog, with no answer, ends it, giving three more dialogs.
    window->importWithDialog(true);
    ASSERT_EQ(dialogs.dialogs.size(), 4);
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(dialogs.dialogs.at(i).title, QStringLiteral("Import Multiple Files")) << i;
    ASSERT_EQ(openedIn.size(), 2);
    // The second dialog opens where the first was accepted.
    EXPECT_EQ(openedIn.at(1), footage);
    EXPECT_EQ(QSettings().value(QStringLiteral("import/dialogFolder")).toString(), footage);
    // Importing runs on after the dialogs, so the test waits for both items to arrive.
    EXPECT_TRUE(QTest::qWaitFor([&] { return current().project()->snapshot()->items.size() == 2; }, 20000));
}

TEST_F(ProjectCommandsTest, ThemeNamesOtherThanLightBecomeDark)
{
    const struct
    {
        const char* given;
        const char* stored;
    } cases[] = {{"light", "light"}, {"Light", "dark"}, {"", "dark"}, {"dark", "dark"}};
    for (const auto& c : cases) {
        // Only the exact lowercase "light" is kept; "Light", the empty name and any other become
        // "dark", in preferences and in settings alike.
        SCOPED_TRACE(c.given);
        Preferences preferences = window->preferences();
        preferences.theme = QString::fromLatin1(c.given);
        window->applyTheme(preferences);
        EXPECT_EQ(window->preferences().theme, QString::fromLatin1(c.stored));
        EXPECT_EQ(QSettings().value(QStringLiteral("appearance/theme")).toString(), QString::fromLatin1(c.stored));
    }
}

// Work left by a process that ended: a saved project whose newer auto-save copy sits under a dead process's lock.
class RecoveryOfferTest : public ProjectCommandsTest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up directly, skipping ProjectCommandsTest::SetUp, so the window
        // is only made once the leftover work exists.
        SessionAutosaveFixture::SetUp();
        project = path(QStringLiteral("r/Shot.qvfray"));
        {
            qv::services::Session crashed;
            // Saved first, then edited, so the auto-save copy holds a composition the saved file
            // lacks.
            ASSERT_TRUE(crashed.saveAs(project).ok());
            qv::model::CompSettings settings;
            crashed.project()->newComposition(settings, 0);
            ASSERT_FALSE(autosaveAndWait(crashed).isEmpty());
            crashed.close();
        }
        // The saved file is backdated ten minutes, so the auto-save copy is the newer one.
        setModified(project, QDateTime::currentDateTime().addSecs(-600));
        // A lock naming a process that has ended makes the work look left by a crash.
        plantLock(project + QStringLiteral(".lock"), QByteArray::number(deadChild()));
        ASSERT_EQ(qv::services::Session::findRecoverableWork().size(), 1);
        makeWindow();
    }

    void answerRecovery(const char* button)
    {
        dialogs.answer([this, button](QDialog* dialog) {
            // The single row must already be current, so the buttons act on it without a click on
            // the list.
            auto* list = dialog->findChild<QTreeWidget*>(QStringLiteral("recoveryList"));
            EXPECT_EQ(list->topLevelItemCount(), 1);
            EXPECT_EQ(list->currentItem(), list->topLevelItem(0));
            // Column 0 holds the project name and column 2 its location.
            rowTexts = {list->topLevelItem(0)->text(0), list->topLevelItem(0)->text(2)};
            dialog->findChild<QPushButton*>(QString::fromLatin1(button))->click();
            return dialog->result();
        });
    }

    QString project;
    QStringList rowTexts;
};

TEST_F(RecoveryOfferTest, NotNowOffersAgainAndDiscardAllEndsTheOffer)
{
    answerRecovery("recoveryLater");
    // Not Now opens nothing and leaves the session untitled; the work stays on offer.
    EXPECT_FALSE(window->offerRecovery());
    EXPECT_EQ(dialogs.dialogs.constLast().objectName, QStringLiteral("recoveryDialog"));
    EXPECT_EQ(rowTexts, (QStringList{"Shot", QDir::toNativeSeparators(QFileInfo(project).absolutePath())}));
    EXPECT_TRUE(current().filePath().isEmpty());

    answerRecovery("recoveryDiscard");
    EXPECT_FALSE(window->offerRecovery());
    // Discard All removes the dead lock, so the offer ends.
    EXPECT_FALSE(QFileInfo::exists(project + QStringLiteral(".lock")));
    EXPECT_EQ(dialogs.dialogs.size(), 2);

    // The next start offers nothing.
    EXPECT_FALSE(window->offerRecovery());
    // Nothing is left to offer, so no dialog runs.
    EXPECT_EQ(dialogs.dialogs.size(), 2);
}

TEST_F(RecoveryOfferTest, OpenRecoversTheCopyAsModifiedWork)
{
    answerRecovery("recoveryOpen");
    // Open makes the project path current but marks the session modified, so the recovered copy is
    // not yet the saved file.
    EXPECT_TRUE(window->offerRecovery());
    EXPECT_EQ(current().filePath(), project);
    EXPECT_TRUE(current().isModified());
    // The one item is the composition added after the save, present only in the copy.
    EXPECT_EQ(current().project()->snapshot()->items.size(), 1);
    EXPECT_EQ(toast(), QStringLiteral("Recovered \"Shot\" from its automatic save. Save it to keep it."));
}

// Untitled work has no project path whose lock could be cleared: Discard All must still end its offer.
TEST_F(ProjectCommandsTest, DiscardAllAlsoEndsTheOfferOfUntitledWork)
{
    const QString root = qv::services::Session::autosaveRootFolder();
    // An auto-save copy in the auto-save root folder with an unsaved lock from a dead process
    // stands for untitled work.
    ASSERT_TRUE(writeFile(QDir(root).filePath(QStringLiteral("Untitled auto-save 1.qvfray")), "{}"));
    plantLock(QDir(root).filePath(QStringLiteral("unsaved.lock")), QByteArray::number(deadChild()));
    ASSERT_EQ(qv::services::Session::findRecoverableWork().size(), 1);

    QString location;
    dialogs.answer([&location](QDialog* dialog) {
        location = dialog->findChild<QTreeWidget*>(QStringLiteral("recoveryList"))->topLevelItem(0)->text(2);
        dialog->findChild<QPushButton*>(QStringLiteral("recoveryDiscard"))->click();
        return dialog->result();
    });
    EXPECT_FALSE(window->offerRecovery());
    // Untitled work shows "Never saved" as its location.
    EXPECT_EQ(location, QStringLiteral("Never saved"));
    EXPECT_TRUE(qv::services::Session::findRecoverableWork().isEmpty());
    EXPECT_FALSE(window->offerRecovery());
    EXPECT_EQ(dialogs.dialogs.size(), 1);
}

// As a logout ends the program: nothing is asked, a dialog left open is answered as Escape answers it, the render
// stops as its own stop does and the work, render queue included, waits in a copy that the next start offers.
TEST_F(ProjectCommandsTest, QuittingWithoutPromptsKeepsTheWorkAndStopsTheRender)
{
    const QString file = path(QStringLiteral("q/Quit.qvfray"));
    // Saving first gives the project a file and a lock, which the quit must remove.
    dialogs.choosePaths({file});
    ASSERT_TRUE(window->saveProjectAs());
    startHeldRender();
    if (HasFatalFailure())
        return;
    window->show();
    // The saved file is backdated, so the copy written on quitting is newer and is offered.
    setModified(file, QDateTime::currentDateTime().addSecs(-600));
    // A modal dialog opened directly, not through the scripted dialogs, stands for one the user
    // left open.
    auto* open = new QDialog(window.get());
    open->setWindowModality(Qt::ApplicationModal);
    open->show();
    ASSERT_EQ(QApplication::activeModalWidget(), open);
    const qsizetype asked = dialogs.dialogs.size();

    QString error;
    // Returns true with no error text when the work was kept.
    EXPECT_TRUE(window->quitWithoutPrompts(&error));
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(dialogs.dialogs.size(), asked);
    EXPECT_FALSE(open->isVisible());
    // The open dialog ends as Rejected, as Escape would end it.
    EXPECT_EQ(open->result(), int(QDialog::Rejected));
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(current().renderQueue()->isRunning());
    EXPECT_TRUE(outputFiles().isEmpty()) << outputFiles().join(',').toStdString();
    EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral(".lock")));
    EXPECT_TRUE(QSettings().contains(QStringLiteral("window/geometry")));

    // The copy is looked up for this file, and its render queue is read from the saved JSON.
    const QList<qv::services::RecoveryItem> found = qv::services::Session::findRecoverableWork(file);
    ASSERT_EQ(found.size(), 1);
    const QJsonArray queue = readObject(found[0].autosavePath).value(QStringLiteral("renderQueue")).toArray();
    ASSERT_EQ(queue.size(), 1);
    // The item is kept with status "stopped", as its own stop leaves it.
    EXPECT_EQ(queue[0].toObject().value(QStringLiteral("status")).toString(), QStringLiteral("stopped"));

    // Once ended, a second signal changes nothing.
    EXPECT_TRUE(window->quitWithoutPrompts());
}

} // namespace project_commands_test

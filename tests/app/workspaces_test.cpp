// Workspaces on the real main window: the five built-in layouts and their sizing, the state record and its refusals,
// switching with remembered changes, saving, resetting and deleting, start-up restore and the switcher.
#include "app/main_window.h"

#include "ui/kit/panel_interface.h"
#include "ui/kit/segmented_control.h"

#include "support/full_disk.h"
#include "support/qt_printers.h"
#include "support/temp_environment.h"
#include "support/ui_fixtures.h"
#include "support/wait_conditions.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QDockWidget>
#include <QIODevice>
#include <QMessageBox>
#include <QSettings>
#include <QStatusBar>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace workspaces_test {

using namespace qv::ui;

// The twelve panel ids the window registers; Default shows all of them, and the "more ids than
// panels" record adds a thirteenth id to exceed this count.
const QStringList kAllPanels{"viewer",    "tools", "project", "effectControls", "effects",     "character",
                             "paragraph", "align", "info",    "preview",        "renderQueue", "timeline"};
// Text shows ten panels, all but effects and preview; the state record test checks that this
// count, 10, is written into the record.
const QStringList kTextPanels{"viewer",    "tools", "project", "effectControls", "character",
                              "paragraph", "align", "info",    "renderQueue",    "timeline"};
// Minimal's three panels; tests that must see a changed arrangement often compare against this
// short set.
const QStringList kMinimalPanels{"viewer", "tools", "timeline"};

// Panel sets are compared without regard to order, so both shownPanels and every expected list go
// through sorted before EXPECT_EQ.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// Removes each occurrence of every id in gone, then sorts, so the result can be compared directly
// with shownPanels.
QStringList without(QStringList list, const QStringList& gone)
{
    for (const QString& id : gone)
        list.removeAll(id);
    return sorted(list);
}

// A record written field by field, so damaged ones can be made on purpose.
QByteArray stateRecord(quint32 magic, qint32 version, const QStringList& ids, const QByteArray& dockState)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // Pins the stream version so the string list and byte array are encoded in the form
    // dockStateOf reads back with the same version.
    out.setVersion(QDataStream::Qt_6_0);
    // Field order is magic, version, id list (a count, then the strings), then the dock state as a
    // length-prefixed byte array; each argument can be made wrong on its own.
    out << magic << version << ids << dockState;
    return bytes;
}

// Writes the same magic and version 1 the good records use, then only an id count and 16 filler
// bytes; with count 0xFFFFFFFF the record claims far more strings than 16 bytes can hold, and the
// test expects it to be refused.
QByteArray headerThenCount(quint32 count)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // No setVersion here: only fixed-size integers are written, and their encoding does not depend
    // on the stream version.
    out << quint32(0x46594C59) << qint32(1) << count;
    return bytes + QByteArray(16, 'x');
}

// The dock state held in a record, read back.
QByteArray dockStateOf(const QByteArray& record)
{
    // Reads the fields in writing order without checking magic or version, so it is only given
    // records made by workspaceState.
    QDataStream in(record);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0;
    qint32 version = 0;
    QStringList ids;
    QByteArray dockState;
    in >> magic >> version >> ids >> dockState;
    return dockState;
}

// Each test gets a fresh MainWindow built after the environment has been checked; tests that build
// their own windows reset this one first.
class WorkspaceWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(environment.isValid());
        window = std::make_unique<MainWindow>();
    }
    void TearDown() override { window.reset(); }

    QDockWidget* dock(const QString& id) const { return window->findChild<QDockWidget*>(id); }

    // Uses isHidden rather than isVisible, so a dock tabbed behind another, or a window never
    // shown, still counts its panels; only docks explicitly hidden drop out.
    QStringList shownPanels() const
    {
        QStringList ids;
        for (const PanelEntry& entry : window->registeredEntries()) {
            if (entry.dock && !entry.dock->isHidden())
                ids.append(entry.panel->id());
        }
        return sorted(ids);
    }

    // Looked up by object name; switcherTexts calls through the result without a null check, so it
    // needs the switcher to exist.
    SegmentedControl* switcher() const
    {
        return window->findChild<SegmentedControl*>(QStringLiteral("shell.workspaceSwitcher"));
    }
    QStringList switcherTexts() const
    {
        QStringList texts;
        for (int i = 0; i < switcher()->count(); ++i)
            texts.append(switcher()->segmentText(i));
        return texts;
    }

    // A fresh QSettings reads what the window has written to the same store.
    static QVariant stored(const QString& key) { return QSettings().value(key); }

    // The sizing and visibleRegion checks need a real exposed window; tests that never call this
    // check only panel sets and records.
    void showWindow()
    {
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    qv::test::InProcessEnvironment environment;
    std::unique_ptr<MainWindow> window;
};

TEST_F(WorkspaceWindowTest, BuiltInLayoutsPlaceTheirPanelsAndSizeTheColumns)
{
    showWindow();
    // shown is the expected panel set, areas pins the dock area of a few panels, and tabs gives
    // front and behind pairs.
    struct Case
    {
        QString name;
        QStringList shown;
        QList<std::pair<QString, Qt::DockWidgetArea>> areas;
        // Front tab, then a tab behind it.
        QList<std::pair<QString, QString>> tabs;
    };
    const QList<Case> cases = {
        {"Default",
         kAllPanels,
         {{"tools", Qt::TopDockWidgetArea},
          {"project", Qt::LeftDockWidgetArea},
          {"viewer", Qt::LeftDockWidgetArea},
          {"info", Qt::RightDockWidgetArea},
          {"character", Qt::RightDockWidgetArea},
          {"timeline", Qt::BottomDockWidgetArea}},
         {{"project", "effectControls"}, {"effects", "preview"}, {"character", "align"}, {"timeline", "renderQueue"}}},
        {"Animation",
         without(kAllPanels, {"character", "paragraph", "align"}),
         {{"preview", Qt::RightDockWidgetArea}, {"effects", Qt::RightDockWidgetArea}},
         {{"project", "effectControls"}, {"effects", "info"}}},
        {"Effects",
         without(kAllPanels, {"character", "paragraph", "align"}),
         {{"effectControls", Qt::LeftDockWidgetArea}, {"info", Qt::RightDockWidgetArea}},
         {{"effectControls", "project"}, {"info", "preview"}}},
        {"Text", sorted(kTextPanels), {{"paragraph", Qt::RightDockWidgetArea}}, {{"align", "info"}}},
        {"Minimal",
         sorted(kMinimalPanels),
         {{"tools", Qt::TopDockWidgetArea}, {"viewer", Qt::LeftDockWidgetArea}, {"timeline", Qt::BottomDockWidgetArea}},
         {}},
    };
    // Screenshots go to test-artefacts beside the binary's folder, one per layout, e.g.
    // workspace-minimal.png.
    const QString artefacts = QCoreApplication::applicationDirPath() + QStringLiteral("/../test-artefacts");
    QDir().mkpath(artefacts);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // The layouts are applied one after another on the same window, so each one is checked
        // after the previous one rather than from a fresh start.
        window->arrangeBuiltin(c.name);
        EXPECT_EQ(shownPanels(), sorted(c.shown));
        for (const auto& [id, area] : c.areas)
            EXPECT_EQ(window->dockWidgetArea(dock(id)), area) << id.toStdString();
        // The layout settles through queued events, so the test waits for the viewer to be visible
        // before checking tab regions and sizes.
        QV_WAIT_TRUE(dock(QStringLiteral("viewer"))->isVisible());
        // A front tab has a non-empty visible region and the tab behind it an empty one; both are
        // also in each other's tab group.
        for (const auto& [front, behind] : c.tabs) {
            EXPECT_TRUE(window->tabifiedDockWidgets(dock(front)).contains(dock(behind))) << front.toStdString();
            EXPECT_FALSE(dock(front)->visibleRegion().isEmpty()) << front.toStdString();
            EXPECT_TRUE(dock(behind)->visibleRegion().isEmpty()) << behind.toStdString();
        }
        // Sized against the shown window: the viewer takes the middle, the timeline about its fraction of the height.
        QDockWidget* viewer = dock(QStringLiteral("viewer"));
        QDockWidget* timeline = dock(QStringLiteral("timeline"));
        // With integer division, a 1200 by 800 window needs a viewer wider than 600 and a timeline
        // taller than 160 and shorter than 400.
        QV_WAIT_TRUE(viewer->width() > window->width() / 2);
        QV_WAIT_TRUE(timeline->height() > window->height() / 5 && timeline->height() < window->height() / 2);
        // The tools bar keeps its own height whatever the last arrangement was.
        EXPECT_LT(dock(QStringLiteral("tools"))->height(), window->height() / 8);
        if (c.name == QLatin1String("Default")) {
            // The project column is about 17% of the width: for 1200 wide the target is int(204.0)
            // = 204, and any width from 185 to 223 passes.
            QV_WAIT_TRUE(std::abs(dock(QStringLiteral("project"))->width() - int(window->width() * 0.17)) < 20);
            EXPECT_GE(dock(QStringLiteral("info"))->width(), 250);
        }
        // Saved after the checks, so the image shows the layout as it was tested.
        window->grab().save(artefacts + QStringLiteral("/workspace-%1.png").arg(c.name.toLower()));
    }
}

TEST_F(WorkspaceWindowTest, TooSmallAWindowIsLaidOutButNotSized)
{
    // 600 by 150, and later 150 by 600, are too small for the layouts' sizes; only the panel sets
    // are checked, so the arrangement has to be applied even when sizing is not.
    window->resize(600, 150);
    showWindow();
    window->arrangeBuiltin(QStringLiteral("Text"));
    EXPECT_EQ(shownPanels(), sorted(kTextPanels));
    // The resize happens between arrangements on the shown window, so the second layout starts
    // from the first one's docks.
    window->resize(150, 600);
    window->arrangeBuiltin(QStringLiteral("Minimal"));
    EXPECT_EQ(shownPanels(), sorted(kMinimalPanels));
}

TEST_F(WorkspaceWindowTest, StateRecordRoundTripsAndDamagedRecordsChangeNothing)
{
    window->arrangeBuiltin(QStringLiteral("Text"));
    const QByteArray text = window->workspaceState();
    // Twelve bytes cover the magic, the version and the id count, so the three checks below can
    // read them.
    ASSERT_GE(text.size(), 12);
    // The magic comes first, then qint32 version 1 in big-endian order, as QDataStream writes by
    // default.
    EXPECT_EQ(text.left(8), QByteArray("FYLY\0\0\0\1", 8));
    EXPECT_EQ(text.mid(8, 4), QByteArray("\0\0\0\x0a", 4)); // the ten panels Text shows

    // The Minimal record is captured so the restores below go from Minimal to Text and back.
    window->arrangeBuiltin(QStringLiteral("Minimal"));
    const QByteArray minimal = window->workspaceState();
    ASSERT_TRUE(window->restoreWorkspaceState(text));
    EXPECT_EQ(shownPanels(), sorted(kTextPanels));
    ASSERT_TRUE(window->restoreWorkspaceState(minimal));
    EXPECT_EQ(shownPanels(), sorted(kMinimalPanels));

    const QByteArray dockState = dockStateOf(text);
    // Built with an empty dock state whose 4-byte length field is chopped and replaced by length
    // 0x7ffffff0 followed by the real dock state, so the length claims about 2 GB while only a few
    // hundred bytes or fewer follow.
    QByteArray hugeDockState = stateRecord(0x46594C59, 1, kTextPanels, {});
    hugeDockState.chop(4);
    hugeDockState += QByteArray("\x7f\xff\xff\xf0", 4) + dockState;
    // Each entry damages one field of an otherwise good Text record; "cut in the ids" keeps 20
    // bytes, leaving 8 after the 12-byte header to stop partway into the id list.
    const QList<std::pair<const char*, QByteArray>> refused = {
        {"empty", QByteArray()},
        {"other magic", stateRecord(0x46594C58, 1, kTextPanels, dockState)},
        {"version 2", stateRecord(0x46594C59, 2, kTextPanels, dockState)},
        {"cut short", text.left(text.size() - 1)},
        {"cut in the ids", text.left(20)},
        {"no dock state", stateRecord(0x46594C59, 1, kTextPanels, QByteArray())},
        {"dock state Qt refuses", stateRecord(0x46594C59, 1, kTextPanels, QByteArray(64, '\x01'))},
        {"id count 2^32 - 1", headerThenCount(0xFFFFFFFF)},
        {"more ids than panels", stateRecord(0x46594C59, 1, kAllPanels + QStringList{"extra"}, dockState)},
        {"dock state longer than the record", hugeDockState},
    };
    // Taken after the Minimal restore; every refused record must leave both the shown panels and
    // the record byte for byte as they were, so nothing may be applied before the whole record has
    // been accepted.
    const QByteArray before = window->workspaceState();
    for (const auto& [what, bytes] : refused) {
        EXPECT_FALSE(window->restoreWorkspaceState(bytes)) << what;
        EXPECT_EQ(shownPanels(), sorted(kMinimalPanels)) << what;
        EXPECT_EQ(window->workspaceState(), before) << what;
    }
}

TEST_F(WorkspaceWindowTest, StartUpRestoresTheStoredWorkspaceOrFallsBackToDefault)
{
    window->arrangeBuiltin(QStringLiteral("Text"));
    const QByteArray text = window->workspaceState();
    // The window is destroyed so that the settings written below are read by a new window's
    // constructor.
    window.reset();
    struct Case
    {
        const char* what;
        QString current;
        QByteArray state;
        QString expectedCurrent;
        QStringList expectedShown;
    };
    // A damaged record, a version 2 record and an unknown name each fall back to Default with all
    // panels, while an empty state under a known built-in name gives that built-in's own layout.
    const QList<Case> cases = {
        {"stored state", "Text", text, "Text", kTextPanels},
        {"damaged state", "Text", QByteArray("FYLX garbage"), "Default", kAllPanels},
        {"version 2 state", "Text", stateRecord(0x46594C59, 2, kTextPanels, dockStateOf(text)), "Default", kAllPanels},
        {"name gone", "Gone", QByteArray(), "Default", kAllPanels},
        {"no state", "Minimal", QByteArray(), "Minimal", kMinimalPanels},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            // The QSettings lives in its own block, so it is destroyed, and its writes synced,
            // before the window that reads them is built.
            QSettings settings;
            settings.setValue(QStringLiteral("workspace/current"), c.current);
            settings.setValue(QStringLiteral("window/state"), c.state);
        }
        window = std::make_unique<MainWindow>();
        EXPECT_EQ(window->currentWorkspaceName(), c.expectedCurrent);
        EXPECT_EQ(shownPanels(), sorted(c.expectedShown));
        // The switcher's index is the workspace's position in the built-in list, e.g. 3 for Text.
        EXPECT_EQ(switcher()->currentIndex(), MainWindow::builtInWorkspaces().indexOf(c.expectedCurrent));
        // Reset inside the loop so each case's settings are read only by a freshly built window.
        window.reset();
    }
}

TEST_F(WorkspaceWindowTest, SavingRefusesBuiltInNamesAndListsUserNamesSortedAfterThem)
{
    EXPECT_EQ(switcherTexts(), MainWindow::builtInWorkspaces());
    // Case and a trailing space do not make a built-in name free; each of these must be refused.
    for (const QString& name : {QStringLiteral("default"), QStringLiteral("MINIMAL"), QStringLiteral("Default ")}) {
        qv::test::ScriptedDialogs dialogs;
        dialogs.fillText(name);
        QString refusal;
        // Records the text of any message box and returns 0 to close it, so the refusal can be
        // compared below.
        dialogs.answer([&refusal](QDialog* dialog) {
            if (auto* box = qobject_cast<QMessageBox*>(dialog))
                refusal = box->text();
            return 0;
        });
        window->promptSaveWorkspace();
        // Exactly two dialogs are expected, the name prompt and the refusal box; the refusal
        // quotes the trimmed name, so "Default " is quoted as "Default".
        ASSERT_EQ(dialogs.dialogs.size(), 2) << name.toStdString();
        EXPECT_EQ(dialogs.dialogs.at(0).objectName, QStringLiteral("workspaceName"));
        EXPECT_EQ(dialogs.dialogs.at(0).title, QStringLiteral("Save as New Workspace"));
        EXPECT_EQ(dialogs.dialogs.at(1).objectName, QStringLiteral("workspaceNameRefused"));
        EXPECT_EQ(
            refusal,
            QStringLiteral("\"%1\" is the name of a built-in workspace. Choose another name.").arg(name.trimmed()));
    }
    {
        qv::test::ScriptedDialogs dialogs;
        // Two prompts open exactly two dialogs in all, so neither the blank name nor the second
        // scripted answer leads to a refusal box or a save.
        dialogs.fillText(QStringLiteral("   "));
        dialogs.fillText(QStringLiteral("Ignored"), false);
        window->promptSaveWorkspace();
        window->promptSaveWorkspace();
        EXPECT_EQ(dialogs.dialogs.size(), 2);
    }
    EXPECT_TRUE(window->userWorkspaces().isEmpty());
    EXPECT_EQ(window->currentWorkspaceName(), QStringLiteral("Default"));

    {
        qv::test::ScriptedDialogs dialogs;
        // Surrounding spaces are trimmed before the name is stored and shown.
        dialogs.fillText(QStringLiteral(" My Workspace "));
        window->promptSaveWorkspace();
    }
    // The space in the name is percent-encoded in the settings key.
    EXPECT_TRUE(QSettings().contains(QStringLiteral("workspaces/user/My%20Workspace")));
    EXPECT_EQ(window->currentWorkspaceName(), QStringLiteral("My Workspace"));
    EXPECT_EQ(stored(QStringLiteral("workspace/current")).toString(), QStringLiteral("My Workspace"));
    EXPECT_EQ(switcherTexts(), MainWindow::builtInWorkspaces() + QStringList{"My Workspace"});
    // User workspaces follow the five built-ins, so the first one takes index 5.
    EXPECT_EQ(switcher()->currentIndex(), 5);

    // Names that are not plain keys survive the settings store both ways.
    EXPECT_TRUE(window->saveWorkspaceAs(QStringLiteral("alpha")));
    EXPECT_TRUE(window->saveWorkspaceAs(QStringLiteral("a/b\\c Ünï")));
    // User names sort without regard to case: "a/b\c Ünï" precedes "alpha" because '/' sorts
    // before 'l', and "My Workspace" comes last although upper case precedes lower case in code
    // order.
    EXPECT_EQ(switcherTexts(), MainWindow::builtInWorkspaces() + QStringList({"a/b\\c Ünï", "alpha", "My Workspace"}));
    // The current workspace is the last one saved, which sorts first among user names, so the
    // index is still 5.
    EXPECT_EQ(switcher()->currentIndex(), 5);
}

TEST_F(WorkspaceWindowTest, EachWorkspaceKeepsItsChangesUntilReset)
{
    const QString modifiedDefault = QStringLiteral("workspaces/modified/Default");
    // Hiding a panel changes Default; leaving it writes that change under
    // workspaces/modified/Default.
    dock(QStringLiteral("info"))->hide();
    window->switchWorkspace(QStringLiteral("Animation"));
    EXPECT_TRUE(QSettings().contains(modifiedDefault));
    EXPECT_EQ(window->currentWorkspaceName(), QStringLiteral("Animation"));
    EXPECT_EQ(stored(QStringLiteral("workspace/current")).toString(), QStringLiteral("Animation"));
    EXPECT_EQ(shownPanels(), without(kAllPanels, {"character", "paragraph", "align"}));
    // Animation is the second built-in, at index 1.
    EXPECT_EQ(switcher()->currentIndex(), 1);

    // Coming back applies the remembered change (info stays hidden) while the rest of the
    // arrangement, such as project on the left, is kept.
    window->switchWorkspace(QStringLiteral("Default"));
    EXPECT_EQ(shownPanels(), without(kAllPanels, {"info"}));
    EXPECT_EQ(window->dockWidgetArea(dock(QStringLiteral("project"))), Qt::LeftDockWidgetArea);

    // Choosing the current one again, or a name that is no workspace, changes nothing.
    QSettings().remove(modifiedDefault);
    // The key was removed first so that any write by these two calls would be seen.
    window->switchWorkspace(QStringLiteral("Default"));
    window->switchWorkspace(QStringLiteral("Nowhere"));
    EXPECT_FALSE(QSettings().contains(modifiedDefault));
    EXPECT_EQ(window->currentWorkspaceName(), QStringLiteral("Default"));
    EXPECT_EQ(shownPanels(), without(kAllPanels, {"info"}));

    // Leaving Default again writes its change again, and coming back restores it.
    window->switchWorkspace(QStringLiteral("Minimal"));
    window->switchWorkspace(QStringLiteral("Default"));
    EXPECT_EQ(shownPanels(), without(kAllPanels, {"info"}));
    // Reset removes Default's remembered change and applies its table layout, so info shows again.
    window->resetWorkspace();
    EXPECT_FALSE(QSettings().contains(modifiedDefault));
    EXPECT_EQ(shownPanels(), sorted(kAllPanels));
}

TEST_F(WorkspaceWindowTest, UserWorkspacesRestoreTheirRecordAndDeletingTheCurrentOneGoesBackToDefault)
{
    // align is hidden in Default, then leaving for Minimal remembers that change; Mine is saved
    // from Minimal's arrangement.
    dock(QStringLiteral("align"))->hide();
    window->switchWorkspace(QStringLiteral("Minimal"));
    ASSERT_TRUE(window->saveWorkspaceAs(QStringLiteral("Mine")));
    // Saving records the arrangement itself, so no modified entry is made for the new name.
    EXPECT_FALSE(QSettings().contains(QStringLiteral("workspaces/modified/Mine")));
    window->switchWorkspace(QStringLiteral("Text"));
    window->switchWorkspace(QStringLiteral("Mine"));
    EXPECT_EQ(shownPanels(), sorted(kMinimalPanels));

    // Built-in names cannot be deleted, and names are matched exactly, so "mine" does not delete
    // "Mine".
    EXPECT_FALSE(window->deleteWorkspace(QStringLiteral("Default")));
    EXPECT_FALSE(window->deleteWorkspace(QStringLiteral("mine")));
    EXPECT_EQ(window->userWorkspaces(), QStringList{"Mine"});

    // Deleting the current workspace removes both its record and any modified entry, then moves to
    // Default.
    EXPECT_TRUE(window->deleteWorkspace(QStringLiteral("Mine")));
    EXPECT_TRUE(window->userWorkspaces().isEmpty());
    EXPECT_FALSE(QSettings().contains(QStringLiteral("workspaces/user/Mine")));
    EXPECT_FALSE(QSettings().contains(QStringLiteral("workspaces/modified/Mine")));
    EXPECT_EQ(window->currentWorkspaceName(), QStringLiteral("Default"));
    EXPECT_EQ(stored(QStringLiteral("workspace/current")).toString(), QStringLiteral("Default"));
    // Default as it was left, not its table layout.
    EXPECT_EQ(shownPanels(), without(kAllPanels, {"align"}));
    // The switcher is rebuilt without the deleted name.
    EXPECT_EQ(switcherTexts(), MainWindow::builtInWorkspaces());

    // A user workspace whose record is damaged shows Default's arrangement under its own name.
    QSettings().setValue(QStringLiteral("workspaces/user/Broken"), QByteArray("not a record"));
    // Broken exists only as a settings key, not saved through the window, yet switching to it
    // still works.
    window->switchWorkspace(QStringLiteral("Broken"));
    EXPECT_EQ(window->currentWorkspaceName(), QStringLiteral("Broken"));
    // All panels show, align included, so this is Default's table layout, not Default's remembered
    // change.
    EXPECT_EQ(shownPanels(), sorted(kAllPanels));
}

TEST_F(WorkspaceWindowTest, TheSwitcherSwitchesAfterTheClickIsHandled)
{
    showWindow();
    SegmentedControl* control = switcher();
    ASSERT_TRUE(control);
    auto* corner = window->findChild<QWidget*>(QStringLiteral("shell.workspaceCorner"));
    ASSERT_TRUE(corner);
    // NoFocus means clicking a segment does not take keyboard focus from the panels.
    EXPECT_EQ(control->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(control->toolTip(), QStringLiteral("Workspace"));
    QV_WAIT_TRUE(control->isVisible());

    // Segment 3 is Text; right after the click the workspace is still Default, so the switch is
    // deferred until the click has been handled, and QV_WAIT_EQ lets events run until it happens.
    QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, control->segmentRect(3).center());
    EXPECT_EQ(window->currentWorkspaceName(), QStringLiteral("Default"));
    QV_WAIT_EQ(window->currentWorkspaceName(), QStringLiteral("Text"));
    EXPECT_EQ(shownPanels(), sorted(kTextPanels));
    EXPECT_EQ(control->currentIndex(), 3);
}

// The settings folder on a full disk while the window runs: switching workspaces writes settings each time, and the
// status bar says so once, naming the file and the reason.
TEST_F(WorkspaceWindowTest, SettingsThatCannotBeWrittenShowOneStatusMessage)
{
    qv::test::FullDisk disk;
    QV_REQUIRE_FULL_DISK(disk);
    showWindow();
    const QString folder = disk.filePath(QStringLiteral("settings"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // The folder is made before the disk is filled, then QSettings in IniFormat and user scope is
    // pointed at it, so later writes in that format go to the full disk.
    ASSERT_TRUE(disk.fill());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
    // Built after setPath, so fileName names the file on the full disk in native form.
    const QString expected = QStringLiteral("The settings could not be saved to %1: No space left on device")
                                 .arg(QDir::toNativeSeparators(QSettings().fileName()));
    SegmentedControl* control = switcher();
    ASSERT_TRUE(control);
    QV_WAIT_TRUE(control->isVisible());

    QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, control->segmentRect(3).center());
    QV_WAIT_EQ(window->currentWorkspaceName(), QStringLiteral("Text"));
    QV_WAIT_EQ(window->statusBar()->currentMessage(), expected);

    // Cleared first, so a second message from the next switch would be seen.
    window->statusBar()->clearMessage();
    QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, control->segmentRect(4).center());
    QV_WAIT_EQ(window->currentWorkspaceName(), MainWindow::builtInWorkspaces().at(4));
    // Lets any queued status message arrive before the bar is checked to be empty.
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->statusBar()->currentMessage().isEmpty()) << window->statusBar()->currentMessage().toStdString();
}

} // namespace workspaces_test

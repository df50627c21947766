// The main window offscreen: construction, title and status bar, message boxes, drops, a second instance's message
// and the hint banner.
#include "app/hint_banner.h"
#include "app/main_window.h"

#include "model/document/project.h"
#include "model/composition.h"
#include "model/project_data.h"
#include "services/session.h"
#include "ui/kit/panel_interface.h"
#include "ui/kit/toast_overlay.h"

#include "support/qt_printers.h"
#include "support/temp_environment.h"
#include "support/ui_fixtures.h"
#include "support/wait_conditions.h"

#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <gtest/gtest.h>

#include <memory>

namespace main_window_test {

using namespace qv::ui;

// Each test gets its own in-process environment, a scratch folder and a fresh MainWindow. TearDown
// destroys the window before the fixture's members go away.
class MainWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The window is only made once the environment and the scratch folder exist.
        ASSERT_TRUE(environment.isValid());
        ASSERT_TRUE(scratch.isValid());
        window = std::make_unique<MainWindow>();
    }
    void TearDown() override { window.reset(); }

    QString scratchPath(const QString& name) const { return scratch.filePath(name); }

    // A project file written by a session of its own.
    QString writeProject(const QString& name) const
    {
        // A separate session saves the file and is closed before the path is returned, so the
        // window's own session opens a finished file that no other session holds.
        const QString path = scratchPath(name);
        qv::services::Session writer;
        EXPECT_TRUE(writer.saveAs(path).ok()) << name.toStdString();
        writer.close();
        return path;
    }
    QString writePicture(const QString& name) const
    {
        const QString path = scratchPath(name);
        // A small 8 x 8 red picture, enough to be imported as footage.
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::red);
        EXPECT_TRUE(picture.save(path));
        return path;
    }

    // Sends the drag-enter and, when it was accepted, the drop of those URLs; true when accepted.
    bool drop(const QList<QUrl>& urls)
    {
        // Mirrors a real drag: the drop is only sent when the drag-enter was accepted, both at
        // (100, 100) with a copy action.
        QMimeData data;
        data.setUrls(urls);
        const QPoint at(100, 100);
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &dropped);
        return dropped.isAccepted();
    }

    qv::test::InProcessEnvironment environment;
    QTemporaryDir scratch;
    std::unique_ptr<MainWindow> window;
};

TEST_F(MainWindowTest, StartsUntitledWithEveryPanelDockedAndFollowsTheModifiedState)
{
    // 1440 x 900 is the size a first start opens with.
    EXPECT_EQ(window->size(), QSize(1440, 900));
    EXPECT_EQ(window->objectName(), QStringLiteral("mainWindow"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Untitled – Quorvane Frayline"));
    auto* label = window->findChild<QLabel*>(QStringLiteral("shell.project"));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), QStringLiteral("Untitled"));
    EXPECT_EQ(label->toolTip(), QStringLiteral("This project has not been saved yet"));
    auto* cache = window->findChild<QToolButton*>(QStringLiteral("cacheIndicator"));
    ASSERT_TRUE(cache);
    // Only the start of the text is compared: the figure after "of" is not fixed by this test.
    EXPECT_TRUE(cache->text().startsWith(QStringLiteral("Cache 0 bytes of "))) << cache->text().toStdString();
    auto* update = window->findChild<QPushButton*>(QStringLiteral("updateIndicator"));
    ASSERT_TRUE(update);
    EXPECT_TRUE(update->isHidden());

    // Ids are unique, each has its dock named by it, and the factories come in their order.
    QStringList ids;
    QStringList tags;
    for (const PanelEntry& entry : window->registeredEntries()) {
        EXPECT_FALSE(ids.contains(entry.panel->id())) << entry.panel->id().toStdString();
        ids.append(entry.panel->id());
        // A tag is appended only when it differs from the one before it. The list therefore
        // records the order of the panels' factories, and a factory whose panels were split up
        // would appear twice.
        if (tags.isEmpty() || tags.constLast() != entry.sourceTag)
            tags.append(entry.sourceTag);
        ASSERT_TRUE(entry.dock) << entry.panel->id().toStdString();
        EXPECT_EQ(entry.dock->objectName(), entry.panel->id());
        EXPECT_EQ(entry.dock->widget(), entry.panel->widget());
    }
    EXPECT_EQ(tags, (QStringList{"fy_ui_viewer", "fy_ui_panels", "fy_ui_timeline"}));
    for (const char* id : {"viewer", "project", "effectControls", "effects", "character", "paragraph", "align", "info",
                           "preview", "renderQueue"})
        EXPECT_TRUE(ids.contains(QLatin1String(id))) << id << " in " << ids.join(',').toStdString();
    // The Default workspace groups the right column's panels as tabs rather than slivers of its height.
    auto* characterDock = window->findChild<QDockWidget*>(QStringLiteral("character"));
    ASSERT_TRUE(characterDock);
    // The right column's dock is checked to share its place as tabs with Paragraph and Align.
    const QList<QDockWidget*> tabs = window->tabifiedDockWidgets(characterDock);
    for (const char* id : {"paragraph", "align"})
        EXPECT_TRUE(tabs.contains(window->findChild<QDockWidget*>(QLatin1String(id)))) << id;

    qv::model::CompSettings settings;
    settings.name = QStringLiteral("Comp 1");
    // Adding a composition modifies the project. The window only follows the modified state
    // afterwards, hence the wait. It then adds a star to the title, a dot after two spaces to the
    // label, and says "modified" in words for accessibility.
    window->sessionObject()->project()->newComposition(settings, 0);
    QV_WAIT_TRUE(window->sessionObject()->isModified());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Untitled* – Quorvane Frayline"));
    EXPECT_EQ(label->text(), QStringLiteral("Untitled  ●"));
    EXPECT_EQ(label->accessibleName(), QStringLiteral("Untitled, modified"));
}

TEST_F(MainWindowTest, MessageBoxRolesDefaultsEscapeAndPlainText)
{
    qv::test::ScriptedDialogs dialogs;
    struct Case
    {
        QStringList buttons;
        int defaultIndex;
        int escapeIndex;
        int expectedEscape;
        QMessageBox::ButtonRole escapeRole;
    };
    // With no escape index, Save/Discard/Cancel gets Cancel (index 2) as its escape button with
    // the reject role. A lone OK is its own escape button and keeps the action role, whether the
    // index is -1 or set to 0.
    const QList<Case> cases = {
        {{"Save", "Discard", "Cancel"}, 0, -1, 2, QMessageBox::RejectRole},
        {{"OK"}, 0, -1, 0, QMessageBox::ActionRole},
        {{"OK"}, 0, 0, 0, QMessageBox::ActionRole},
    };
    for (const Case& c : cases) {
        MessageBoxSpec spec;
        spec.messageId = QStringLiteral("probe");
        spec.title = QStringLiteral("Probe");
        spec.text = QStringLiteral("<b>x</b>");
        spec.buttons = c.buttons;
        spec.defaultIndex = c.defaultIndex;
        spec.escapeIndex = c.escapeIndex;
        // Runs when the box appears. It checks the box's object name, plain text format, buttons
        // and roles, then rejects it, so runMessageBox must return the escape button's index.
        dialogs.answer([&c](QDialog* dialog) {
            auto* box = qobject_cast<QMessageBox*>(dialog);
            EXPECT_TRUE(box);
            if (!box)
                return 0;
            EXPECT_EQ(box->objectName(), QStringLiteral("probe"));
            EXPECT_EQ(box->textFormat(), Qt::PlainText);
            auto* escape = box->findChild<QPushButton*>(QStringLiteral("messageButton%1").arg(c.expectedEscape));
            EXPECT_EQ(box->escapeButton(), escape);
            EXPECT_EQ(box->buttonRole(escape), c.escapeRole);
            EXPECT_EQ(box->defaultButton(), box->findChild<QPushButton*>(QStringLiteral("messageButton0")));
            for (int i = 0; i < c.buttons.size(); ++i) {
                if (i != c.expectedEscape) {
                    EXPECT_EQ(box->buttonRole(box->findChild<QPushButton*>(QStringLiteral("messageButton%1").arg(i))),
                              QMessageBox::ActionRole)
                        << i;
                }
            }
            dialog->reject();
            return dialog->result();
        });
        EXPECT_EQ(window->runMessageBox(spec), c.expectedEscape) << c.buttons.join(',').toStdString();
    }

    MessageBoxSpec spec;
    spec.messageId = QStringLiteral("choice");
    spec.buttons = QStringList{"A", "B", "C"};
    // Clicking the button at index 1 returns 1.
    dialogs.clickButton(1);
    EXPECT_EQ(window->runMessageBox(spec), 1);
}

TEST_F(MainWindowTest, InputDialogReturnsTheTextOnlyWhenAccepted)
{
    qv::test::ScriptedDialogs dialogs;
    // Object name, title, label, default text "Mine" and an empty last member.
    InputDialogSpec spec{QStringLiteral("workspaceName"), QStringLiteral("Save Workspace"), QStringLiteral("Name:"),
                         QStringLiteral("Mine"), {}};
    dialogs.fillText(QStringLiteral("Editing"));
    EXPECT_EQ(window->runInputDialog(spec), QStringLiteral("Editing"));
    // The same text cancelled instead of accepted yields an empty string.
    dialogs.fillText(QStringLiteral("Editing"), false);
    EXPECT_EQ(window->runInputDialog(spec), QString());
    ASSERT_EQ(dialogs.dialogs.size(), 2);
    EXPECT_EQ(dialogs.dialogs.at(0).objectName, QStringLiteral("workspaceName"));
}

TEST_F(MainWindowTest, OpeningAMissingProjectReportsTheFailure)
{
    qv::test::ScriptedDialogs dialogs;
    dialogs.clickButton(0);
    // Opening a missing file fails with one "openProjectFailed" box and leaves the untitled
    // project in place.
    EXPECT_FALSE(window->openProject(scratchPath(QStringLiteral("missing.qvfray"))));
    ASSERT_EQ(dialogs.dialogs.size(), 1);
    EXPECT_EQ(dialogs.dialogs.at(0).objectName, QStringLiteral("openProjectFailed"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Untitled – Quorvane Frayline"));
}

TEST_F(MainWindowTest, DroppedProjectsOpenUnlessFilesCameWithThem)
{
    const QString first = writeProject(QStringLiteral("p.qvfray"));
    const QString second = writeProject(QStringLiteral("q.qvfray"));
    const QString a = writePicture(QStringLiteral("a.png"));
    const QString b = writePicture(QStringLiteral("b.png"));
    qv::services::Session* session = window->sessionObject();

    // A remote URL is refused at drag-enter, so no drop is sent.
    EXPECT_FALSE(drop({QUrl(QStringLiteral("https://example.com/a.png"))}));

    // A project dropped together with two pictures is not opened. The two pictures are imported
    // instead, adding two items, and the project keeps no file path.
    const int itemsBefore = int(session->project()->snapshot()->items.size());
    EXPECT_TRUE(drop({QUrl::fromLocalFile(first), QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)}));
    QV_WAIT_EQ_WITHIN(int(session->project()->snapshot()->items.size()), itemsBefore + 2, 10000);
    EXPECT_TRUE(session->filePath().isEmpty());

    // The imports modified the project: its question is answered "Don't Save".
    qv::test::ScriptedDialogs dialogs;
    // Index 1 answers the unsaved-changes question that the two imports caused.
    dialogs.clickButton(1);
    // Of two projects dropped together, the first one in the list, q, is opened.
    EXPECT_TRUE(drop({QUrl::fromLocalFile(second), QUrl::fromLocalFile(first)}));
    QV_WAIT_EQ(session->filePath(), second);
    ASSERT_EQ(dialogs.dialogs.size(), 1);
    EXPECT_EQ(dialogs.dialogs.at(0).objectName, QStringLiteral("unsavedChanges"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("q – Quorvane Frayline"));
}

TEST_F(MainWindowTest, DataSizesAndPurgingWithoutAComposition)
{
    const QLocale saved;
    // A fixed English (United States) locale gives fixed separators. The caller's locale is
    // restored afterwards. Sizes count in 1024s here: 1536 bytes is 1.5 kB and 1048576 bytes is
    // 1.0 MB, while 1023 stays in bytes with a group separator.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QList<QPair<qint64, QString>> cases = {
        {1048576, "1.0 MB"}, {1536, "1.5 kB"}, {1023, "1,023 bytes"}, {0, "0 bytes"}};
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(MainWindow::dataSizeText(bytes), text) << bytes;
    QLocale::setDefault(saved);

    // Purging with no composition open still reports through the toast.
    window->purgeCache(true);
    auto* toast = window->findChild<ToastOverlay*>();
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->text(), QStringLiteral("All cached frames purged"));
    // Every ampersand is doubled, so "Q&A && more" becomes "Q&&A &&&& more" and shows as typed.
    EXPECT_EQ(MainWindow::escapeMnemonics(QStringLiteral("Q&A && more")), QStringLiteral("Q&&A &&&& more"));
}

TEST_F(MainWindowTest, SecondInstanceRestoresTheWindowAndOpensItsProjectOnlyAfterADialog)
{
    // The upper-case suffix is still taken as a project when it comes in the message.
    const QString a = writeProject(QStringLiteral("A.QVFRAY"));
    const QString b = writeProject(QStringLiteral("b.qvfray"));
    qv::services::Session* session = window->sessionObject();
    window->showMinimized();
    QV_WAIT_TRUE(window->isMinimized());

    // Sets a text edit in progress. Opening the project from the message ends it, which brings
    // textLayer back to 0.
    window->uiStateObject()->setTextEditing(7, 0, 2);
    // The message holds the program name, an option and the path. The option is passed over and
    // the path is opened at once, restoring the minimized window.
    window->handleInstanceMessage({QStringLiteral("prog"), QStringLiteral("-x"), a});
    EXPECT_FALSE(window->isMinimized());
    EXPECT_EQ(session->filePath(), a);
    EXPECT_EQ(window->uiStateObject()->textLayer(), 0u);

    qv::test::ScriptedDialogs dialogs;
    QString pathWhileOpen;
    // The second message arrives while a modal box is open. The project stays a until the box
    // closes, and only then does b open.
    dialogs.answer([&](QDialog* dialog) {
        window->handleInstanceMessage({QStringLiteral("prog"), b});
        QCoreApplication::processEvents();
        pathWhileOpen = session->filePath();
        dialog->reject();
        return dialog->result();
    });
    MessageBoxSpec spec;
    spec.messageId = QStringLiteral("probe");
    spec.buttons = QStringList{"OK"};
    window->runMessageBox(spec);
    EXPECT_EQ(pathWhileOpen, a);
    QV_WAIT_EQ(session->filePath(), b);
}

TEST_F(MainWindowTest, StatusNoticesGoOverTheViewerDockOnlyWhileItIsDocked)
{
    window->show();
    PanelEntry* viewer = window->panelEntry(QStringLiteral("viewer"));
    ASSERT_TRUE(viewer && viewer->dock);
    QV_WAIT_TRUE(viewer->dock->isVisible());
    window->showStatus(QStringLiteral("Docked"));
    // Looked up as a direct child only: while the viewer is docked, the notice sits on its dock
    // and the window has no toast of its own.
    auto* overDock = viewer->dock->findChild<ToastOverlay*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_TRUE(overDock);
    EXPECT_EQ(overDock->text(), QStringLiteral("Docked"));
    EXPECT_FALSE(window->findChild<ToastOverlay*>(QString(), Qt::FindDirectChildrenOnly));

    // Once the viewer floats, the notice moves over the main window.
    viewer->dock->setFloating(true);
    window->showStatus(QStringLiteral("Floating"));
    auto* overWindow = window->findChild<ToastOverlay*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_TRUE(overWindow);
    EXPECT_EQ(overWindow->text(), QStringLiteral("Floating"));
}

TEST_F(MainWindowTest, GeometryIsStoredAndRestored)
{
    window->resize(1000, 700);
    // Stores the geometry and the workspace name in the settings. The first window is destroyed
    // before a new one is made, and the new one reads back 1000 x 700 and "Default".
    window->saveWindowState();
    EXPECT_FALSE(QSettings().value(QStringLiteral("window/geometry")).toByteArray().isEmpty());
    EXPECT_EQ(QSettings().value(QStringLiteral("workspace/current")).toString(), QStringLiteral("Default"));
    window.reset();
    MainWindow reopened;
    EXPECT_EQ(reopened.size(), QSize(1000, 700));
    EXPECT_EQ(reopened.currentWorkspaceName(), QStringLiteral("Default"));
}

TEST(HintBannerTest, LinkTimeOutWidthAndLinkOrder)
{
    QWidget parent;
    parent.resize(100, 300);
    parent.show();
    HintBanner banner(&parent);
    // The banner keeps 20 pixels between its bottom edge and the parent's bottom edge.
    banner.setBottomOffset(20);

    // No link text hides the link, and a time-out of 0 leaves the timer stopped. A long text in a
    // 100-pixel parent is capped near that width and centred: x is (100 - width) / 2.
    banner.showHint(QStringLiteral("A long notice that cannot fit in a hundred pixels"), QString(), 0);
    EXPECT_TRUE(banner.isVisible());
    EXPECT_TRUE(banner.findChild<QToolButton*>(QStringLiteral("hintBannerLink"))->isHidden());
    EXPECT_FALSE(banner.findChild<QTimer*>()->isActive());
    EXPECT_LE(banner.width(), 120);
    EXPECT_EQ(banner.x(), (100 - banner.width()) / 2);
    EXPECT_EQ(banner.y(), 300 - 20 - banner.height());

    // Resizing the parent places the banner again, centred and still 20 pixels above the bottom.
    parent.resize(600, 400);
    EXPECT_EQ(banner.x(), (600 - banner.width()) / 2);
    EXPECT_EQ(banner.y(), 400 - 20 - banner.height());

    // A link text shows the link, and a 5000 ms time-out starts the timer.
    banner.showHint(QStringLiteral("Footage is missing"), QStringLiteral("Find"), 5000);
    auto* link = banner.findChild<QToolButton*>(QStringLiteral("hintBannerLink"));
    EXPECT_FALSE(link->isHidden());
    EXPECT_TRUE(banner.findChild<QTimer*>()->isActive());
    // Starts as true, so only a banner already hidden when linkActivated fires turns it false.
    bool visibleAtSignal = true;
    QObject::connect(&banner, &HintBanner::linkActivated, [&] { visibleAtSignal = banner.isVisible(); });
    QSignalSpy activated(&banner, &HintBanner::linkActivated);
    QTest::mouseClick(link, Qt::LeftButton);
    EXPECT_EQ(activated.count(), 1);
    EXPECT_FALSE(visibleAtSignal);
}

} // namespace main_window_test

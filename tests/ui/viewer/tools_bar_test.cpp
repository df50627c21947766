// The tools bar and the factory that pairs the viewer panel with it around one ToolSettings.
#include "support/ui_fixtures.h"

#include "ui/kit/color_button.h"
#include "ui/kit/panel_interface.h"
#include "ui/kit/scrub_value.h"
#include "ui/kit/segmented_control.h"
#include "ui/kit/ui_state.h"
#include "ui/viewer/tool_settings.h"
#include "ui/viewer/tools_bar.h"
#include "ui/viewer/tools_panel.h"
#include "ui/viewer/viewer_panel.h"
#include "ui/viewer/viewer_panel_factory.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <memory>

namespace tools_bar_test {
namespace {

using qv::ui::ToolsBar;

// Each test gets a new ToolsBar that is bound to the session context and to its own ToolSettings
// and is shown, so that the visibility checks mean something. uiState and context come from
// UiSessionTest.
class ToolsBarTest : public qv::test::UiSessionTest
{
protected:
    void SetUp() override
    {
        UiSessionTest::SetUp();
        bar = std::make_unique<ToolsBar>();
        // The bar reads and writes this fixture's settings object, so the tests can check its
        // fields directly.
        bar->setContext(context, &settings);
        bar->show();
    }

    // Looks up a tool button by its Latin-1 key, such as "shape" or "pen".
    QToolButton* button(const char* key) const { return bar->button(QString::fromLatin1(key)); }

    // Finds an action by object name among the children of the button's menu. It dereferences
    // menu(), so it suits only buttons that have one.
    QAction* menuEntry(const char* key, const QString& name) const
    {
        return button(key)->menu()->findChild<QAction*>(name);
    }

    // True only when a child with that object name exists and would be visible whenever the bar is
    // shown. isVisibleTo ignores whether the bar itself is on screen.
    template <typename T> bool shown(const char* name) const
    {
        T* widget = bar->findChild<T*>(QString::fromLatin1(name));
        return widget && widget->isVisibleTo(bar.get());
    }

    // Only the first label whose text matches exactly is checked. If there is no such label, the
    // result is false.
    bool labelShown(const QString& text) const
    {
        for (QLabel* label : bar->findChildren<QLabel*>()) {
            if (label->text() == text)
                return label->isVisibleTo(bar.get());
        }
        return false;
    }

    // settings is declared before bar, so the bar is destroyed first and never outlives the
    // settings it points to.
    qv::ui::ToolSettings settings;
    std::unique_ptr<ToolsBar> bar;
};

TEST_F(ToolsBarTest, AShapeChosenFromTheMenuIsRememberedByTheButton)
{
    QAction* star = menuEntry("shape", QStringLiteral("tools.shape.star"));
    ASSERT_TRUE(star);
    EXPECT_EQ(star->text(), QStringLiteral("Star Tool"));
    star->trigger();

    EXPECT_EQ(uiState.toolId(), QStringLiteral("star"));
    EXPECT_EQ(button("shape")->property("iconName").toString(), QStringLiteral("tool-star"));
    // The tooltip starts with the label and the Q shortcut, followed by a newline; the text after
    // that is not checked.
    EXPECT_TRUE(button("shape")->toolTip().startsWith(QStringLiteral("Star Tool (Q)\n")));
    EXPECT_TRUE(button("shape")->isChecked());

    // Checked states follow UiState changes that do not come from the bar. A plain click
    // afterwards reselects the star that the button remembers.
    uiState.setToolId(QStringLiteral("hand"));
    EXPECT_FALSE(button("shape")->isChecked());
    EXPECT_TRUE(button("hand")->isChecked());
    QTest::mouseClick(button("shape"), Qt::LeftButton);
    EXPECT_EQ(uiState.toolId(), QStringLiteral("star"));
}

TEST_F(ToolsBarTest, APenModeFromTheMenuSurvivesAPlainClick)
{
    // Pen menu entries are named by mode number, so tools.pen.2 is mode 2, Delete Vertex.
    QAction* deleteVertex = menuEntry("pen", QStringLiteral("tools.pen.2"));
    ASSERT_TRUE(deleteVertex);
    EXPECT_EQ(deleteVertex->text(), QStringLiteral("Delete Vertex Tool"));
    deleteVertex->trigger();

    EXPECT_EQ(uiState.toolId(), QStringLiteral("pen"));
    EXPECT_EQ(settings.penMode, 2);
    EXPECT_EQ(button("pen")->property("iconName").toString(), QStringLiteral("tool-delete-vertex"));

    uiState.setToolId(QStringLiteral("selection"));
    // Clicking the pen button from another tool selects the pen but keeps mode 2 rather than
    // resetting it to 0.
    QTest::mouseClick(button("pen"), Qt::LeftButton);
    EXPECT_EQ(uiState.toolId(), QStringLiteral("pen"));
    EXPECT_EQ(settings.penMode, 2);
    EXPECT_TRUE(button("pen")->isChecked());
}

TEST_F(ToolsBarTest, TheOptionsShownFollowTheTool)
{
    struct Case
    {
        const char* tool;
        bool draws;
        bool paints;
    };
    // draws covers the Draws label and the draw-target control; paints covers fill, stroke and
    // stroke width. Text paints but does not draw, pen and ellipse do both, and hand and selection
    // do neither.
    const Case cases[] = {
        {"text", false, true},   {"hand", false, false},      {"pen", true, true},
        {"ellipse", true, true}, {"selection", false, false},
    };
    // All cases switch tools on one bar, so visibility has to update whenever the tool changes,
    // not only when the bar is built.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        uiState.setToolId(QString::fromLatin1(c.tool));
        EXPECT_EQ(labelShown(QStringLiteral("Draws")), c.draws);
        EXPECT_EQ(shown<qv::ui::SegmentedControl>("tools.drawTarget"), c.draws);
        EXPECT_EQ(labelShown(QStringLiteral("Fill")), c.paints);
        EXPECT_EQ(shown<qv::ui::ColorButton>("tools.fill"), c.paints);
        EXPECT_EQ(shown<qv::ui::ColorButton>("tools.stroke"), c.paints);
        EXPECT_EQ(shown<qv::ui::ScrubValue>("tools.strokeWidth"), c.paints);
    }
}

TEST_F(ToolsBarTest, OptionsWriteTheUiStateAndMirrorItBack)
{
    uiState.setToolId(QStringLiteral("rectangle"));
    auto* width = bar->findChild<qv::ui::ScrubValue*>(QStringLiteral("tools.strokeWidth"));
    auto* stroke = bar->findChild<qv::ui::ColorButton*>(QStringLiteral("tools.stroke"));
    auto* target = bar->findChild<qv::ui::SegmentedControl*>(QStringLiteral("tools.drawTarget"));
    ASSERT_TRUE(width && stroke && target);

    // A valid stroke colour enables the width control. An invalid QColor means no stroke, which
    // disables it and leaves the stroke button showing an invalid colour.
    uiState.setStrokeColor(Qt::red);
    EXPECT_TRUE(width->isEnabled());
    // No stroke: no width to edit.
    uiState.setStrokeColor(QColor());
    EXPECT_FALSE(width->isEnabled());
    EXPECT_FALSE(stroke->color().isValid());

    // Emitting the widgets' own signals drives the writes into UiState without synthesising
    // pointer input.
    emit width->valueChanged(12.5);
    EXPECT_DOUBLE_EQ(uiState.strokeWidth(), 12.5);
    emit target->currentChanged(2);
    EXPECT_EQ(uiState.drawTarget(), 2);
    // In the other direction, a change to UiState moves the segmented control to the new index.
    uiState.setDrawTarget(1);
    EXPECT_EQ(target->currentIndex(), 1);
}

TEST_F(ToolsBarTest, ADoubleClickOnTheShapeButtonAsksForOneFullSizeShape)
{
    settings.setShapeTool(QStringLiteral("polygon"));
    QSignalSpy requests(&settings, &qv::ui::ToolSettings::fullSizeShapeRequested);

    // A double click also selects the remembered polygon tool, and it emits exactly one
    // fullSizeShapeRequested that carries the shape id.
    QTest::mouseDClick(button("shape"), Qt::LeftButton);

    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.first().first().toString(), QStringLiteral("polygon"));
    EXPECT_EQ(uiState.toolId(), QStringLiteral("polygon"));
}

TEST_F(ToolsBarTest, SnappingFollowsTheSettingsBothWays)
{
    QToolButton* snapping = bar->findChild<QToolButton*>(QStringLiteral("tools.snapping"));
    ASSERT_TRUE(snapping);
    // The button starts checked because snapping defaults to on. A settings write unchecks it, and
    // a click writes true back.
    EXPECT_TRUE(snapping->isChecked());
    settings.setSnapping(false);
    EXPECT_FALSE(snapping->isChecked());
    QTest::mouseClick(snapping, Qt::LeftButton);
    EXPECT_TRUE(settings.snapping);
}

// Without setContext there is no UiState. The bar shows the selection tool and the rectangle icon
// by default, and a click on hand does not move the check.
TEST(ToolsBarWithoutContext, ShowsTheDefaultsAndClicksChangeNothing)
{
    ToolsBar bar;
    bar.show();
    EXPECT_TRUE(bar.button(QStringLiteral("selection"))->isChecked());
    EXPECT_EQ(bar.button(QStringLiteral("shape"))->property("iconName").toString(), QStringLiteral("tool-rectangle"));
    QTest::mouseClick(bar.button(QStringLiteral("hand")), Qt::LeftButton);
    EXPECT_FALSE(bar.button(QStringLiteral("hand"))->isChecked());
    EXPECT_TRUE(bar.button(QStringLiteral("selection"))->isChecked());
}

// --- The factory

class ViewerPanelsTest : public qv::test::UiSessionTest
{
protected:
    // window is the parent of whatever the factory creates; the shared settings are found below it
    // as a child named viewerToolSettings.
    QObject window;
};

TEST_F(ViewerPanelsTest, TheTwoPanelsShareOneToolSettings)
{
    // The factory returns the viewer panel first and the tools panel second.
    const QList<qv::ui::IPanel*> panels = qv::ui::createViewerPanels(&window);
    ASSERT_EQ(panels.size(), 2);
    EXPECT_EQ(panels[0]->id(), QStringLiteral("viewer"));
    EXPECT_EQ(panels[1]->id(), QStringLiteral("tools"));
    EXPECT_EQ(panels[1]->defaultArea(), int(Qt::TopDockWidgetArea));
    EXPECT_TRUE(panels[1]->menuItems().isEmpty());
    // The shell finds the interface through the object.
    EXPECT_EQ(qobject_cast<qv::ui::IPanel*>(panels[0]->object()), panels[0]);
    EXPECT_EQ(qobject_cast<qv::ui::IPanel*>(panels[1]->object()), panels[1]);
    auto* settings = window.findChild<qv::ui::ToolSettings*>(QStringLiteral("viewerToolSettings"));
    ASSERT_TRUE(settings);

    // Both panels get the context after creation; the casts below need their concrete types.
    for (qv::ui::IPanel* panel : panels)
        panel->setContext(context);
    auto* viewerPanel = qobject_cast<qv::ui::ViewerPanel*>(panels[0]->object());
    auto* bar = qobject_cast<ToolsBar*>(panels[1]->widget());
    ASSERT_TRUE(viewerPanel && bar);

    // Q from the hand selects the remembered shape tool, and the bar shows it.
    settings->setShapeTool(QStringLiteral("ellipse"));
    uiState.setToolId(QStringLiteral("hand"));
    // The viewer's toolShape action runs the same step as Q: from hand it reselects the remembered
    // ellipse, and both the bar button and the action show as checked.
    viewerPanel->action(QStringLiteral("toolShape"))->trigger();
    EXPECT_EQ(uiState.toolId(), QStringLiteral("ellipse"));
    EXPECT_TRUE(bar->button(QStringLiteral("shape"))->isChecked());
    EXPECT_TRUE(viewerPanel->action(QStringLiteral("toolShape"))->isChecked());

    // A pen mode chosen on the bar is left by the viewer's pen action.
    bar->button(QStringLiteral("pen"))->menu()->findChild<QAction*>(QStringLiteral("tools.pen.1"))->trigger();
    ASSERT_EQ(settings->penMode, 1);
    // The viewer's pen action resets the mode chosen on the bar to 0, and because both read one
    // ToolSettings, the bar's icon changes back to the plain pen.
    viewerPanel->action(QStringLiteral("toolPen"))->trigger();
    EXPECT_EQ(settings->penMode, 0);
    EXPECT_EQ(bar->button(QStringLiteral("pen"))->property("iconName").toString(), QStringLiteral("tool-pen"));
}

} // namespace
} // namespace tools_bar_test

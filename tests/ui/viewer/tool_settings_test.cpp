/*
 * Checks how cycleShapeTool moves between shape tools, that each ToolSettings writer signals only
 * real changes, and the fixed tables that map shape ids and pen modes to labels and icons.
 * cycleShapeTool is called with a UiState, a ToolSettings, or with one of them null, and signal
 * spies count what each call emits. The label helpers are also fed unknown, wrongly cased and
 * empty ids, which must fall back to the rectangle or pen entries.
 */
#include "ui/viewer/tool_settings.h"

#include "ui/kit/ui_state.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace tool_settings_test {
namespace {

using qv::ui::ToolIds;
using qv::ui::ToolSettings;
using qv::ui::UiState;

// Q advances a shape tool; from any other tool it returns to the remembered shape, which it never advances.
TEST(ToolSettingsTest, CycleShapeToolAdvancesOrReturnsToTheRememberedShape)
{
    // Each case gives the tool active before the call, the shape stored in the settings, the tool
    // expected after the call, and how many shapeToolChanged signals the call should emit.
    struct Case
    {
        QString current;
        QString remembered;
        QString next;
        int shapeSignals;
    };
    // Star is the last entry of shapeToolIds, so advancing from it wraps to rectangle and emits
    // once. From polygon the remembered star is only reselected, so the settings do not change and
    // no shape signal fires.
    const QList<Case> cases{
        {ToolIds::star, QStringLiteral("star"), ToolIds::rectangle, 1},
        {ToolIds::rectangle, QStringLiteral("rectangle"), ToolIds::roundedRect, 1},
        {ToolIds::polygon, QStringLiteral("star"), ToolIds::star, 0},
        {ToolIds::hand, QStringLiteral("ellipse"), ToolIds::ellipse, 0},
        {ToolIds::selection, QStringLiteral("polygon"), ToolIds::polygon, 0},
        // Ids are compared exactly: this is no shape tool.
        {QStringLiteral("Star"), QStringLiteral("rounded-rect"), ToolIds::roundedRect, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.current.toStdString());
        // A fresh UiState and ToolSettings for each case keep signals and the remembered shape
        // from carrying over from an earlier case.
        UiState ui;
        ui.setToolId(c.current);
        ToolSettings settings;
        settings.shapeTool = c.remembered;
        // The spies are attached only after the setup, so they count only what cycleShapeTool
        // itself emits.
        QSignalSpy shapeChanged(&settings, &ToolSettings::shapeToolChanged);
        QSignalSpy toolChanged(&ui, &UiState::toolChanged);
        qv::ui::cycleShapeTool(&ui, &settings);
        EXPECT_EQ(ui.toolId(), c.next);
        EXPECT_EQ(settings.shapeTool, c.next);
        EXPECT_EQ(shapeChanged.count(), c.shapeSignals);
        // Every call emits toolChanged exactly once, including the calls that only return to the
        // remembered shape; the ASSERT protects the at(0) read below.
        ASSERT_EQ(toolChanged.count(), 1);
        EXPECT_EQ(toolChanged.at(0).at(0).toString(), c.next);
    }
}

// A null pointer on either side must not stop the half that is present.
TEST(ToolSettingsTest, CycleShapeToolWithoutSettingsOrState)
{
    UiState ui;
    ui.setToolId(ToolIds::hand);
    qv::ui::cycleShapeTool(&ui, nullptr);
    // Hand is not a shape tool and there are no settings to remember a shape, so the call picks
    // rectangle. A second call then advances rectangle to roundedRect like any other shape tool.
    EXPECT_EQ(ui.toolId(), ToolIds::rectangle);
    qv::ui::cycleShapeTool(&ui, nullptr);
    EXPECT_EQ(ui.toolId(), ToolIds::roundedRect);

    ToolSettings settings;
    QSignalSpy shapeChanged(&settings, &ToolSettings::shapeToolChanged);
    // With no UiState there is no current tool to read, so the settings keep their default and
    // emit nothing.
    qv::ui::cycleShapeTool(nullptr, &settings);
    EXPECT_EQ(settings.shapeTool, QStringLiteral("rectangle"));
    EXPECT_EQ(shapeChanged.count(), 0);
}

// Every writer signals a change and only a change; a fresh object always starts from the same defaults.
TEST(ToolSettingsTest, WritersEmitOnlyOnChange)
{
    ToolSettings settings;
    EXPECT_EQ(settings.penMode, 0);
    EXPECT_TRUE(settings.snapping);
    EXPECT_EQ(settings.shapeTool, QStringLiteral("rectangle"));

    QSignalSpy penChanged(&settings, &ToolSettings::penModeChanged);
    QSignalSpy snappingChanged(&settings, &ToolSettings::snappingChanged);
    QSignalSpy shapeChanged(&settings, &ToolSettings::shapeToolChanged);
    QSignalSpy fullSize(&settings, &ToolSettings::fullSizeShapeRequested);

    // Writing the value a field already holds must stay silent for all three writers.
    settings.setSnapping(true);
    settings.setPenMode(0);
    settings.setShapeTool(QStringLiteral("rectangle"));
    EXPECT_EQ(snappingChanged.count() + penChanged.count() + shapeChanged.count(), 0);

    settings.setSnapping(false);
    // The repeated write is a no-op, so only one signal arrives, and its argument is the new value
    // false.
    settings.setSnapping(false);
    ASSERT_EQ(snappingChanged.count(), 1);
    EXPECT_FALSE(snappingChanged.at(0).at(0).toBool());
    EXPECT_FALSE(settings.snapping);

    // The enum converts to 3, which matches the "Convert Vertex Tool" row of the label table
    // below.
    settings.setPenMode(int(qv::ui::PenMode::ConvertVertex));
    settings.setPenMode(int(qv::ui::PenMode::ConvertVertex));
    EXPECT_EQ(penChanged.count(), 1);
    EXPECT_EQ(settings.penMode, 3);

    settings.setShapeTool(ToolIds::star);
    settings.setShapeTool(ToolIds::star);
    EXPECT_EQ(shapeChanged.count(), 1);

    // The full-size request carries the remembered shape and changes nothing.
    settings.requestFullSizeShape();
    // The signal's only argument is the shape remembered at the time of the request, here star,
    // and shapeChanged stays at one.
    ASSERT_EQ(fullSize.count(), 1);
    EXPECT_EQ(fullSize.at(0).at(0).toString(), ToolIds::star);
    EXPECT_EQ(shapeChanged.count(), 1);

    EXPECT_EQ(ToolSettings().snapping, true) << "nothing carries over to a new object";
}

TEST(ToolSettingsTest, ShapeToolsAndLabels)
{
    // The order of this list is the order cycleShapeTool advances in, with wrap-around from star
    // back to rectangle.
    EXPECT_EQ(qv::ui::shapeToolIds, QStringList({ToolIds::rectangle, ToolIds::roundedRect, ToolIds::ellipse,
                                                 ToolIds::polygon, ToolIds::star}));
    // Membership is exact and case-sensitive: a near miss, a capitalised id, an empty string and
    // the pen tool are all rejected.
    for (const QString& id : {QStringLiteral("shape"), QStringLiteral("Rectangle"), QString(), ToolIds::pen})
        EXPECT_FALSE(qv::ui::isShapeTool(id)) << id.toStdString();

    struct Label
    {
        QString id;
        QString label;
    };
    // Any id that is not an exact shape id, including an empty one, gets the rectangle label.
    for (const Label& c :
         {Label{ToolIds::rectangle, QStringLiteral("Rectangle Tool")},
          Label{ToolIds::roundedRect, QStringLiteral("Rounded Rectangle Tool")},
          Label{ToolIds::ellipse, QStringLiteral("Ellipse Tool")},
          Label{ToolIds::polygon, QStringLiteral("Polygon Tool")}, Label{ToolIds::star, QStringLiteral("Star Tool")},
          Label{QStringLiteral("hexagon"), QStringLiteral("Rectangle Tool")},
          Label{QStringLiteral("Ellipse"), QStringLiteral("Rectangle Tool")},
          Label{QString(), QStringLiteral("Rectangle Tool")}})
        EXPECT_EQ(qv::ui::shapeToolLabel(c.id), c.label) << c.id.toStdString();

    struct Mode
    {
        int mode;
        QString label;
        QString icon;
    };
    // Modes 0 to 3 map to pen, add, delete and convert vertex. The out-of-range values 4 and -1
    // fall back to the plain pen label and icon.
    for (const Mode& c : {Mode{0, QStringLiteral("Pen Tool"), QStringLiteral("tool-pen")},
                          Mode{1, QStringLiteral("Add Vertex Tool"), QStringLiteral("tool-add-vertex")},
                          Mode{2, QStringLiteral("Delete Vertex Tool"), QStringLiteral("tool-delete-vertex")},
                          Mode{3, QStringLiteral("Convert Vertex Tool"), QStringLiteral("tool-convert-vertex")},
                          Mode{4, QStringLiteral("Pen Tool"), QStringLiteral("tool-pen")},
                          Mode{-1, QStringLiteral("Pen Tool"), QStringLiteral("tool-pen")}}) {
        EXPECT_EQ(qv::ui::penModeLabel(c.mode), c.label) << c.mode;
        EXPECT_EQ(qv::ui::penModeIcon(c.mode), c.icon) << c.mode;
    }
}

} // namespace
} // namespace tool_settings_test

/*
 * Tests composition editing at three levels. It covers Composition::applySettings on a bare
 * composition, the marker list helpers insertMarker, removeMarkerAt and sortedMarkers, and the
 * Project setters for settings, switches, guides, work area and markers. Each Project test starts
 * from compositionFixture and reads results back from the published snapshot, the history labels,
 * the undo text and the changed signal. A refused edit must return false, set lastError, emit
 * nothing, add no history and keep the very same shared snapshot. An edit that changes nothing
 * must return true and leave all of these alone as well.
 */
#include "model/document/project.h"

#include "model/composition.h"
#include "model/item.h"
#include "model/layer.h"
#include "model/marker_list.h"
#include "model/project_data.h"

#include "support/document_fixtures.h"
#include "support/project_builder.h"
#include "support/qt_printers.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <utility>

namespace qv::model {
namespace {

using WorkArea = std::pair<double, double>;

using test::marker;

// Collects marker times in list order, so a comparison checks order as well as values.
QList<double> times(const QList<Marker>& markers)
{
    QList<double> result;
    for (const Marker& m : markers)
        result.append(m.time);
    return result;
}

// Collects marker comments in list order. The fixtures give each marker a distinct comment, so
// this is how the tests check ordering.
QStringList comments(const QList<Marker>& markers)
{
    QStringList result;
    for (const Marker& m : markers)
        result.append(m.comment);
    return result;
}

// Comp 1 "Main": 10 s, default settings, work area (0, 10), markers at 1 s and 2 s, one guide, null layer 10 with a
// marker at 1 s. Comp 2 "Other" so a rename has a neighbour.
ProjectSnapshot compositionFixture()
{
    // Comp 1 keeps the builder's defaults for everything but markers and guides, which is what
    // lets currentSettings stand for it.
    test::ProjectBuilder builder;
    Composition& main = builder.addComposition(1, QStringLiteral("Main"));
    main.markers = {marker(1.0, QStringLiteral("a")), marker(2.0, QStringLiteral("b"))};
    main.guides = {Guide{1, 100.0}};
    builder.addComposition(2, QStringLiteral("Other"));
    Layer null = test::makeTestLayer(LayerTypeNull, 10, 0, QStringLiteral("Null 1"));
    null.markers = {marker(1.0, QStringLiteral("x"))};
    builder.addLayer(1, null);
    return builder.snapshot();
}

// The record that equals comp 1 as built.
CompSettings currentSettings()
{
    CompSettings settings;
    // An empty name makes setCompositionSettings keep the item name (see
    // SettingsWithEmptyNameKeepTheItemName), so this record renames nothing.
    settings.name.clear();
    return settings;
}

class ProjectCompositionTest : public ::testing::Test
{
protected:
    // A fresh fixture for each test, so edits and history from one test never reach another.
    void SetUp() override { project.reset(compositionFixture()); }

    // Reads through the current snapshot on every call, so it sees the state after the latest edit
    // or undo. It dereferences without a check, so comp 1 and layer 10 must exist.
    const Composition& comp() { return *project.snapshot().compositionById(1); }
    const Layer& null() { return *project.snapshot().layerById(1, 10); }

    // A refused edit: false, its message, nothing published or recorded.
    void expectRefused(const std::function<bool()>& edit, const QString& message)
    {
        // Captured before the edit so the state afterwards can be compared with it.
        const ProjectSnapshot before = project.snapshot();
        const QStringList history = project.historyLabels();
        // The spy is attached before the edit runs, so it counts only signals from that edit.
        QSignalSpy changed(&project, &Project::changed);
        EXPECT_FALSE(edit());
        EXPECT_EQ(project.lastError(), message);
        EXPECT_EQ(changed.size(), 0);
        EXPECT_EQ(project.historyLabels(), history);
        // Compares the shared data pointers, not values: the same pointer proves nothing was
        // republished, even an equal copy.
        EXPECT_EQ(project.snapshot().shared(), before.shared());
    }

    Project project;
};

TEST(CompositionApplySettingsTest, WorkAreaFollowsTheDuration)
{
    struct Case
    {
        double oldDuration;
        WorkArea before;
        double newDuration;
        WorkArea after;
    };
    // Example, third case: end 8 is cut to 5, begin 6 is then not before 5, so the area resets to
    // (0, 5). Last case: (-1, 12) covers all of 10 s, so its end follows the new duration to 4
    // while the begin stays at -1.
    const Case cases[] = {
        {10.0, {0.0, 10.0}, 5.0, {0.0, 5.0}},   // whole area shrinks with the composition
        {10.0, {2.0, 8.0}, 5.0, {2.0, 5.0}},    // end cut back to the duration
        {10.0, {6.0, 8.0}, 5.0, {0.0, 5.0}},    // begin no longer before the end
        {10.0, {0.0, 10.0}, 20.0, {0.0, 20.0}}, // whole area grows with the composition
        {10.0, {0.0, 8.0}, 20.0, {0.0, 8.0}},   // a partial area stays
        {10.0, {-1.0, 12.0}, 4.0, {-1.0, 4.0}}, // covering more than the whole also counts as whole
    };
    for (const Case& c : cases) {
        // A default composition with only duration and work area set isolates the work-area rule.
        Composition composition;
        composition.duration = c.oldDuration;
        composition.workArea = c.before;
        CompSettings settings;
        settings.duration = c.newDuration;
        composition.applySettings(settings);
        // The streamed values name the failing case, since the loop shares one test.
        EXPECT_EQ(composition.workArea, c.after)
            << c.before.first << ".." << c.before.second << " to " << c.newDuration;
    }
}

TEST(CompositionApplySettingsTest, CopiesSettingsAndLeavesTheRestAlone)
{
    Composition composition;
    composition.id = 7;
    composition.hideShy = true;
    composition.markers = {marker(9.0)};
    composition.guides = {Guide{2, 5.0}};
    composition.layers = {std::make_shared<Layer>()};

    CompSettings settings;
    // The name is not checked here. The rename is carried out by Project, as
    // SettingsRenameTheItemInTheSameStep shows.
    settings.name = QStringLiteral("Ignored");
    settings.size = QSize(640, 360);
    settings.frameRate = FrameRate{24000, 1001};
    settings.duration = 4.0;
    settings.startTimecode = 3600.0;
    settings.background = QColor(10, 20, 30);
    settings.shutterAngle = 90.0;
    settings.shutterPhase = 0.0;
    settings.samplesPerFrame = 8;
    settings.adaptiveSampleLimit = 64;
    composition.applySettings(settings);

    EXPECT_EQ(composition.size, QSize(640, 360));
    EXPECT_EQ(composition.frameRate, (FrameRate{24000, 1001}));
    EXPECT_EQ(composition.duration, 4.0);
    EXPECT_EQ(composition.startTimecode, 3600.0);
    EXPECT_EQ(composition.background, QColor(10, 20, 30));
    EXPECT_EQ(composition.shutterAngle, 90.0);
    EXPECT_EQ(composition.shutterPhase, 0.0);
    EXPECT_EQ(composition.samplesPerFrame, 8);
    EXPECT_EQ(composition.adaptiveSampleLimit, 64);
    // Everything from here on is outside CompSettings and must come through applySettings
    // unchanged.
    EXPECT_EQ(composition.id, 7);
    EXPECT_TRUE(composition.hideShy);
    EXPECT_EQ(times(composition.markers), QList<double>{9.0});
    EXPECT_EQ(composition.guides, (QList<Guide>{Guide{2, 5.0}}));
    EXPECT_EQ(composition.layers.size(), 1);
}

TEST(MarkerListTest, InsertReplacesWithinToleranceElseKeepsTimeOrder)
{
    QList<Marker> markers{marker(1.0, QStringLiteral("a")), marker(2.0, QStringLiteral("b"))};
    // 1.0000004 is 0.4 µs from 1.0, within tolerance, so the whole marker at index 0 is replaced
    // (comment and the other fields too) and no marker is added.
    insertMarker(markers, marker(1.0000004, QStringLiteral("near"), 0.5, 3));
    ASSERT_EQ(markers.size(), 2);
    EXPECT_EQ(markers.at(0), marker(1.0000004, QStringLiteral("near"), 0.5, 3));

    // 1.5 lies between the two markers, so it is inserted in time order, not appended.
    insertMarker(markers, marker(1.5, QStringLiteral("mid")));
    EXPECT_EQ(comments(markers), (QStringList{QStringLiteral("near"), QStringLiteral("mid"), QStringLiteral("b")}));

    // 2.5 µs away is a different time: a new marker.
    insertMarker(markers, marker(2.0000025, QStringLiteral("after")));
    EXPECT_EQ(markers.size(), 4);
    EXPECT_EQ(markers.last().comment, QStringLiteral("after"));
}

TEST(MarkerListTest, RemoveTakesOnlyTheFirstMarkerAtThatTime)
{
    QList<Marker> markers{marker(1.0, QStringLiteral("first")), marker(1.0, QStringLiteral("second")), marker(3.0)};
    // 0.9 µs from 1.0 still matches. Together with the 2.5 µs case above, this puts the tolerance
    // between 0.9 µs and 2.5 µs. Only "first" goes, even though "second" sits at exactly the same
    // time.
    EXPECT_TRUE(removeMarkerAt(markers, 1.0000009));
    EXPECT_EQ(comments(markers), (QStringList{QStringLiteral("second"), QString()}));
    // No marker near 1.5: false, and the list keeps its two entries.
    EXPECT_FALSE(removeMarkerAt(markers, 1.5));
    EXPECT_EQ(markers.size(), 2);
}

TEST(MarkerListTest, SortIsStableAndPutsNanLast)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The two markers at 1.0 keep their input order (a1 before a2). The NaN entry, second in the
    // input, sorts after every number.
    const QList<Marker> sorted = sortedMarkers({marker(3.0, QStringLiteral("c")), marker(nan, QStringLiteral("n")),
                                                marker(1.0, QStringLiteral("a1")), marker(1.0, QStringLiteral("a2"))});
    EXPECT_EQ(comments(sorted),
              (QStringList{QStringLiteral("a1"), QStringLiteral("a2"), QStringLiteral("c"), QStringLiteral("n")}));
}

TEST_F(ProjectCompositionTest, SettingsRenameTheItemInTheSameStep)
{
    CompSettings settings;
    settings.name = QStringLiteral("Renamed");
    settings.duration = 5.0;
    settings.size = QSize(1280, 720);
    QSignalSpy changed(&project, &Project::changed);
    // One call both renames the item and changes the composition settings.
    ASSERT_TRUE(project.setCompositionSettings(1, settings));

    EXPECT_EQ(project.snapshot().itemById(1)->name, QStringLiteral("Renamed"));
    EXPECT_EQ(comp().size, QSize(1280, 720));
    // The old work area (0, 10) covered the whole composition, so it follows the duration down to
    // (0, 5).
    EXPECT_EQ(comp().workArea, (WorkArea{0.0, 5.0}));
    // A single changed signal and a single history entry cover both the rename and the settings.
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(project.historyLabels().last(), QStringLiteral("Composition Settings"));
    // One entry beyond the one already present after reset.
    EXPECT_EQ(project.historyLabels().size(), 2);

    // One undo restores the name, the duration and the work area together.
    ASSERT_TRUE(project.undo());
    EXPECT_EQ(project.snapshot().itemById(1)->name, QStringLiteral("Main"));
    EXPECT_EQ(comp().duration, 10.0);
    EXPECT_EQ(comp().workArea, (WorkArea{0.0, 10.0}));
}

TEST_F(ProjectCompositionTest, SettingsWithEmptyNameKeepTheItemName)
{
    CompSettings settings = currentSettings();
    settings.background = Qt::white;
    ASSERT_TRUE(project.setCompositionSettings(1, settings));
    EXPECT_EQ(project.snapshot().itemById(1)->name, QStringLiteral("Main"));
    EXPECT_EQ(comp().background, QColor(Qt::white));
    // Layers keep their times; the composition alone changed.
    EXPECT_EQ(null().out, 10.0);
}

TEST_F(ProjectCompositionTest, RefusedEditsLeaveTheDocumentAlone)
{
    CompSettings tooWide = currentSettings();
    // Width 30001 is one over the 30000 limit that the message states.
    tooWide.size = QSize(30001, 100);
    expectRefused([&] { return project.setCompositionSettings(1, tooWide); },
                  QStringLiteral("Composition width and height must be between 1 and 30000 pixels."));
    CompSettings noLength = currentSettings();
    // Zero is refused, because the duration must be strictly positive.
    noLength.duration = 0.0;
    expectRefused([&] { return project.setCompositionSettings(1, noLength); },
                  QStringLiteral("The composition duration must be longer than zero."));
    expectRefused([&] { return project.setCompositionSettings(99, currentSettings()); },
                  QStringLiteral("Composition 99 does not exist."));
    expectRefused([&] { return project.setCompositionSwitches(99, true, true, true); },
                  QStringLiteral("Composition 99 does not exist."));
    expectRefused([&] { return project.setGuides(99, {}); }, QStringLiteral("Composition 99 does not exist."));
    expectRefused([&] { return project.addCompMarker(99, marker(1.0)); },
                  QStringLiteral("Composition 99 does not exist."));
    expectRefused([&] { return project.addLayerMarker(1, 77, marker(1.0)); },
                  QStringLiteral("Layer 77 does not exist in composition 1."));
    expectRefused([&] { return project.removeLayerMarker(1, 77, 1.0); },
                  QStringLiteral("Layer 77 does not exist in composition 1."));
    expectRefused([&] { return project.setCompMarkers(99, {}); }, QStringLiteral("Composition 99 does not exist."));
    expectRefused([&] { return project.setLayerMarkers(1, 77, {}); },
                  QStringLiteral("Layer 77 does not exist in composition 1."));
    // Comp 1 has markers only at 1 s and 2 s, so 1.5 is far outside the tolerance.
    expectRefused([&] { return project.removeCompMarker(1, 1.5); }, QStringLiteral("There is no marker at that time."));
    // Layer 10 has a marker only at 1 s.
    expectRefused([&] { return project.removeLayerMarker(1, 10, 2.0); },
                  QStringLiteral("There is no marker at that time."));
}

TEST_F(ProjectCompositionTest, WorkAreaIsClampedToTheDuration)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        double begin;
        double end;
        bool accepted;
        WorkArea stored;
    };
    // Clamping happens before the order check. (-1, 5) becomes (0, 5) and (3, 20) becomes (3, 10).
    // (12, 15) ends up with begin not before end once clamped to 10 s, so it is refused. (5, 5)
    // and (6, 2) fail the order check, and a NaN at either end is refused.
    const Case cases[] = {
        {-1.0, 5.0, true, {0.0, 5.0}}, {3.0, 20.0, true, {3.0, 10.0}}, {12.0, 15.0, false, {}}, {5.0, 5.0, false, {}},
        {6.0, 2.0, false, {}},         {nan, 5.0, false, {}},          {1.0, nan, false, {}},
    };
    for (const Case& c : cases) {
        // Accepted cases move the work area, so each case starts again from the fixture.
        project.reset(compositionFixture());
        SCOPED_TRACE(testing::Message() << c.begin << ".." << c.end);
        if (c.accepted) {
            EXPECT_TRUE(project.setWorkArea(1, c.begin, c.end));
            EXPECT_EQ(comp().workArea, c.stored);
            EXPECT_EQ(project.undoText(), QStringLiteral("Set Work Area"));
        } else {
            expectRefused([&] { return project.setWorkArea(1, c.begin, c.end); },
                          QStringLiteral("The work area must end after it begins."));
        }
    }
}

TEST_F(ProjectCompositionTest, SwitchesAndGuides)
{
    // The arguments map to hideShy, enableMotionBlur and draft, in that order, as the checks below
    // show.
    ASSERT_TRUE(project.setCompositionSwitches(1, true, false, true));
    EXPECT_TRUE(comp().hideShy);
    EXPECT_FALSE(comp().enableMotionBlur);
    EXPECT_TRUE(comp().draft);
    EXPECT_EQ(project.undoText(), QStringLiteral("Composition Switches"));

    // Stored as given: unsorted, duplicates kept.
    const QList<Guide> guides{Guide{2, 300.0}, Guide{1, -5.0}, Guide{2, 300.0}};
    ASSERT_TRUE(project.setGuides(1, guides));
    EXPECT_EQ(comp().guides, guides);
    EXPECT_EQ(project.undoText(), QStringLiteral("Change Guides"));
    ASSERT_TRUE(project.setGuides(1, {}));
    EXPECT_TRUE(comp().guides.isEmpty());
}

TEST_F(ProjectCompositionTest, CompositionAndLayerMarkers)
{
    ASSERT_TRUE(project.addCompMarker(1, marker(1.5, QStringLiteral("mid"))));
    // The new marker goes between "a" at 1 s and "b" at 2 s.
    EXPECT_EQ(comments(comp().markers), (QStringList{QStringLiteral("a"), QStringLiteral("mid"), QStringLiteral("b")}));
    EXPECT_EQ(project.undoText(), QStringLiteral("Add Marker"));

    // Within tolerance of "a" at 1 s, so "a" is removed.
    ASSERT_TRUE(project.removeCompMarker(1, 1.0000009));
    EXPECT_EQ(comments(comp().markers), (QStringList{QStringLiteral("mid"), QStringLiteral("b")}));
    EXPECT_EQ(project.undoText(), QStringLiteral("Remove Marker"));

    // setCompMarkers sorts a whole list stably: "one" and "two" share 1 s and keep their order,
    // ahead of "late".
    ASSERT_TRUE(project.setCompMarkers(1, {marker(3.0, QStringLiteral("late")), marker(1.0, QStringLiteral("one")),
                                           marker(1.0, QStringLiteral("two"))}));
    EXPECT_EQ(comments(comp().markers),
              (QStringList{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("late")}));
    EXPECT_EQ(project.undoText(), QStringLiteral("Change Markers"));

    // 0.4 µs from the layer's "x" at 1 s, so it replaces "x" instead of adding a second marker.
    ASSERT_TRUE(project.addLayerMarker(1, 10, marker(1.0000004, QStringLiteral("moved"), 2.0, 4)));
    ASSERT_EQ(null().markers.size(), 1);
    EXPECT_EQ(null().markers.at(0), marker(1.0000004, QStringLiteral("moved"), 2.0, 4));
    ASSERT_TRUE(project.addLayerMarker(1, 10, marker(0.5, QStringLiteral("early"))));
    EXPECT_EQ(comments(null().markers), (QStringList{QStringLiteral("early"), QStringLiteral("moved")}));
    // 1.0 matches "moved" at 1.0000004 through the tolerance.
    ASSERT_TRUE(project.removeLayerMarker(1, 10, 1.0));
    EXPECT_EQ(comments(null().markers), QStringList{QStringLiteral("early")});
    EXPECT_EQ(project.undoText(), QStringLiteral("Remove Marker"));
    ASSERT_TRUE(project.setLayerMarkers(
        1, 10, {marker(2.0, QStringLiteral("x")), marker(0.5, QStringLiteral("y")), marker(2.0, QStringLiteral("z"))}));
    // Stable sort: "x" and "z" share 2 s and keep their given order behind "y".
    EXPECT_EQ(comments(null().markers), (QStringList{QStringLiteral("y"), QStringLiteral("x"), QStringLiteral("z")}));
    EXPECT_EQ(project.undoText(), QStringLiteral("Change Markers"));
    // Composition markers are untouched by layer marker edits.
    EXPECT_EQ(comp().markers.size(), 3);
}

TEST_F(ProjectCompositionTest, EditsThatChangeNothingRecordNothing)
{
    CompSettings sameNamed = currentSettings();
    sameNamed.name = QStringLiteral("Main");
    const struct
    {
        const char* name;
        std::function<bool(Project&)> edit;
    } cases[] = {
        {"settings, empty name", [](Project& p) { return p.setCompositionSettings(1, currentSettings()); }},
        {"settings, same name", [&](Project& p) { return p.setCompositionSettings(1, sameNamed); }},
        {"switches", [](Project& p) { return p.setCompositionSwitches(1, false, false, false); }},
        {"guides",
         [](Project& p) {
             return p.setGuides(1, {Guide{1, 100.0}});
         }},
        {"work area", [](Project& p) { return p.setWorkArea(1, 0.0, 10.0); }},
        {"work area clamped", [](Project& p) { return p.setWorkArea(1, -3.0, 50.0); }},
        {"comp marker", [](Project& p) { return p.addCompMarker(1, marker(2.0, QStringLiteral("b"))); }},
        {"layer marker", [](Project& p) { return p.addLayerMarker(1, 10, marker(1.0, QStringLiteral("x"))); }},
        {"comp markers",
         [](Project& p) {
             return p.setCompMarkers(1, {marker(2.0, QStringLiteral("b")), marker(1.0, QStringLiteral("a"))});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset per case, so each no-op is measured against the untouched fixture.
        project.reset(compositionFixture());
        const ProjectSnapshot before = project.snapshot();
        const QStringList history = project.historyLabels();
        QSignalSpy changed(&project, &Project::changed);
        // The undo state must not change either, since no step is recorded.
        QSignalSpy undoState(&project, &Project::undoStateChanged);
        EXPECT_TRUE(c.edit(project));
        EXPECT_TRUE(project.lastError().isEmpty());
        EXPECT_EQ(changed.size(), 0);
        EXPECT_EQ(undoState.size(), 0);
        EXPECT_EQ(project.historyLabels(), history);
        EXPECT_EQ(project.snapshot().shared(), before.shared());
    }
}

} // namespace
} // namespace qv::model

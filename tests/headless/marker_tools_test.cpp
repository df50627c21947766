/*
 * Drives the add_markers and set_work_area tools of the headless Session through the
 * HeadlessSessionTest fixture. That fixture loads a ProjectBuilder project, calls tools by name
 * with JSON text, and exposes the project. Each test checks the tool's JSON answer, then reads a
 * fresh snapshot to confirm the stored markers or work area and the undo label. The cases cover
 * time ordering, replacement of a marker at nearly the same time, layer markers, validation of
 * every marker before any change, and work-area bounds.
 */
#include "headless/session.h"
#include "model/composition.h"
#include "model/layer.h"
#include "model/marker.h"
#include "model/project_data.h"
#include "support/headless_session.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

using qv::headless::Session;
using qv::test::jsonObject;

namespace {

// One 10 s composition at 30 fps holding one solid layer (id 2), and a 12.5 s composition.
class MarkerToolsTest : public qv::test::HeadlessSessionTest
{
protected:
    // Layer 2 takes solid item 3 as its source. Composition 4 gets an explicit 12.5 s duration so
    // that the work-area end can be checked against it.
    void SetUp() override
    {
        builder.addComposition(1, QStringLiteral("Main"));
        builder.addSolid(3, QStringLiteral("Red"), QSize(100, 100), Qt::red);
        builder.addLayer(1, qv::test::makeTestLayer(qv::model::LayerTypeSolid, 2, 3, QStringLiteral("Red")));
        builder.addComposition(4, QStringLiteral("Short"), QSize(1920, 1080), 12.5);
        load(builder);
    }

    // Stores a fresh snapshot in a member so the returned reference stays valid after the call.
    // Each call replaces that snapshot, so an earlier reference is valid only until the next call.
    const QList<qv::model::Marker>& compMarkers()
    {
        m_snapshot = project().snapshot();
        return m_snapshot.compositionById(1)->markers;
    }

    // Kept after SetUp so a test can edit the project and load it again.
    qv::test::ProjectBuilder builder;

private:
    qv::model::ProjectSnapshot m_snapshot;
};

} // namespace

// A single marker object is accepted in place of a list, and the undo label is singular.
TEST_F(MarkerToolsTest, AddsCompositionMarkersInTimeOrder)
{
    const Session::Result one = call("add_markers", R"({"comp": 1, "markers": {"t": 1}})");
    ASSERT_TRUE(one.ok()) << one.error.toStdString();
    EXPECT_EQ(one.value, jsonObject(R"({"comp": 1, "added": 1, "markers": [{"t": 1}]})"));
    EXPECT_EQ(project().undoText(), QStringLiteral("Add Marker"));

    // Frame 15 at 30 fps is 0.5 s, and the timecode 0:00:05:00 is 5 s. The answer lists every
    // marker of the composition sorted by time and leaves out fields left at their defaults.
    const Session::Result more = call("add_markers", R"({"comp": "Main", "markers": [
        {"t": "0:00:05:00", "comment": "cut", "duration": 0.5, "label": 3},
        {"t": {"frame": 15}}]})");
    ASSERT_TRUE(more.ok()) << more.error.toStdString();
    EXPECT_EQ(more.value, jsonObject(R"({"comp": 1, "added": 2, "markers": [
        {"t": 0.5}, {"t": 1}, {"t": 5, "comment": "cut", "duration": 0.5, "label": 3}]})"));
    EXPECT_EQ(project().undoText(), QStringLiteral("Add Markers"));

    // One undo step takes both away.
    ASSERT_TRUE(project().undo());
    // After the undo, only the marker from the first call remains.
    EXPECT_EQ(compMarkers().size(), 1);
}

// The stored marker at 1.0000004 s is 0.4 microseconds from t = 1, so the new one takes its place.
// The old duration of 2.0 is not kept: keys left out take their defaults.
TEST_F(MarkerToolsTest, AMarkerWithinAMicrosecondReplacesTheOneThere)
{
    builder.composition(1).markers = {qv::model::Marker{1.0000004, QStringLiteral("old"), 2.0, 1}};
    load(builder);
    const Session::Result result =
        call("add_markers", R"({"markers": [{"t": 1, "comment": "new", "label": 5}], "comp": 1})");
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    EXPECT_EQ(result.value.value("added"), QJsonValue(1));
    ASSERT_EQ(compMarkers().size(), 1);
    EXPECT_EQ(compMarkers().first().comment, QStringLiteral("new"));
    EXPECT_EQ(compMarkers().first().duration, 0.0);
    EXPECT_EQ(compMarkers().first().label, 5);
}

// With "layer", the markers go on layer 2 and the answer names that layer; the composition's own
// markers stay empty.
TEST_F(MarkerToolsTest, LayerMarkersAnswerTheLayersList)
{
    const Session::Result result =
        call("add_markers", R"({"comp": 1, "layer": "Red", "markers": [{"t": 2, "comment": "hit"}]})");
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    EXPECT_EQ(result.value,
              jsonObject(R"({"comp": 1, "layer": 2, "added": 1, "markers": [{"t": 2, "comment": "hit"}]})"));
    EXPECT_TRUE(compMarkers().isEmpty());
    EXPECT_EQ(project().snapshot().layerById(1, 2)->markers.size(), 1);
}

// In each row the bad entry comes after valid ones, and messages index entries by position, as in
// markers[2]. Afterwards there are no composition markers and nothing to undo, so no valid entry
// was added on the way.
TEST_F(MarkerToolsTest, EveryMarkerIsCheckedBeforeAnyIsAdded)
{
    const struct
    {
        const char* arguments;
        const char* error;
    } cases[] = {
        {R"({"comp": 1, "markers": [{"t": 1}, {"t": 2}, {"t": 3, "duration": -1}]})",
         "markers[2]: \"duration\" cannot be negative."},
        {R"({"comp": 1, "markers": [{"t": 2, "color": 1}]})",
         "Unknown key \"color\" in markers[0]. Accepted keys: t, comment, duration, label."},
        {R"({"comp": 1, "markers": [{"t": 2, "label": 1001}]})",
         "markers[0]: \"label\" must be a whole number from 0 to 1000."},
        {R"({"comp": 1, "markers": [{"t": 1}, 3]})", "markers[1]: expected a marker object."},
        {R"({"comp": 1, "markers": [{"comment": "when?"}]})", "markers[0]: a marker needs \"t\" (its time)."},
        {R"({"comp": 1, "markers": [{"t": "soon"}]})",
         "markers[0]: \"t\": \"soon\" is not a time (seconds, a timecode such as \"0:00:01:15\", or {\"frame\": n})."},
        {R"({"comp": 1, "markers": []})",
         "\"markers\" is a list of {\"t\": time, \"comment\", \"duration\", \"label\"}."},
        {R"({"comp": 1, "markers": "at 1 s"})",
         "\"markers\" is a list of {\"t\": time, \"comment\", \"duration\", \"label\"}."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(call("add_markers", c.arguments).error, QString::fromUtf8(c.error)) << c.arguments;
    // An unknown layer name and an unknown composition are refused as well.
    EXPECT_FALSE(call("add_markers", R"({"comp": 1, "layer": "Blue", "markers": {"t": 1}})").ok());
    EXPECT_FALSE(call("add_markers", R"({"comp": 7, "markers": {"t": 1}})").ok());
    EXPECT_TRUE(compMarkers().isEmpty());
    EXPECT_FALSE(project().canUndo());
}

TEST_F(MarkerToolsTest, WorkAreaStaysInsideTheComposition)
{
    // The tool fills a missing end with the duration; the catalogue asks callers for both.
    const Session::Result begin = session.setWorkArea(jsonObject(R"({"comp": 1, "begin": 2})"));
    ASSERT_TRUE(begin.ok()) << begin.error.toStdString();
    EXPECT_EQ(begin.value, jsonObject(R"({"comp": 1, "workArea": [2, 10]})"));
    EXPECT_EQ(project().undoText(), QStringLiteral("Work Area"));

    // The timecode 0:00:01:15 reads as 1.5 s. An end half a nanosecond past 12.5 is accepted and
    // stored as exactly 12.5.
    const Session::Result past =
        call("set_work_area", R"({"comp": "Short", "begin": "0:00:01:15", "end": 12.5000000005})");
    ASSERT_TRUE(past.ok()) << past.error.toStdString();
    EXPECT_EQ(past.value, jsonObject(R"({"comp": 4, "workArea": [1.5, 12.5]})"));
    EXPECT_EQ(project().snapshot().compositionById(4)->workArea.second, 12.5);

    const QString outside =
        QStringLiteral("The work area must lie inside the composition (0 to 12.5 s) with begin before end.");
    // The four refusals are an empty range, a negative begin, an end 0.01 s past the duration, and
    // a begin after the end.
    for (const char* arguments : {R"({"comp": 4, "begin": 3, "end": 3})", R"({"comp": 4, "begin": -1, "end": 3})",
                                  R"({"comp": 4, "begin": 1, "end": 12.51})", R"({"comp": 4, "begin": 4, "end": 2})"})
        EXPECT_EQ(call("set_work_area", arguments).error, outside) << arguments;
    EXPECT_EQ(call("set_work_area", R"({"comp": 4, "begin": 1, "end": "later"})").error,
              QStringLiteral("\"end\": \"later\" is not a time (seconds, a timecode such as \"0:00:01:15\", or "
                             "{\"frame\": n})."));
    // The refused calls left the work area from the accepted call in place.
    EXPECT_EQ(project().snapshot().compositionById(4)->workArea, (std::pair<double, double>{1.5, 12.5}));
}

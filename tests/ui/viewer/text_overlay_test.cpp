/*
 * Checks the text tool's on-canvas editor, TextOverlay, by driving a real ViewerCanvas with
 * synthetic mouse and key events and reading the results back from the project, the selection and
 * the UI state. The fixture wires the session, UI state, tool settings and canvas into a
 * ViewerScene, builds the overlay on that scene and attaches it to the canvas. Each test then
 * creates or enters a text layer, types or drags, and leaves the editor. It checks the layer's
 * evaluated text, position and box, the undo history labels, whether a batch is still open, and
 * the overlay's caret and anchor positions.
 */
#include "ui/viewer/text_overlay.h"

#include "model/composition.h"
#include "model/document/layer_placement.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/eval_context.h"
#include "model/layer.h"
#include "model/layer_schema.h"
#include "model/project_data.h"
#include "model/property.h"
#include "model/text_document.h"
#include "support/ui_fixtures.h"
#include "support/wait_conditions.h"
#include "support/widget_input.h"
#include "ui/kit/ui_state.h"
#include "ui/viewer/tool_settings.h"
#include "ui/viewer/viewer_canvas.h"
#include "ui/viewer/viewer_scene.h"

#include <QClipboard>
#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLineF>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace text_overlay_test {
namespace {

using qv::model::Id;
using qv::model::TextDocument;
using qv::test::drag;
using qv::test::press;
using qv::test::release;
using qv::ui::TextOverlay;

// Property paths read back through the evaluation context: the text layer's document and its layer
// position.
const QString kSourceText = QStringLiteral("text.sourceText");
const QString kPosition = QStringLiteral("transform.position");

// Compares both coordinates within an absolute tolerance, for positions that pass through
// transforms and float arithmetic; the default 1e-6 is far below one composition unit.
bool near(const QPointF& a, const QPointF& b, double tolerance = 1e-6)
{
    return std::abs(a.x() - b.x()) <= tolerance && std::abs(a.y() - b.y()) <= tolerance;
}

// A 960x540 canvas showing a 1920x1080 composition at half size from the widget's origin, with the text overlay on
// it and the text tool current.
class TextOverlayTest : public qv::test::UiSessionTest
{
protected:
    // The scene's session, UI state, tool settings and canvas pointers are all filled in before
    // the overlay is built on the scene and attached to the canvas.
    void SetUp() override
    {
        UiSessionTest::SetUp();
        comp = addComposition();
        session.selection()->setActiveComp(comp);
        uiState.setToolId(qv::ui::ToolIds::text);
        canvas = std::make_unique<qv::ui::ViewerCanvas>();
        canvas->resize(960, 540);
        QImage picture(960, 540, QImage::Format_RGBA8888_Premultiplied);
        picture.fill(Qt::black);
        // The image is 960x540 but stands for a 1920x1080 composition, so Fit zoom shows it at
        // half size with no offset.
        canvas->setImage(picture, QSize(1920, 1080));
        canvas->setZoomMode(qv::ui::ImageView::Fit);
        scene.session = &session;
        scene.uiState = &uiState;
        scene.toolSettings = &tools;
        scene.canvas = canvas.get();
        overlay = std::make_unique<TextOverlay>(&scene, nullptr);
        overlay->connectSession();
        canvas->addOverlay(overlay.get());
        canvas->show();
        // Every widget-to-composition conversion in the tests relies on this: a widget point times
        // 2 is the composition point, e.g. a click at (100, 50) lands at (200, 100).
        ASSERT_DOUBLE_EQ(scene.viewScale(), 0.5);
    }

    // The overlay is removed from the canvas before it is destroyed, and the canvas goes last,
    // since the canvas was only handed a plain pointer to the overlay.
    void TearDown() override
    {
        canvas->removeOverlay(overlay.get());
        overlay.reset();
        canvas.reset();
    }

    qv::model::Project& project() { return *session.project(); }
    qv::model::Selection& selection() { return *session.selection(); }
    qv::model::EvalContext context() const { return scene.currentContext(); }
    // Looks the layer up in the project's current snapshot, so after deletion or undo it returns
    // nullptr, which several tests check for.
    const qv::model::Layer* layer(Id id) const { return session.project()->snapshot().layerById(comp, id); }
    QList<Id> layerIds() const
    {
        QList<Id> ids;
        for (const auto& l : context().composition->layers)
            ids.append(l->id);
        return ids;
    }

    // Values are evaluated at the current time of the active composition, so a keyframed text
    // shows whichever value applies at that time.
    TextDocument document(Id id) const { return context().value(*layer(id), kSourceText).value<TextDocument>(); }
    QString text(Id id) const { return document(id).text; }
    QPointF point(Id id, const QString& path) const { return context().value(*layer(id), path).toPointF(); }

    // A text layer whose layer origin sits at the composition point.
    Id addText(const QString& text, QPointF position, QSizeF box = QSizeF())
    {
        TextDocument doc = qv::model::schema::makeTextDocument(text, qv::model::CharacterStyle());
        doc.boxSize = box;
        // Both values are set at time 0.0.
        const Id id = project().addTextLayer(comp, doc, qv::model::LayerPlacement());
        project().setValueAtTime({comp, id, QStringLiteral("transform.anchorPoint")}, 0.0, QPointF(0, 0));
        project().setValueAtTime({comp, id, kPosition}, 0.0, position);
        return id;
    }

    // Where a layer point of the layer shows on the canvas.
    QPointF widgetPoint(Id id, const QPointF& layerPoint) const
    {
        // QTransform composes left to right here: the layer point goes to the composition first,
        // then to the widget. With a position of (400, 300), the layer origin shows at widget
        // (200, 150).
        return (context().layerToCompTransform(*layer(id)) * scene.compToWidget()).map(layerPoint);
    }

    // The middle of the caret in front of a character, on the canvas.
    QPointF caretPoint(Id id, int index) const
    {
        // Caret lines come from the overlay in layer coordinates, one per caret position; the
        // centre of the line is a point inside the glyph row, which is where a click hits that
        // caret.
        const QLineF caret = overlay->caretLines(context(), *layer(id)).at(index);
        return widgetPoint(id, caret.center());
    }

    void key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Sent straight to the canvas widget, so the key reaches the overlay through the canvas's
        // own event handling, as a user's key would.
        QTest::keyClick(canvas.get(), Qt::Key(k), modifiers);
    }
    void type(const QString& s) { QTest::keyClicks(canvas.get(), s); }
    // A drag whose start and end are the same point is a press and release without movement.
    void click(QPointF pos) { drag(canvas.get(), {pos, pos}); }

    // First the anchor, the fixed end of a selection, then the caret, the moving end; equal values
    // mean no selection.
    QPair<int, int> selected() const { return {overlay->anchorPosition(), overlay->caretPosition()}; }

    Id comp = 0;
    qv::ui::ToolSettings tools;
    qv::ui::ViewerScene scene;
    std::unique_ptr<qv::ui::ViewerCanvas> canvas;
    std::unique_ptr<TextOverlay> overlay;
};

TEST_F(TextOverlayTest, AClickMakesPointTextThatTypingAndEnterRecordAsOneEntry)
{
    const Id below = addNullLayer(comp);
    const QStringList history = project().historyLabels();

    // With the text tool current, a click on an empty spot creates a point-text layer at widget
    // (100, 50), that is composition (200, 100), and enters it at once.
    click(QPointF(100, 50));
    const Id id = overlay->editingLayer();
    ASSERT_NE(id, 0);
    EXPECT_EQ(layer(id)->type, qv::model::LayerTypeText);
    EXPECT_EQ(point(id, kPosition), QPointF(200, 100));
    EXPECT_EQ(point(id, QStringLiteral("transform.anchorPoint")), QPointF(0, 0));
    EXPECT_EQ(layer(id)->startTime, 0.0);
    // The new layer goes above the layer that was already there, and becomes the only selected
    // layer.
    EXPECT_EQ(layerIds(), (QList<Id>{id, below}));
    EXPECT_EQ(selection().layers(), QList<Id>{id});
    EXPECT_FALSE(document(id).isBoxText());
    EXPECT_EQ(uiState.textLayer(), id);

    type(QStringLiteral("Hello"));
    EXPECT_EQ(text(id), QStringLiteral("Hello"));
    EXPECT_EQ(uiState.textSelectionStart(), 5);
    // The typing stays inside an open project batch until the editor is left, which is what lets
    // the creation and every keystroke become one history entry.
    EXPECT_TRUE(project().isInBatch());
    // Return inserts a line break into the text; the Enter key after it leaves the editor instead.
    key(Qt::Key_Return);
    EXPECT_EQ(text(id), QStringLiteral("Hello\n"));
    key(Qt::Key_Enter);

    EXPECT_EQ(overlay->editingLayer(), 0);
    EXPECT_EQ(uiState.textLayer(), 0);
    EXPECT_FALSE(project().isInBatch());
    // Only one label is added for the whole session, even though a layer was created, five
    // characters typed and a line break added.
    EXPECT_EQ(project().historyLabels(), history + QStringList{QStringLiteral("New Text Layer")});
    EXPECT_EQ(text(id), QStringLiteral("Hello\n"));
}

TEST_F(TextOverlayTest, TheDragDecidesBetweenPointAndBoxText)
{
    const struct
    {
        QPointF from;
        QPointF to;
        bool box;
    } cases[] = {
        {{100, 100}, {108, 200}, false}, // 8 px wide
        {{100, 100}, {300, 108}, false}, // 8 px tall
        {{100, 100}, {103, 103}, false}, // under the drag threshold
        {{300, 200}, {200, 150}, true},  // drawn up and to the left
    };
    for (const auto& c : cases) {
        // The midpoint is sent as well, so the pointer actually moves through the drag before the
        // release.
        drag(canvas.get(), {c.from, (c.from + c.to) / 2, c.to});
        const Id id = overlay->editingLayer();
        ASSERT_NE(id, 0);
        const TextDocument doc = document(id);
        // A drag that is narrower or shorter than about 8 widget px, or that stays under the drag
        // threshold, still makes point text. Only a drag that is clearly two-dimensional makes box
        // text, in whichever direction it is drawn.
        EXPECT_EQ(doc.isBoxText(), c.box) << c.to.x();
        if (c.box) {
            // The expected box is the dragged rectangle in composition units. From (300, 200) to
            // (200, 150) it becomes (400, 300) to (600, 400) after normalizing, so the size is
            // 200x100 and the position is the top-left corner.
            const QRectF rect = QRectF(c.from * 2, c.to * 2).normalized();
            EXPECT_EQ(doc.boxSize, rect.size());
            EXPECT_EQ(point(id, kPosition), rect.topLeft());
        } else {
            EXPECT_EQ(point(id, kPosition), c.from * 2);
        }
        // Escape on a new layer that is still empty removes it, so each case starts from an empty
        // composition.
        key(Qt::Key_Escape);
        EXPECT_EQ(layer(id), nullptr);
    }
}

// Every way out of the editor keeps what was typed as one undo step, which takes the whole edit back.
TEST_F(TextOverlayTest, EveryWayOutKeepsTheTypedTextAsOneUndoStep)
{
    const Id other = addComposition(QStringLiteral("Comp 2"));
    const struct
    {
        const char* name;
        std::function<void()> leave;
    } ways[] = {
        {"Escape", [this] { key(Qt::Key_Escape); }},
        {"Enter", [this] { key(Qt::Key_Enter, Qt::KeypadModifier); }},
        {"Ctrl+Return", [this] { key(Qt::Key_Return, Qt::ControlModifier); }},
        {"a click elsewhere", [this] { click(QPointF(900, 520)); }},
        {"another tool", [this] { uiState.setToolId(qv::ui::ToolIds::selection); }},
        {"another composition", [this, other] { selection().setActiveComp(other); }},
    };
    // The same two-part check runs for every way of leaving. The composition and the tool are
    // reset first, because some of the ways change them.
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        selection().setActiveComp(comp);
        uiState.setToolId(qv::ui::ToolIds::text);

        // A new layer: the creation and the typing are one step.
        QStringList history = project().historyLabels();
        click(QPointF(100, 100));
        const Id made = overlay->editingLayer();
        ASSERT_NE(made, 0);
        type(QStringLiteral("Hello World"));
        way.leave();
        EXPECT_EQ(overlay->editingLayer(), 0);
        EXPECT_EQ(uiState.textLayer(), 0);
        EXPECT_FALSE(project().isInBatch());
        ASSERT_NE(layer(made), nullptr);
        EXPECT_EQ(text(made), QStringLiteral("Hello World"));
        EXPECT_EQ(project().historyLabels(), history + QStringList{QStringLiteral("New Text Layer")});
        // One undo removes the layer together with its typed text, proving that creation and
        // typing are a single entry; redo then brings it back for the second part.
        ASSERT_TRUE(project().undo());
        EXPECT_EQ(layer(made), nullptr);
        ASSERT_TRUE(project().redo());

        // An existing layer: one "Edit Text", and undo brings the old text back.
        selection().setActiveComp(comp);
        history = project().historyLabels();
        // Entering at caret 5 puts the comma between "Hello" and " World".
        ASSERT_TRUE(overlay->beginEditing(made, 5));
        type(QStringLiteral(","));
        way.leave();
        EXPECT_FALSE(project().isInBatch());
        EXPECT_EQ(text(made), QStringLiteral("Hello, World"));
        EXPECT_EQ(project().historyLabels(), history + QStringList{QStringLiteral("Edit Text")});
        ASSERT_TRUE(project().undo());
        EXPECT_EQ(text(made), QStringLiteral("Hello World"));

        // The layer is deleted so that the next way's click lands on empty space and creates a
        // fresh layer, rather than entering this one.
        ASSERT_TRUE(project().deleteLayers(comp, {made}));
    }
}

TEST_F(TextOverlayTest, AnEmptyNewLayerLeavesNoTrace)
{
    const QStringList history = project().historyLabels();
    // Both Escape and Enter discard a new layer that was never typed into.
    for (const int leaveKey : {int(Qt::Key_Escape), int(Qt::Key_Enter)}) {
        click(QPointF(100, 100));
        const Id empty = overlay->editingLayer();
        ASSERT_NE(empty, 0);
        key(leaveKey);
        EXPECT_EQ(layer(empty), nullptr);
    }
    // Typed and deleted again is empty too.
    click(QPointF(100, 100));
    type(QStringLiteral("ab"));
    // Two Backspaces take the text back to empty, so Escape treats the layer as never filled: no
    // layer is left and no history entry is added.
    key(Qt::Key_Backspace);
    key(Qt::Key_Backspace);
    key(Qt::Key_Escape);
    EXPECT_TRUE(layerIds().isEmpty());
    EXPECT_EQ(project().historyLabels(), history);
    EXPECT_FALSE(project().isInBatch());
}

TEST_F(TextOverlayTest, UndoWaitsForTheEndOfTheEdit)
{
    const Id id = addText(QStringLiteral("Hi"), QPointF(400, 400));
    const QStringList history = project().historyLabels();
    // Entering an existing layer with the caret after "Hi".
    ASSERT_TRUE(overlay->beginEditing(id, 2));

    type(QStringLiteral("XY"));
    // While the editor is open, Ctrl+Z belongs to the editor (wantsKey says so in the shortcut
    // test). It does not undo project history: the text keeps "XY", the batch stays open and no
    // entries are added.
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(text(id), QStringLiteral("HiXY"));
    EXPECT_TRUE(project().isInBatch());
    EXPECT_EQ(overlay->editingLayer(), id);
    EXPECT_EQ(project().historyLabels(), history);
}

// Leaving the editor writes nothing: a keyframed text gets no key at the current time, whatever else changed.
TEST_F(TextOverlayTest, LeavingWithoutTypingWritesNoKeyframe)
{
    const Id id = addText(QStringLiteral("Hi"), QPointF(400, 400));
    const Id solid =
        project().addSolidLayer(comp, QStringLiteral("Solid"), QSize(100, 100), Qt::red, qv::model::LayerPlacement());
    const qv::model::PropertyRef sourceText{comp, id, kSourceText};
    // Animates the source text with a key at 0.0, then adds a second key at 2.0 holding "Later".
    // The current time is set to 1.0, between the keys, so writing the text back there would add a
    // third key.
    ASSERT_TRUE(project().setAnimated(sourceText, true, 0.0));
    TextDocument later = document(id);
    later.text = QStringLiteral("Later");
    ASSERT_TRUE(project().setValueAtTime(sourceText, 2.0, QVariant::fromValue(later)));
    selection().setCurrentTime(comp, 1.0);
    const auto keyTimes = [&] {
        QList<double> times;
        for (const auto& k : layer(id)->property(kSourceText)->keyframes)
            times.append(k.t);
        return times;
    };
    const QList<double> before = keyTimes();
    ASSERT_EQ(before, (QList<double>{0.0, 2.0}));
    const QString opacity = QStringLiteral("transform.opacity");

    const QString shown = text(id);
    double otherOpacity = 40.0;
    for (const int leaveKey : {int(Qt::Key_Escape), int(Qt::Key_Enter)}) {
        const QStringList history = project().historyLabels();
        ASSERT_TRUE(overlay->beginEditing(id, 0));
        // Moves the caret only; nothing is typed, so leaving must write no value and add no
        // history entry.
        key(Qt::Key_Right);
        key(leaveKey);
        EXPECT_EQ(keyTimes(), before) << leaveKey;
        EXPECT_EQ(project().historyLabels(), history) << leaveKey;

        // Another panel's edit during the session stays, and still no key appears.
        ASSERT_TRUE(overlay->beginEditing(id, 0));
        otherOpacity += 10.0;
        // An edit by another panel made while the batch is open; it must survive the leave and be
        // the only new history entry.
        ASSERT_TRUE(project().setValueAtTime({comp, solid, opacity}, 0.0, otherOpacity));
        key(leaveKey);
        EXPECT_EQ(keyTimes(), before) << leaveKey;
        EXPECT_EQ(text(id), shown);
        EXPECT_EQ(context().value(*layer(solid), opacity).toDouble(), otherOpacity);
        // Exactly one entry is added per loop round, the opacity change. otherOpacity grows each
        // round so every set is a real change.
        EXPECT_EQ(project().historyLabels().size(), history.size() + 1) << leaveKey;
    }
}

TEST_F(TextOverlayTest, EditingKeysMoveAndDeleteByCharacterWordAndLine)
{
    // The second line, "four five", starts at index 14, and the caret enters at 7, right after
    // "two".
    const Id id = addText(QStringLiteral("one two three\nfour five"), QPointF(200, 300));
    ASSERT_TRUE(overlay->beginEditing(id, 7));

    // Ctrl+Backspace removes the word before the caret ("two") and leaves the spaces on either
    // side, so the caret falls back to 4.
    key(Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(text(id), QStringLiteral("one  three\nfour five"));
    EXPECT_EQ(selected(), qMakePair(4, 4));
    // From index 4, the spot between the two spaces, Ctrl+Delete removes the space up to the next
    // word. A plain Delete then removes 't', and a plain Backspace removes the space before the
    // caret.
    key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(text(id), QStringLiteral("one three\nfour five"));
    key(Qt::Key_Delete);
    EXPECT_EQ(text(id), QStringLiteral("one hree\nfour five"));
    key(Qt::Key_Backspace);
    EXPECT_EQ(text(id), QStringLiteral("onehree\nfour five"));
    EXPECT_EQ(selected(), qMakePair(3, 3));

    // Shift extends from the anchor; a plain Left collapses to the selection's start, Right to its end.
    key(Qt::Key_Right, Qt::ShiftModifier);
    // The anchor stays at 3 while the caret moves to 5. Shift+Left then shrinks the selection back
    // to (3, 4).
    key(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(selected(), qMakePair(3, 5));
    key(Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(selected(), qMakePair(3, 4));
    key(Qt::Key_Right, Qt::ShiftModifier);
    key(Qt::Key_Left);
    EXPECT_EQ(selected(), qMakePair(3, 3));
    key(Qt::Key_Right, Qt::ShiftModifier);
    key(Qt::Key_Right);
    EXPECT_EQ(selected(), qMakePair(4, 4));

    // Home and End stay on the visual line; with Ctrl they go to the ends of the text.
    key(Qt::Key_End);
    EXPECT_EQ(selected(), qMakePair(7, 7));
    key(Qt::Key_Down);
    EXPECT_GT(overlay->caretPosition(), 8);
    key(Qt::Key_Home, Qt::ShiftModifier);
    EXPECT_EQ(selected().second, 8);
    // The text is now 17 characters long (7 + 1 + 9), so Ctrl+End puts the caret at 17.
    key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(selected(), qMakePair(17, 17));
    key(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(selected(), qMakePair(0, 0));

    // Typed text replaces the selection; Ctrl+X and Ctrl+V go through the clipboard, line breaks made plain.
    key(Qt::Key_A, Qt::ControlModifier);
    key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(text(id), QString());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("onehree\nfour five"));
    // Pasted CRLF and lone CR both come out as "\n", the same rule lineAround in the caret tests
    // uses to find line ends.
    QGuiApplication::clipboard()->setText(QStringLiteral("a\r\nb\rc"));
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(text(id), QStringLiteral("a\nb\nc"));
    // Shift+Left selects the final "c", which typing "Z" then replaces.
    key(Qt::Key_Left, Qt::ShiftModifier);
    type(QStringLiteral("Z"));
    EXPECT_EQ(text(id), QStringLiteral("a\nb\nZ"));
    // The first Backspace removes "Z", the second removes the line break, and Ctrl+Backspace
    // removes the word "b". That leaves "a\n", and the editor is still open.
    key(Qt::Key_Backspace);
    key(Qt::Key_Backspace);
    key(Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(text(id), QStringLiteral("a\n"));
    EXPECT_EQ(overlay->editingLayer(), id);
}

TEST_F(TextOverlayTest, OnlyTheEditKeepsKeysFromShortcuts)
{
    const Id id = addText(QStringLiteral("Hi"), QPointF(400, 400));
    const auto wants = [this](int k, Qt::KeyboardModifiers modifiers) {
        // wantsKey decides whether the overlay takes a key before application shortcuts see it.
        return overlay->wantsKey(QKeyEvent(QEvent::KeyPress, k, modifiers));
    };
    // Before editing starts, even a plain letter is not wanted, so shortcuts keep working.
    EXPECT_FALSE(wants(Qt::Key_A, Qt::NoModifier));
    ASSERT_TRUE(overlay->beginEditing(id, 0));

    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const struct
    {
        int key;
        Qt::KeyboardModifiers modifiers;
        // While editing, the overlay wants plain and shifted keys, Escape and the listed Ctrl
        // combinations for editing, moving and leaving. It does not want function keys, bare
        // modifier keys, Ctrl+Up, Ctrl+S, or anything with Alt.
        bool wanted;
    } cases[] = {
        {Qt::Key_A, none, true},
        {Qt::Key_V, Qt::ShiftModifier, true},
        {Qt::Key_Space, none, true},
        {Qt::Key_Escape, none, true},
        {Qt::Key_F1, none, false},
        {Qt::Key_F35, none, false},
        {Qt::Key_Shift, Qt::ShiftModifier, false},
        {Qt::Key_Control, ctrl, false},
        {Qt::Key_A, ctrl, true},
        {Qt::Key_C, ctrl, true},
        {Qt::Key_V, ctrl, true},
        {Qt::Key_X, ctrl, true},
        {Qt::Key_Z, ctrl, true},
        {Qt::Key_Backspace, ctrl, true},
        {Qt::Key_Delete, ctrl, true},
        {Qt::Key_Home, ctrl | Qt::ShiftModifier, true},
        {Qt::Key_End, ctrl, true},
        {Qt::Key_Left, ctrl, true},
        {Qt::Key_Right, ctrl, true},
        {Qt::Key_Return, ctrl, true},
        {Qt::Key_Enter, ctrl | Qt::KeypadModifier, true},
        {Qt::Key_Up, ctrl, false},
        {Qt::Key_S, ctrl, false},
        {Qt::Key_A, ctrl | Qt::AltModifier, false},
        {Qt::Key_A, Qt::AltModifier, false},
    };
    // The failure message prints the key code and the modifier bits, so a failing case can be
    // identified.
    for (const auto& c : cases)
        EXPECT_EQ(wants(c.key, c.modifiers), c.wanted) << c.key << " " << c.modifiers.toInt();
}

TEST_F(TextOverlayTest, BoxHandlesKeepTheFarEdgesAndTheMinimumSize)
{
    // A 400x200 box at (400, 300): on the canvas from (200, 150) to (400, 250).
    const Id id = addText(QStringLiteral("Box"), QPointF(400, 300), QSizeF(400, 200));
    ASSERT_TRUE(overlay->beginEditing(id, 0));
    // Handles are numbered clockwise from the top-left corner, so handle 7 is the middle of the
    // left edge at widget (200, 200).
    ASSERT_TRUE(near(overlay->handlePosition(7), QPointF(200, 200)));

    // The left handle dragged far past the right edge: the box stops 10 units short and the right edge stays.
    drag(canvas.get(), {QPointF(202, 200), QPointF(300, 200), QPointF(700, 205)});
    EXPECT_EQ(document(id).boxSize, QSizeF(10, 200));
    EXPECT_TRUE(near(point(id, kPosition), QPointF(790, 300)));

    // The right handle leaves the position alone.
    drag(canvas.get(), {overlay->handlePosition(3), QPointF(600, 220)});
    EXPECT_TRUE(near(point(id, kPosition), QPointF(790, 300)));
    EXPECT_NEAR(document(id).boxSize.width(), 410, 1e-6);

    // With a separated position the top handle writes both coordinates; the bottom edge stays at 500.
    ASSERT_TRUE(project().setPositionSeparated(comp, id, true));
    // Handle 1, the top edge, dragged to widget y 100, which is composition 200. The bottom edge
    // stays at 300 + 200 = 500, so the height becomes 300, and the separated x and y positions
    // both read back.
    drag(canvas.get(), {overlay->handlePosition(1), QPointF(600, 100)});
    EXPECT_NEAR(context().value(*layer(id), QStringLiteral("transform.xPosition")).toDouble(), 790, 1e-6);
    EXPECT_NEAR(context().value(*layer(id), QStringLiteral("transform.yPosition")).toDouble(), 200, 1e-6);
    EXPECT_NEAR(document(id).boxSize.height(), 300, 1e-6);

    key(Qt::Key_Enter);
    // Handle drags made during an edit are part of the same session entry, "Edit Text".
    EXPECT_EQ(project().historyLabels().last(), QStringLiteral("Edit Text"));
}

TEST_F(TextOverlayTest, TheCursorShowsTheHandleUnderThePointer)
{
    const auto shape = [this](QPointF pos) {
        QCursor out;
        // Returns -1 when the overlay does not set a cursor, so "no cursor" can be compared with
        // real shapes.
        return overlay->cursor(pos, canvas.get(), &out) ? int(out.shape()) : -1;
    };
    // With the text tool, empty canvas shows the I-beam; with the selection tool the overlay gives
    // no cursor at all.
    EXPECT_EQ(shape(QPointF(10, 10)), int(Qt::IBeamCursor));
    uiState.setToolId(qv::ui::ToolIds::selection);
    EXPECT_EQ(shape(QPointF(10, 10)), -1);

    const Id id = addText(QStringLiteral("Box"), QPointF(400, 300), QSizeF(400, 200));
    ASSERT_TRUE(overlay->beginEditing(id, 0));
    // Corner handles get diagonal size cursors and edge handles straight ones, in the clockwise
    // handle order. Opposite handles share a shape.
    const Qt::CursorShape shapes[8] = {Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor, Qt::SizeHorCursor,
                                       Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor, Qt::SizeHorCursor};
    for (int handle = 0; handle < 8; ++handle)
        EXPECT_EQ(shape(overlay->handlePosition(handle) + QPointF(5, -4)), int(shapes[handle])) << handle;
    // Inside the box and away from the handles, the I-beam shows again.
    EXPECT_EQ(shape(QPointF(300, 200)), int(Qt::IBeamCursor));
}

TEST_F(TextOverlayTest, DoubleAndTripleClicksSelectTheWordAndTheLine)
{
    const Id id = addText(QStringLiteral("alpha beta\ngamma"), QPointF(200, 300));
    ASSERT_TRUE(overlay->beginEditing(id, 0));
    // Caret 8 lies inside "beta", which spans indexes 6 to 10.
    const QPointF inBeta = caretPoint(id, 8);
    click(inBeta);
    EXPECT_EQ(selected(), qMakePair(8, 8));

    const auto doubleClick = [&](QPointF pos) {
        click(pos);
        // A double click is a press and release followed by a double-click event and a second
        // release, the order a real window system delivers.
        qv::test::sendMouse(canvas.get(), QEvent::MouseButtonDblClick, pos, Qt::LeftButton, Qt::LeftButton);
        release(canvas.get(), pos);
    };
    doubleClick(inBeta);
    EXPECT_EQ(selected(), qMakePair(6, 10));
    // A third click within 3 px of the double click selects the whole line, "alpha beta", (0, 10),
    // without the line break.
    click(inBeta + QPointF(3, 3));
    EXPECT_EQ(selected(), qMakePair(0, 10));

    // A third click 6 px away is a plain click.
    doubleClick(inBeta);
    // A click 6 px away does not count as the third click; it is a plain click that collapses the
    // selection.
    click(inBeta + QPointF(6, 0));
    EXPECT_EQ(selected().first, selected().second);

    // Dragging through the text selects from the press.
    drag(canvas.get(), {caretPoint(id, 1), caretPoint(id, 3), caretPoint(id, 4)});
    EXPECT_EQ(selected(), qMakePair(1, 4));
}

TEST_F(TextOverlayTest, TheCaretBlinksUntilTextIsSelected)
{
    const Id id = addText(QStringLiteral("Hello"), QPointF(400, 400));
    ASSERT_TRUE(overlay->beginEditing(id, 5));
    EXPECT_TRUE(overlay->isCaretBlinking());
    const auto shot = [this] { return canvas->grab().toImage(); };

    // Each caret move shows the caret at once, and it goes out one blink later.
    QV_WAIT_TRUE_WITHIN(!overlay->isCaretVisible(), 3000);
    key(Qt::Key_Left);
    ASSERT_TRUE(overlay->isCaretVisible());
    const QImage shown = shot();
    QElapsedTimer blink;
    blink.start();
    QV_WAIT_TRUE_WITHIN(!overlay->isCaretVisible(), 3000);
    // At least 400 ms pass before the caret goes out again, and the frame without the caret
    // differs from the frame with it.
    EXPECT_GE(blink.elapsed(), 400);
    EXPECT_NE(shot(), shown);

    // With a selection both phases look the same.
    key(Qt::Key_Home, Qt::ShiftModifier);
    ASSERT_TRUE(overlay->isCaretVisible());
    const QImage selected = shot();
    QV_WAIT_TRUE_WITHIN(!overlay->isCaretVisible(), 3000);
    EXPECT_EQ(shot(), selected);

    key(Qt::Key_Escape);
    EXPECT_FALSE(overlay->isCaretBlinking());
}

TEST_F(TextOverlayTest, ChangingCompositionOrToolCommitsAndAClickOutsideOnlyCommits)
{
    const Id id = addText(QStringLiteral("Hi"), QPointF(400, 400));
    const Id other = addComposition(QStringLiteral("Comp 2"));
    const int entries = project().historyLabels().size();

    ASSERT_TRUE(overlay->beginEditing(id, 2));
    type(QStringLiteral("!"));
    // Switching tools ends the edit and commits it as one entry.
    uiState.setToolId(qv::ui::ToolIds::selection);
    EXPECT_EQ(overlay->editingLayer(), 0);
    EXPECT_EQ(project().historyLabels().size(), entries + 1);

    // beginEditing is allowed here even though the selection tool is current; the tool is switched
    // back to text.
    ASSERT_TRUE(overlay->beginEditing(id, 3));
    EXPECT_EQ(uiState.toolId(), qv::ui::ToolIds::text);
    type(QStringLiteral("!"));
    // Leaving the composition also commits and closes the batch. Both "!" are kept, giving "Hi!!".
    selection().setActiveComp(other);
    EXPECT_EQ(overlay->editingLayer(), 0);
    EXPECT_FALSE(project().isInBatch());
    EXPECT_EQ(project().historyLabels().size(), entries + 2);
    selection().setActiveComp(comp);
    EXPECT_EQ(text(id), QStringLiteral("Hi!!"));

    // A click on the text enters it; a click far away commits and creates nothing; the next click creates.
    click(caretPoint(id, 1));
    ASSERT_EQ(overlay->editingLayer(), id);
    EXPECT_EQ(selected(), qMakePair(1, 1));
    // Widget (800, 500) is far from the text at composition (400, 400). A click there only
    // commits, and no layer is created.
    click(QPointF(800, 500));
    EXPECT_EQ(overlay->editingLayer(), 0);
    EXPECT_EQ(layerIds(), QList<Id>{id});
    // With nothing being edited, the same click now creates a new layer.
    click(QPointF(800, 500));
    EXPECT_NE(overlay->editingLayer(), 0);
    EXPECT_NE(overlay->editingLayer(), id);
}

TEST_F(TextOverlayTest, LockedAndEmptyTextIsNotEntered)
{
    const Id locked = addText(QStringLiteral("Locked"), QPointF(400, 400));
    // Locks the layer through an ordinary layer edit; the lambda returns true so the edit is
    // applied.
    ASSERT_TRUE(project().editLayer(comp, locked, QStringLiteral("Lock"), [](qv::model::Layer& l) {
        l.switches.locked = true;
        return true;
    }));
    const Id empty = addText(QString(), QPointF(1200, 400));
    // A locked layer is refused, and no batch is left open by the refusal.
    EXPECT_FALSE(overlay->beginEditing(locked, 0));
    EXPECT_FALSE(project().isInBatch());

    // A click on either makes a new layer there instead.
    click(widgetPoint(locked, QPointF(30, -20)));
    const Id made = overlay->editingLayer();
    EXPECT_NE(made, 0);
    EXPECT_NE(made, locked);
    key(Qt::Key_Escape);
    // An empty text layer has nothing to click on, so a click at its origin also makes a new
    // layer.
    click(widgetPoint(empty, QPointF(0, -10)));
    EXPECT_NE(overlay->editingLayer(), 0);
    EXPECT_NE(overlay->editingLayer(), empty);
}

// The tool bar's fill and stroke are the colours of new text; the text defaults give the rest of the style.
TEST_F(TextOverlayTest, NewTextTakesTheToolBarColoursOverTheTextDefaults)
{
    TextDocument defaults;
    defaults.text = QStringLiteral("ignored");
    defaults.boxSize = QSizeF(50, 50);
    defaults.style.font = QStringLiteral("DejaVu Sans");
    defaults.style.fontSize = 20;
    defaults.style.tracking = 30;
    defaults.style.stroke = Qt::blue;
    defaults.style.strokeEnabled = true;
    defaults.style.strokeWidth = 3;
    defaults.paragraph.align = qv::model::ParagraphAlignRight;
    const QColor orange(255, 128, 0);

    const struct
    {
        const char* name;
        bool withDefaults;
        QColor fill;
        QColor stroke;
        bool fillEnabled;
        QColor expectedFill;
        bool strokeEnabled;
        QColor expectedStroke;
        double strokeWidth;
    } cases[] = {
        {"fill only", false, orange, QColor(), true, orange, false, QColor(Qt::black), 1},
        {"stroke only", false, QColor(), Qt::green, false, Qt::white, true, Qt::green, 7},
        {"neither", false, QColor(), QColor(), true, Qt::white, false, Qt::black, 1},
        {"fill over the defaults' white", true, orange, QColor(), true, orange, false, Qt::blue, 3},
        {"stroke over the defaults' stroke", true, orange, Qt::green, true, orange, true, Qt::green, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty QVariant clears the text defaults, so the first three cases use the built-in
        // style.
        uiState.setProperty(qv::ui::UiState::textDefaultsProperty,
                            c.withDefaults ? QVariant::fromValue(defaults) : QVariant());
        uiState.setFillColor(c.fill);
        uiState.setStrokeColor(c.stroke);
        uiState.setStrokeWidth(7);
        click(QPointF(100, 100));
        ASSERT_NE(overlay->editingLayer(), 0);
        const TextDocument made = document(overlay->editingLayer());
        // The document is read before Escape, because Escape removes the still-empty layer.
        key(Qt::Key_Escape);

        EXPECT_EQ(made.style.fillEnabled, c.fillEnabled);
        EXPECT_EQ(made.style.fill, c.expectedFill);
        EXPECT_EQ(made.style.strokeEnabled, c.strokeEnabled);
        EXPECT_EQ(made.style.stroke, c.expectedStroke);
        EXPECT_EQ(made.style.strokeWidth, c.strokeWidth);
        if (c.withDefaults) {
            EXPECT_EQ(made.style.font, defaults.style.font);
            EXPECT_EQ(made.style.fontSize, defaults.style.fontSize);
            EXPECT_EQ(made.style.tracking, defaults.style.tracking);
            EXPECT_EQ(made.paragraph, defaults.paragraph);
        }
        // Never the text or the box.
        EXPECT_TRUE(made.text.isEmpty());
        EXPECT_FALSE(made.isBoxText());
    }
}

// The edit's batch is open while other panels edit: leaving the editor must not take their work with it.
TEST_F(TextOverlayTest, LeavingKeepsEditsOtherPanelsMadeMeanwhile)
{
    const Id id = addText(QStringLiteral("Hi"), QPointF(400, 400));
    const Id solid =
        project().addSolidLayer(comp, QStringLiteral("Solid"), QSize(100, 100), Qt::red, qv::model::LayerPlacement());
    const QStringList history = project().historyLabels();
    const QString opacity = QStringLiteral("transform.opacity");

    ASSERT_TRUE(overlay->beginEditing(id, 2));
    type(QStringLiteral("XY"));
    ASSERT_TRUE(project().setValueAtTime({comp, solid, opacity}, 0.0, 25.0));
    // The effect is added while the edit's batch is still open. Escape must close the batch
    // without reverting it or the opacity change.
    const Id effect = project().addEffect(comp, solid, QStringLiteral("fy.gaussianBlur"), -1);
    ASSERT_NE(effect, 0);
    key(Qt::Key_Escape);

    EXPECT_EQ(text(id), QStringLiteral("HiXY"));
    EXPECT_EQ(context().value(*layer(solid), opacity).toDouble(), 25.0);
    EXPECT_NE(layer(solid)->effectById(effect), nullptr);
    // Only one entry is added, as asserted; the test does not check which edit's label it carries.
    EXPECT_EQ(project().historyLabels().size(), history.size() + 1);
    EXPECT_FALSE(project().isInBatch());

    // A new layer left empty goes, the other edit stays.
    click(QPointF(100, 100));
    const Id created = overlay->editingLayer();
    ASSERT_TRUE(project().setValueAtTime({comp, solid, opacity}, 0.0, 50.0));
    key(Qt::Key_Enter);
    EXPECT_EQ(layer(created), nullptr);
    EXPECT_EQ(context().value(*layer(solid), opacity).toDouble(), 50.0);
    EXPECT_FALSE(project().isInBatch());
}

TEST_F(TextOverlayTest, DeletingTheEditedLayerEndsTheEditAsOneEntry)
{
    const Id id = addText(QStringLiteral("Hi"), QPointF(400, 400));
    const QStringList history = project().historyLabels();
    ASSERT_TRUE(overlay->beginEditing(id, 2));
    type(QStringLiteral("!"));
    // Deleting the edited layer from outside ends the edit. The typed "!" becomes an "Edit Text"
    // entry, and the deletion adds no entry of its own here.
    ASSERT_TRUE(project().deleteLayers(comp, {id}));
    EXPECT_EQ(overlay->editingLayer(), 0);
    EXPECT_EQ(uiState.textLayer(), 0);
    EXPECT_FALSE(project().isInBatch());
    EXPECT_EQ(project().historyLabels(), history + QStringList{QStringLiteral("Edit Text")});
}

} // namespace
} // namespace text_overlay_test

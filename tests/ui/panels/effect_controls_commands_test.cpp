/*
 * Drives the effect controls panel through its user commands and checks the layer's effect list in
 * the project afterwards. The commands covered are the per-effect menu, clipboard copy and paste,
 * rename, the reset glyph, header drags and drops, and the Delete keys. The fixture builds a
 * composition with two null layers and selects the first. It creates the panel only when a test
 * calls makePanel, so effects added before that call are already in its first build. Menus and
 * dialogs are answered through the dialog hooks and ScriptedDialogs instead of being shown.
 * DragTestPanel takes over the drag loop, so a test can send synthesised enter, move and drop
 * events to the content widget while a drag runs.
 */
#include "core/effect_registry.h"
#include "effects/built_in_effects.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/layer.h"
#include "model/project_data.h"
#include "model/property.h"
#include "model/property_ref.h"
#include "support/ui_fixtures.h"
#include "support/widget_input.h"
#include "ui/kit/dialog_hooks.h"
#include "ui/kit/drag_formats.h"
#include "ui/kit/panel_section.h"
#include "ui/kit/theme.h"
#include "ui/panels/effect_controls_panel.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QDrag>
#include <QDragEnterEvent>
#include <QJsonDocument>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <memory>

namespace effect_controls_commands_test {
namespace {

using qv::model::Id;
using qv::ui::EffectControlsPanel;

// Match names of two built-in effects, available once SetUp has registered them; the reset test
// reads blur's parameter list back from the registry.
const QString blurId = QStringLiteral("fy.gaussianBlur");
const QString levelsId = QStringLiteral("fy.levels");

// Runs the section drag by handing its data to the test instead of the platform.
class DragTestPanel : public EffectControlsPanel
{
public:
    using EffectControlsPanel::EffectControlsPanel;

    // Called from inside runHeaderDrag with the live QDrag, so a test can send enter, move and
    // drop events while the drag is still in progress; dragSection and the marker test set it just
    // before the press and clear it right after the move.
    std::function<void(QDrag*)> onDrag;
    // Counts started drags, so a test can tell a real drag from a press that only focused an
    // effect.
    int drags = 0;

protected:
    // Takes the place of the platform's drag loop: the panel calls it once a header press has
    // moved far enough, and whatever onDrag sends is all that drag ever sees.
    void runHeaderDrag(QDrag* drag) override
    {
        ++drags;
        if (onDrag)
            onDrag(drag);
        // The drag is released through the event loop, after the caller has returned from this
        // override.
        drag->deleteLater();
    }
};

// Fixture with one composition and two null layers; layer is selected and shown, and other is the
// target for pastes and layer switches.
class EffectCommandsTest : public qv::test::UiSessionTest
{
protected:
    void SetUp() override
    {
        // Runs the base setup first, because it provides session, context, recorded and the add
        // helpers used below.
        UiSessionTest::SetUp();
        // Registers the built-in effects so blurId and levelsId have descriptors to add and to
        // read back.
        qv::effects::registerBuiltInEffects();
        comp = addComposition();
        layer = addNullLayer(comp);
        other = addNullLayer(comp);
        // The panel shows the first selected layer of the active composition, so every test sees
        // layer until it changes the selection.
        session.selection()->setActiveComp(comp);
        session.selection()->setLayers({layer});
    }

    void TearDown() override
    {
        // The panel goes first, and the clipboard is emptied so that a copy made in one test
        // cannot enable Paste in the next.
        panel.reset();
        QGuiApplication::clipboard()->clear();
    }

    void makePanel()
    {
        // Builds the panel on host and gives it the session context. It is shown tall enough for
        // several sections, and the helper waits until the window is exposed so that later
        // geometry and visibility reads are real.
        panel = std::make_unique<DragTestPanel>(&host);
        panel->setContext(context);
        panel->widget()->resize(420, 900);
        panel->widget()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel->widget()));
    }

    qv::model::Project& project() { return *session.project(); }
    QWidget* content() const { return panel->widget(); }

    // A zero target means the selected layer. The -1 is passed to addEffect as the position, and
    // the tests read the new effect as appended after the existing ones.
    Id addEffect(const QString& matchName, Id target = 0)
    {
        return project().addEffect(comp, target ? target : layer, matchName, -1);
    }

    // Effect ids of target in stack order, read from a fresh snapshot so that they reflect every
    // edit made so far.
    QList<Id> effectIds(Id target)
    {
        QList<Id> ids;
        const qv::model::ProjectSnapshot snapshot = project().snapshot();
        for (const qv::model::Effect& effect : snapshot.layerById(comp, target)->effects)
            ids.append(effect.id);
        return ids;
    }

    // Returns a copy taken out of a local snapshot; the id must exist on target.
    qv::model::Effect effect(Id target, Id id)
    {
        const qv::model::ProjectSnapshot snapshot = project().snapshot();
        return *snapshot.layerById(comp, target)->effectById(id);
    }

    // Entry text to enabled state of the effect's menu, read as it runs; nothing is chosen.
    QList<std::pair<QString, bool>> menuEntries(Id effectId)
    {
        QList<std::pair<QString, bool>> entries;
        // Kept alive across the menu call so that the dialog hooks are scripted while the menu
        // runs.
        qv::test::ScriptedDialogs dialogs;
        // The hook records each non-separator action's text and enabled state at the moment the
        // menu would be shown.
        qv::ui::dialogHooks().runMenu = [&entries](QMenu* menu, const QPoint&) -> QAction* {
            EXPECT_EQ(menu->objectName(), QStringLiteral("effectMenu"));
            for (const QAction* action : menu->actions()) {
                if (!action->isSeparator())
                    entries.append({action->text(), action->isEnabled()});
            }
            // Returning nullptr chooses no entry, so listing a menu never changes the project.
            return nullptr;
        };
        // If the panel builds no menu, the hook never runs and the list stays empty; the
        // removed-id check relies on this.
        panel->showEffectMenu(effectId, QPoint());
        return entries;
    }

    // Enabled state of the entry with exactly this text; an entry that is absent counts as a test
    // failure and reads as disabled.
    bool entryEnabled(Id effectId, const QString& text)
    {
        for (const auto& [entry, enabled] : menuEntries(effectId)) {
            if (entry == text)
                return enabled;
        }
        ADD_FAILURE() << "no entry " << text.toStdString();
        return false;
    }

    // Opens the effect's menu with its header button and picks the entry.
    void pick(Id effectId, const QString& text, qv::test::ScriptedDialogs& dialogs)
    {
        // The scripted pick is queued before the click, because the tests read the project right
        // after the click returns.
        dialogs.pickMenuText(text);
        // The button is looked up in the current section each time, because rebuilds replace
        // section widgets.
        auto* button =
            panel->sectionOf(effectId)->header()->findChild<QToolButton*>(QStringLiteral("effectMenuButton"));
        ASSERT_NE(button, nullptr);
        button->click();
    }

    // Waits until a rebuild's sections are laid out top to bottom in that order.
    void settle(const QList<Id>& order)
    {
        // Polls until each listed section exists, is visible, has a height and has its middle
        // strictly below the previous one's. The drag tests compute drop positions from these
        // middles, so reading them before layout finished would aim the drop at the wrong place.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            for (qsizetype i = 0; i < order.size(); ++i) {
                const QWidget* section = panel->sectionOf(order[i]);
                if (!section || !section->isVisible() || section->height() <= 0)
                    return false;
                if (i > 0 && middleOf(order[i - 1]) >= middleOf(order[i]))
                    return false;
            }
            return true;
        }));
    }

    // Header of the current section for the effect; it is where clicks and drag presses land.
    QWidget* headerOf(Id effectId) const { return panel->sectionOf(effectId)->header(); }

    // A drag entering the content widget at y, then its drop; whether each was accepted.
    std::pair<bool, bool> dropAt(QMimeData* data, int y)
    {
        // x is fixed at 40 for every drop; only y varies between cases.
        const QPoint point(40, y);
        QDragEnterEvent enter(point, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(content(), &enter);
        QDropEvent drop(point, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        // Set to not accepted before sending, so an accepted result can only come from the panel's
        // handler.
        drop.setAccepted(false);
        QApplication::sendEvent(content(), &drop);
        // The first value says whether the panel wanted the data at all; the second says whether
        // it acted on the drop.
        return {enter.isAccepted(), drop.isAccepted()};
    }

    // The content widget's y of the section's middle.
    int middleOf(Id effectId) const
    {
        const QWidget* section = panel->sectionOf(effectId);
        // Mapped to content coordinates because dropAt sends its events to the content widget, so
        // both use one y axis; a section at content y 100 with height 60 has its middle at 130.
        return section->mapTo(content(), QPoint(0, section->height() / 2)).y();
    }

    // Drags the section by its header, as a person does, and drops it on the content widget at y.
    void dragSection(Id effectId, int y)
    {
        // The drop is sent from inside runHeaderDrag, so it arrives while the header drag is still
        // running.
        panel->onDrag = [this, y](QDrag* drag) { dropAt(drag->mimeData(), y); };
        QWidget* header = headerOf(effectId);
        // Twice the platform start distance, so the move passes the threshold by a clear margin;
        // the press and move start runHeaderDrag, and onDrag is cleared once that has returned.
        const int far = 2 * QApplication::startDragDistance();
        qv::test::press(header, QPointF(30, 10));
        qv::test::moveTo(header, QPointF(30 + far, 10));
        panel->onDrag = nullptr;
    }

    // Parent object handed to the panel's constructor.
    QObject host;
    std::unique_ptr<DragTestPanel> panel;
    Id comp = 0;
    Id layer = 0;
    Id other = 0;
};

// Checks the order and enabled states of the menu entries. Move Up and Move Down follow the stack
// position and Save as Preset… stays disabled. Moving, duplicating and removing through the menu
// change the layer's effect list.
TEST_F(EffectCommandsTest, MenuEnablesMovesByPositionAndNeverSaveAsPreset)
{
    const Id a = addEffect(blurId);
    makePanel();
    // With one effect and an emptied clipboard, Paste and both moves start disabled.
    const QList<std::pair<QString, bool>> single = menuEntries(a);
    const QList<std::pair<QString, bool>> expected{
        {QStringLiteral("Rename…"), true},    {QStringLiteral("Reset"), true},
        {QStringLiteral("Duplicate"), true},  {QStringLiteral("Copy"), true},
        {QStringLiteral("Paste"), false},     {QStringLiteral("Move Up"), false},
        {QStringLiteral("Move Down"), false}, {QStringLiteral("Save as Preset…"), false},
        {QStringLiteral("Remove"), true}};
    EXPECT_EQ(single, expected);

    const Id b = addEffect(levelsId);
    const Id c = addEffect(blurId);
    struct Case
    {
        Id effect;
        bool up;
        bool down;
    };
    // a is first, b is in the middle and c is last: a cannot go up, c cannot go down, and b can do
    // both.
    for (const Case& row : {Case{a, false, true}, Case{b, true, true}, Case{c, true, false}}) {
        EXPECT_EQ(entryEnabled(row.effect, QStringLiteral("Move Up")), row.up) << row.effect;
        EXPECT_EQ(entryEnabled(row.effect, QStringLiteral("Move Down")), row.down) << row.effect;
        EXPECT_FALSE(entryEnabled(row.effect, QStringLiteral("Save as Preset…")));
    }

    // The menu needs the effect: a removed one shows none.
    EXPECT_TRUE(menuEntries(9999).isEmpty());

    qv::test::ScriptedDialogs dialogs;
    // b starts in the middle, so Move Down swaps it with c and Move Up puts it back.
    pick(b, QStringLiteral("Move Down"), dialogs);
    EXPECT_EQ(effectIds(layer), (QList<Id>{a, c, b}));
    pick(b, QStringLiteral("Move Up"), dialogs);
    EXPECT_EQ(effectIds(layer), (QList<Id>{a, b, c}));
    // The duplicate lands directly below the original, at index 1, which pushes b and c down one
    // place.
    pick(a, QStringLiteral("Duplicate"), dialogs);
    EXPECT_EQ(effectIds(layer).size(), 4);
    EXPECT_EQ(effectIds(layer).at(0), a);
    const Id copy = effectIds(layer).at(1);
    pick(copy, QStringLiteral("Remove"), dialogs);
    EXPECT_EQ(effectIds(layer), (QList<Id>{a, b, c}));
}

// Copy puts a one-line JSON fragment on the clipboard. Pasting it on another layer appends an
// effect with the same match name and name but a new id, and leaves the source layer as it was.
TEST_F(EffectCommandsTest, CopyThenPasteOnAnotherLayerAddsACopyWithANewId)
{
    const Id a = addEffect(blurId);
    ASSERT_TRUE(project().setEffectName(comp, layer, a, QStringLiteral("Soft")));
    const Id there = addEffect(levelsId, other);
    makePanel();

    qv::test::ScriptedDialogs dialogs;
    // The clipboard was emptied in the previous TearDown, so Paste starts disabled.
    EXPECT_FALSE(entryEnabled(a, QStringLiteral("Paste")));
    pick(a, QStringLiteral("Copy"), dialogs);
    const QString text = QGuiApplication::clipboard()->text();
    // The copied text names effects and is compact, with no newline in it.
    EXPECT_TRUE(text.contains(QLatin1String("effects")));
    EXPECT_FALSE(text.contains(QLatin1Char('\n')));

    session.selection()->setLayers({other});
    // After the selection change the panel shows other, and its effect there owns the menu used to
    // paste.
    ASSERT_EQ(panel->shownLayerId(), other);
    EXPECT_TRUE(entryEnabled(there, QStringLiteral("Paste")));
    pick(there, QStringLiteral("Paste"), dialogs);
    const QList<Id> ids = effectIds(other);
    ASSERT_EQ(ids.size(), 2);
    EXPECT_EQ(ids.first(), there);
    // The pasted effect takes a new id instead of a's.
    EXPECT_NE(ids.last(), a);
    EXPECT_EQ(effect(other, ids.last()).matchName, blurId);
    EXPECT_EQ(effect(other, ids.last()).name, QStringLiteral("Soft"));
    // The source layer still holds only a.
    EXPECT_EQ(effectIds(layer), QList<Id>{a});
}

// Gives Paste text that is not JSON, a JSON array, an object of the wrong form and an oversized
// fragment. None of them adds an effect, and only the wrong-form object records a status message.
// A real fragment then pastes one effect.
TEST_F(EffectCommandsTest, PasteIgnoresTextThatIsNoFragmentObjectOrTooLarge)
{
    const Id a = addEffect(blurId);
    makePanel();
    // A compact fragment built by the project's own copyEffects, so that the last paste uses real
    // data.
    const QByteArray fragment = QJsonDocument(project().copyEffects(comp, layer, {a})).toJson(QJsonDocument::Compact);
    session.selection()->setLayers({other});

    struct Case
    {
        const char* what;
        QString text;
        bool status;
    };
    // The padding in the last case is 64 × 1024 × 1024 = 67,108,864 spaces after a valid fragment.
    const Case cases[] = {
        {"not JSON", QStringLiteral("effects, please"), false},
        {"an array", QStringLiteral("[\"effects\"]"), false},
        {"an object of the wrong form", QStringLiteral("{\"effects\": 3}"), true},
        // A whole fragment, padded past the limit with blanks JSON would skip.
        {"over the limit", QString::fromUtf8(fragment) + QString(64 * 1024 * 1024, QLatin1Char(' ')), false},
    };
    for (const Case& row : cases) {
        // Statuses are cleared for each case, so the count belongs to this paste alone.
        recorded.statuses.clear();
        QGuiApplication::clipboard()->setText(row.text);
        // pasteEffects returns the ids it added, so an empty list means nothing was pasted.
        EXPECT_TRUE(panel->pasteEffects().isEmpty()) << row.what;
        EXPECT_TRUE(effectIds(other).isEmpty()) << row.what;
        EXPECT_EQ(recorded.statuses.size(), row.status ? 1 : 0) << row.what;
    }

    // The same fragment without padding pastes one effect, so the rejections above come from the
    // text and not from the target layer.
    QGuiApplication::clipboard()->setText(QString::fromUtf8(fragment));
    EXPECT_EQ(panel->pasteEffects().size(), 1);
}

// Rename trims what is typed; blank text stores an empty name, and the section title then falls
// back to the descriptor's display name.
TEST_F(EffectCommandsTest, RenameTrimsAndABlankNameShowsTheDisplayName)
{
    const Id a = addEffect(blurId);
    makePanel();
    // The expected title for the blank case is read from the registry instead of being written
    // out.
    const QString display = qv::effects::EffectRegistry::instance().descriptor(blurId)->displayName;
    qv::ui::PanelSection* section = panel->sectionOf(a);

    struct Case
    {
        QString typed;
        QString stored;
        QString title;
    };
    for (const Case& row :
         {Case{QStringLiteral("  Soft Focus "), QStringLiteral("Soft Focus"), QStringLiteral("Soft Focus")},
          Case{QStringLiteral("   "), QString(), display}}) {
        // A fresh ScriptedDialogs for each case, filled with the text the rename dialog is to
        // return.
        qv::test::ScriptedDialogs dialogs;
        dialogs.fillText(row.typed);
        pick(a, QStringLiteral("Rename…"), dialogs);
        // Exactly one dialog was opened by the pick, and its title is Rename Effect.
        ASSERT_EQ(dialogs.dialogs.size(), 1);
        EXPECT_EQ(dialogs.dialogs.first().title, QStringLiteral("Rename Effect"));
        EXPECT_EQ(effect(layer, a).name, row.stored);
        // Looked up again so that the check does not depend on whether the rename kept the same
        // section.
        section = panel->sectionOf(a);
        EXPECT_EQ(section->title(), row.title);
    }
}

// Sets blur's first float parameter 7 above its default, then double-clicks the section's reset
// glyph and expects the default back.
TEST_F(EffectCommandsTest, ResetGlyphRestoresTheDefaults)
{
    const Id a = addEffect(blurId);
    const qv::core::EffectDescriptor* descriptor = qv::effects::EffectRegistry::instance().descriptor(blurId);
    const qv::core::ParamDescriptor* numeric = nullptr;
    // Takes the first float parameter of the descriptor; the test stops if blur has none.
    for (const qv::core::ParamDescriptor& param : descriptor->params) {
        if (param.kind == qv::core::ParamKindFloat) {
            numeric = &param;
            break;
        }
    }
    ASSERT_NE(numeric, nullptr);
    // Effect parameter paths take the form effects/<effect id>/<param key>.
    const qv::model::PropertyRef ref{comp, layer, QStringLiteral("effects/%1/%2").arg(a).arg(numeric->key)};
    ASSERT_TRUE(project().setValue(ref, numeric->defaultValue.toDouble() + 7.0));
    makePanel();

    QAbstractButton* glyph = panel->sectionOf(a)->resetGlyph();
    // The reset is driven by a double click at the glyph's centre.
    QTest::mouseDClick(glyph, Qt::LeftButton, {}, glyph->rect().center());
    const qv::model::ProjectSnapshot snapshot = project().snapshot();
    EXPECT_EQ(snapshot.layerById(comp, layer)->property(ref.path)->value.toDouble(), numeric->defaultValue.toDouble());
}

// Each case puts c back last, drags it by its header and drops it at a y measured from the middles
// of a and b. c lands before the first other section whose middle lies below the drop. A final
// check drags a onto its own lower half and expects no change.
TEST_F(EffectCommandsTest, DroppedSectionsCountTheMiddlesAboveTheDrop)
{
    const Id a = addEffect(blurId);
    const Id b = addEffect(levelsId);
    const Id c = addEffect(blurId);
    makePanel();

    struct Case
    {
        const char* where;
        // The drop's y from the middles of a and b, read once the sections are laid out.
        std::function<int()> y;
        QList<Id> order;
    };
    const Case cases[] = {
        {"above the first other middle", [&] { return middleOf(a) - 1; }, {c, a, b}},
        {"between the middles", [&] { return middleOf(b) - 1; }, {a, c, b}},
        {"below every other middle", [&] { return middleOf(b) + 1; }, {a, b, c}},
    };
    for (const Case& row : cases) {
        // Moving c to index 2 restores a, b, c before each case, because the previous case moved
        // c.
        project().reorderEffect(comp, layer, c, 2);
        ASSERT_EQ(effectIds(layer), (QList<Id>{a, b, c}));
        // Waits for the rebuilt layout so that row.y() reads current middles.
        settle({a, b, c});
        const int drags = panel->drags;
        // row.y() is evaluated now, after settling; with a's middle at 50 and b's at 150, y 49
        // puts c first, y 149 puts it between a and b, and y 151 leaves it last.
        dragSection(c, row.y());
        // Exactly one drag was started by this case.
        EXPECT_EQ(panel->drags, drags + 1) << row.where;
        EXPECT_EQ(effectIds(layer), row.order) << row.where;
    }

    // The dragged section itself never counts: dropped on its own lower half it stays in place.
    settle({a, b, c});
    // a's own middle does not count, so the next middle below the drop is b's and a stays first.
    dragSection(a, middleOf(a) + 1);
    EXPECT_EQ(effectIds(layer), (QList<Id>{a, b, c}));
}

// While a section is dragged over the panel a line shows the edge it will land against; it goes when the drag
// leaves or drops, and a new effect from the effects panel, which always goes to the end, shows none.
TEST_F(EffectCommandsTest, ADraggedSectionShowsWhereItLandsUntilTheDragEnds)
{
    // Three effects, so the marker has a top edge, a middle edge and a bottom edge to show.
    const Id a = addEffect(blurId);
    const Id b = addEffect(levelsId);
    const Id c = addEffect(blurId);
    makePanel();
    settle({a, b, c});
    // Top and bottom of a section in content coordinates, the edges the marker line is expected to
    // centre on.
    const auto topOf = [this](Id id) { return panel->sectionOf(id)->mapTo(content(), QPoint(0, 0)).y(); };
    const auto bottomOf = [&](Id id) { return topOf(id) + panel->sectionOf(id)->height(); };
    const auto marker = [this] { return content()->findChild<QWidget*>(QStringLiteral("effectControlsDropMarker")); };
    // A drag entering the content widget at y and moving there, as the platform delivers it.
    const auto dragOver = [this](QMimeData* data, int y) {
        QDragEnterEvent enter(QPoint(40, y), Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(content(), &enter);
        QDragMoveEvent move(QPoint(40, y), Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(content(), &move);
        return move.isAccepted();
    };

    struct Case
    {
        const char* where;
        std::function<int()> y;
        std::function<int()> edge;
        QList<Id> order;
    };
    // edge is where the line should centre: at a's top, at a's bottom, or at b's bottom, matching
    // where c would land.
    const Case cases[] = {
        {"above the first middle", [&] { return middleOf(a) - 1; }, [&] { return topOf(a); }, {c, a, b}},
        {"between the middles", [&] { return middleOf(b) - 1; }, [&] { return bottomOf(a); }, {a, c, b}},
        {"below every middle", [&] { return middleOf(b) + 1; }, [&] { return bottomOf(b); }, {a, b, c}},
    };
    // Folder beside the test binary's directory for a screenshot of the marker; mkpath creates it
    // when it is absent.
    const QString artefacts = QCoreApplication::applicationDirPath() + QStringLiteral("/../test-artefacts");
    QDir().mkpath(artefacts);
    for (const Case& row : cases) {
        SCOPED_TRACE(row.where);
        // Puts c back last, because the previous case moved it.
        project().reorderEffect(comp, layer, c, 2);
        settle({a, b, c});
        bool shown = false;
        // The sentinels -1 and -2 differ, so the equality check fails if onDrag never ran.
        int markerMiddle = -1;
        int edge = -2;
        QColor painted;
        // Everything is measured inside the drag while the line is up; the drop at the end is
        // expected to hide it.
        panel->onDrag = [&](QDrag* drag) {
            // The edge is read during the drag, from the same settled geometry the marker is
            // placed against.
            edge = row.edge();
            ASSERT_TRUE(dragOver(drag->mimeData(), row.y()));
            QWidget* line = marker();
            ASSERT_NE(line, nullptr);
            shown = line->isVisible();
            // The middle of the line widget, compared with the expected edge below.
            markerMiddle = line->y() + line->height() / 2;
            const QImage picture = content()->grab().toImage();
            // Samples the colour at the line's horizontal centre and top row from a grab of the
            // whole content, so the check is on what is painted.
            painted = picture.pixelColor(line->x() + line->width() / 2, line->y());
            // Only the between-sections case is saved as an image.
            if (row.order == QList<Id>{a, c, b})
                picture.save(artefacts + QStringLiteral("/effect-drop-marker.png"));
            QDropEvent drop(QPoint(40, row.y()), Qt::MoveAction, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(content(), &drop);
        };
        QWidget* header = headerOf(c);
        qv::test::press(header, QPointF(30, 10));
        qv::test::moveTo(header, QPointF(30 + 2 * QApplication::startDragDistance(), 10));
        panel->onDrag = nullptr;

        EXPECT_TRUE(shown);
        EXPECT_EQ(markerMiddle, edge);
        // The line is painted in the theme's accent colour.
        EXPECT_EQ(painted, qv::ui::Theme::color(qv::ui::Theme::accent));
        EXPECT_EQ(effectIds(layer), row.order);
        ASSERT_NE(marker(), nullptr);
        // The marker widget survives the drop but is hidden.
        EXPECT_FALSE(marker()->isVisible()) << "after the drop";
    }

    // Leaving the panel takes the line away, and so does a drag cancelled over it. Every drag here ends with a
    // leave or a drop, as the platform's do: the application keeps the widget a drag entered until then.
    const auto leave = [this] {
        // A leave event sent to the content widget, which ends the drag that entered it.
        QDragLeaveEvent left;
        QApplication::sendEvent(content(), &left);
    };
    settle({a, b, c});
    bool shownBeforeLeaving = false;
    // Each starts at the opposite of its expected value, so a callback that never ran fails the
    // checks.
    bool shownAfterLeaving = true;
    bool shownBeforeCancel = false;
    // Enter and move show the line, a leave hides it, and entering again shows it once more; the
    // drag then ends without a drop.
    panel->onDrag = [&](QDrag* drag) {
        ASSERT_TRUE(dragOver(drag->mimeData(), middleOf(b) - 1));
        shownBeforeLeaving = marker()->isVisible();
        leave();
        shownAfterLeaving = marker()->isVisible();
        ASSERT_TRUE(dragOver(drag->mimeData(), middleOf(b) - 1));
        shownBeforeCancel = marker()->isVisible();
    };
    QWidget* header = headerOf(a);
    qv::test::press(header, QPointF(30, 10));
    qv::test::moveTo(header, QPointF(30 + 2 * QApplication::startDragDistance(), 10));
    panel->onDrag = nullptr;
    EXPECT_TRUE(shownBeforeLeaving);
    EXPECT_FALSE(shownAfterLeaving);
    EXPECT_TRUE(shownBeforeCancel);
    // Once the drag returned without a drop, the line is hidden even before any leave is sent.
    EXPECT_FALSE(marker()->isVisible()) << "after the drag was cancelled";
    // The leave closes the entered drag for the application; the order is unchanged because
    // nothing was dropped.
    leave();
    EXPECT_EQ(effectIds(layer), (QList<Id>{a, b, c}));

    // A new effect from the effects panel shows no line.
    QMimeData added;
    // A payload of the effects panel's type carrying blur's match name; the move is accepted, yet
    // the line stays hidden.
    added.setData(QString::fromLatin1(qv::ui::effectMimeType), blurId.toUtf8());
    EXPECT_TRUE(dragOver(&added, middleOf(b) - 1));
    EXPECT_FALSE(marker()->isVisible());
    // Ends the synthesised drag the way the platform would.
    leave();
}

// A press whose movement stays short of the threshold starts no drag; the release still focuses b,
// and the order is unchanged.
TEST_F(EffectCommandsTest, APressReleasedBeforeTheDragDistanceOnlyFocuses)
{
    const Id a = addEffect(blurId);
    const Id b = addEffect(levelsId);
    makePanel();
    QWidget* header = headerOf(b);
    const int near = 2 * QApplication::startDragDistance() - 1;
    // With a start distance of 10, near is 19, so the press at x 30 moves to x 39 and then to x
    // 40.
    qv::test::drag(header, {QPointF(30, 10), QPointF(30 + near / 2, 10), QPointF(30 + near - near / 2, 10)});
    EXPECT_EQ(panel->drags, 0);
    // The release without a drag acts as a click on b's header.
    EXPECT_EQ(panel->focusedEffectId(), b);
    EXPECT_EQ(effectIds(layer), (QList<Id>{a, b}));
}

// Delete and Backspace belong to the panel while it has the focus: the selected effect goes in one step, and the
// window's own Delete (the timeline's, which removes layers) never fires.
TEST_F(EffectCommandsTest, DeleteKeysRemoveTheSelectedEffectAndNeverReachTheWindow)
{
    // Made with no effects; each case adds its own.
    makePanel();
    QWidget* window = panel->widget();
    // A shortcut with window context only fires in the active window, so the window must be active
    // for the cases where it should not fire to mean anything.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));

    enum Focus {
        headerOfFirst, // a click on the first effect's header selects it
        caption,       // a click on the panel's title: in the panel, nothing selected
        firstControl,  // the timeline selects the effect; a control of it, which leaves the key alone, has the focus
    };
    // firstRemoved and windowFires are the expected outcomes; Shift+Delete is the only case where
    // the window's action gets the key.
    const struct
    {
        const char* name;
        Focus focus;
        QKeyCombination key;
        bool firstRemoved;
        bool windowFires;
    } cases[] = {
        {"Delete on the selected effect", headerOfFirst, QKeyCombination(Qt::Key_Delete), true, false},
        {"Backspace on the selected effect", headerOfFirst, QKeyCombination(Qt::Key_Backspace), true, false},
        {"nothing selected", caption, QKeyCombination(Qt::Key_Delete), false, false},
        {"a control has the focus", firstControl, QKeyCombination(Qt::Key_Delete), false, false},
        {"Shift+Delete is not the panel's", headerOfFirst, Qt::SHIFT | Qt::Key_Delete, false, true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Each case starts from two new effects and no selected properties, because an earlier
        // case may have removed one or selected another.
        project().removeEffects(comp, layer, effectIds(layer));
        session.selection()->setProperties({});
        const Id first = addEffect(blurId);
        const Id second = addEffect(levelsId);
        settle({first, second});

        // A window-wide action in place of the timeline's Delete, bound to this case's key and
        // removed again at the end of the case.
        QAction windowDelete(window);
        windowDelete.setShortcut(QKeySequence(row.key));
        windowDelete.setShortcutContext(Qt::WindowShortcut);
        window->addAction(&windowDelete);
        int fired = 0;
        QObject::connect(&windowDelete, &QAction::triggered, [&fired] { ++fired; });

        if (row.focus == caption) {
            auto* title = window->findChild<QWidget*>(QStringLiteral("effectControlsTitle"));
            ASSERT_NE(title, nullptr);
            QTest::mouseClick(title, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
        } else if (row.focus == headerOfFirst) {
            QTest::mouseClick(headerOf(first), Qt::LeftButton, Qt::NoModifier, QPoint(30, 10));
            ASSERT_EQ(panel->focusedEffectId(), first);
        } else {
            // Selecting a property under first focuses that effect from outside the panel, the way
            // the timeline does.
            session.selection()->setProperties({{comp, layer, QStringLiteral("effects/%1/x").arg(first)}});
            ASSERT_EQ(panel->focusedEffectId(), first);
            QWidget* control = nullptr;
            // Finds the first visible child of the section's content that takes tab focus, that
            // is, a real control.
            for (QWidget* child : panel->sectionOf(first)->content()->findChildren<QWidget*>()) {
                if (!control && (child->focusPolicy() & Qt::TabFocus) && child->isVisible())
                    control = child;
            }
            ASSERT_NE(control, nullptr);
            control->setFocus(Qt::TabFocusReason);
        }
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        // The key must start inside the panel's window, or the case would say nothing about the
        // panel.
        ASSERT_TRUE(window->isAncestorOf(focus) || focus == window);

        QTest::keyClick(focus, row.key.key(), row.key.keyboardModifiers());
        EXPECT_EQ(fired, row.windowFires ? 1 : 0);
        // Only the first effect can go; second always stays.
        EXPECT_EQ(effectIds(layer), row.firstRemoved ? (QList<Id>{second}) : (QList<Id>{first, second}));
        if (row.firstRemoved) {
            // The removal is one undo step labelled Delete Effect, the focus is cleared, and no
            // selected property still points into the removed effect.
            EXPECT_EQ(project().undoText(), QStringLiteral("Delete Effect"));
            EXPECT_EQ(panel->focusedEffectId(), 0);
            for (const qv::model::PropertyRef& ref : session.selection()->properties())
                EXPECT_FALSE(ref.path.startsWith(QStringLiteral("effects/%1/").arg(first))) << ref.path.toStdString();
        }
        window->removeAction(&windowDelete);
    }
}

// Refuses an instance payload from synthesised events, plain text, an unknown effect, and any drop
// onto no layer. A known effect from the effects panel is added at the end and focused.
TEST_F(EffectCommandsTest, DropsAreRefusedWithoutALayerOrAnInProcessSource)
{
    const Id a = addEffect(blurId);
    const Id b = addEffect(levelsId);
    makePanel();

    // Synthesised events have no source: an instance payload from outside.
    QMimeData instance;
    // The instance payload holds b's id as decimal text; with no in-process source it is refused
    // already at enter.
    instance.setData(QStringLiteral("application/x-qvfy-effect-instance"), QByteArray::number(b));
    EXPECT_EQ(dropAt(&instance, 0), std::make_pair(false, false));
    EXPECT_EQ(effectIds(layer), (QList<Id>{a, b}));

    QMimeData text;
    text.setText(QStringLiteral("fy.gaussianBlur"));
    EXPECT_EQ(dropAt(&text, 0), std::make_pair(false, false));

    // An effect from the effects panel lands at the end and is focused; an unknown one changes nothing.
    QMimeData effect;
    effect.setData(QStringLiteral("application/x-qvfy-effect"), levelsId.toUtf8());
    // Enter and drop are both accepted for a known effect.
    EXPECT_EQ(dropAt(&effect, 0), std::make_pair(true, true));
    const QList<Id> ids = effectIds(layer);
    ASSERT_EQ(ids.size(), 3);
    EXPECT_EQ(panel->focusedEffectId(), ids.last());
    QMimeData unknown;
    unknown.setData(QStringLiteral("application/x-qvfy-effect"), QByteArray("no.such.effect"));
    // Enter accepts the type, but the unknown match name adds nothing, so the drop is not
    // accepted.
    EXPECT_EQ(dropAt(&unknown, 0), std::make_pair(true, false));
    EXPECT_EQ(effectIds(layer), ids);

    // With no layer selected the panel shows none, and even a valid effect payload is refused at
    // enter.
    session.selection()->setLayers({});
    ASSERT_EQ(panel->shownLayerId(), 0);
    EXPECT_EQ(dropAt(&effect, 0).first, false);
}

// Only whole non-negative decimals with nothing else around them parse; everything else gives 0.
// 9007199254740991 is 2^53 − 1 and parses, while one more gives 0.
TEST(EffectInstancePayload, OnlyOneWholeIdBelowTwoToThe53Counts)
{
    const std::pair<QByteArray, Id> cases[] = {
        {"42", 42},
        {"0", 0},
        {"-3", 0},
        {"1,2", 0},
        {"", 0},
        {"4x", 0},
        {"9007199254740991", 9007199254740991},
        {"9007199254740992", 0},
    };
    for (const auto& [bytes, id] : cases)
        EXPECT_EQ(qv::ui::parseEffectInstanceId(bytes), id) << bytes.constData();
}

} // namespace
} // namespace effect_controls_commands_test

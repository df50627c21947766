/*
 * Tests the timeline outline's pop-up menus: each test builds rows on the fixture's sample
 * composition, opens one menu through a show* method of the outline, then checks both the entries
 * offered and the document change made by a scripted pick. No menu reaches the screen.
 * ScriptedDialogs answers each menu with the entry queued by pickMenuEntry and records its entry
 * texts as paths. MenuShapes wraps that same hook to also record separators, section titles, check
 * marks and raw texts. SetUp builds the outline, the scripted dialogs and the shape recorder in
 * that order, and TearDown destroys them in reverse, so each hook puts back the one it replaced.
 */
#include "ui/timeline/timeline_outline.h"

#include "model/composition.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/layer.h"
#include "model/layer_parts.h"
#include "model/path_shape.h"
#include "model/property.h"
#include "model/property_meta.h"
#include "model/vocabulary.h"
#include "support/timeline_fixture.h"
#include "ui/kit/dialog_hooks.h"
#include "ui/timeline/timeline_controller.h"
#include "ui/timeline/timeline_paths.h"
#include "ui/timeline/timeline_row.h"

#include <QAction>
#include <QList>
#include <QMenu>
#include <QPair>
#include <QPoint>
#include <QSignalSpy>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace timeline_outline_menus_test {
namespace {

using namespace qv;
using model::Id;
using ui::TimelineOutline;
using ui::TlRow;

// Each shown menu in full: separators "-", sections "[title]", checked entries "*", texts as set (ampersands
// doubled). The scripted hook then answers; `whileOpen` runs first, as if the user did something meanwhile.
class MenuShapes
{
public:
    // The hook in place now is captured before the replacement below overwrites it. Because SetUp
    // creates ScriptedDialogs first, this is the scripted hook, and it still chooses what every
    // menu returns.
    MenuShapes() : m_inner(ui::dialogHooks().runMenu)
    {
        // The order is record, then run the pending action, then forward, so the shape describes
        // the menu as it was built, before anything the action changes.
        ui::dialogHooks().runMenu = [this](QMenu* menu, const QPoint& pos) -> QAction* {
            QStringList shape;
            describe(menu, QString(), &shape);
            shapes.append(shape);
            if (whileOpen)
                std::exchange(whileOpen, nullptr)();
            return m_inner(menu, pos);
        };
    }
    // Restores the captured hook. This must run before ScriptedDialogs is destroyed, which is why
    // TearDown resets shapes first.
    ~MenuShapes() { ui::dialogHooks().runMenu = m_inner; }

    QList<QStringList> shapes;
    std::function<void()> whileOpen;

private:
    // Walks the menu depth first. A submenu adds no line of its own; instead each of its entries
    // is prefixed with the submenu's title and a slash, per level. For example, "Parent & Link"
    // inside "Columns" becomes "Columns/Parent && Link", and a checked entry gets a leading "*". A
    // separator that carries text is recorded as a section "[title]"; a bare separator is recorded
    // as "-".
    static void describe(QMenu* menu, const QString& prefix, QStringList* out)
    {
        for (QAction* action : menu->actions()) {
            if (action->isSeparator())
                out->append(action->text().isEmpty() ? QStringLiteral("-")
                                                     : QStringLiteral("[%1]").arg(action->text()));
            else if (action->menu())
                describe(action->menu(), prefix + action->text() + QLatin1Char('/'), out);
            else
                out->append((action->isChecked() ? QStringLiteral("*") : QString()) + prefix + action->text());
        }
    }

    // Forwarding target for every menu and the value the destructor restores.
    std::function<QAction*(QMenu*, const QPoint&)> m_inner;
};

// Menu texts in one line, so that a failure reads.
std::string text(const QStringList& entries)
{
    // Comparing the joined strings, not the lists, makes a gtest failure print both menus
    // readably.
    return entries.join(QStringLiteral(" | ")).toStdString();
}

class OutlineMenus : public test::TimelineTest
{
protected:
    void SetUp() override
    {
        TimelineTest::SetUp();
        // A fatal failure in the base SetUp leaves nothing to build on, so the outline and hooks
        // are not created.
        if (HasFatalFailure())
            return;
        outline = std::make_unique<TimelineOutline>(controller.get());
        outline->resize(1200, 600);
        scripted = std::make_unique<test::ScriptedDialogs>();
        shapes = std::make_unique<MenuShapes>();
    }

    void TearDown() override
    {
        // Reverse of the SetUp order, so MenuShapes restores the scripted hook while
        // ScriptedDialogs still exists.
        shapes.reset();
        scripted.reset();
        outline.reset();
        TimelineTest::TearDown();
    }

    const model::Layer& layer(Id id) const { return *controller->layerById(id); }

    // Every group of the layers opened, so that their rows exist.
    void open(const QList<Id>& layers)
    {
        for (Id id : layers)
            controller->setExpanded(id, QString(), true, true);
    }

    // The first row of the layer that passes the test.
    int findRow(Id layerId, const std::function<bool(const TlRow&)>& test)
    {
        // Rows are scanned in display order, so the first match wins. This matters when a layer
        // has several rows of the same kind.
        const QList<TlRow>& rows = controller->rows();
        for (int i = 0; i < rows.size(); ++i) {
            if (rows[i].layerId == layerId && test(rows[i]))
                return i;
        }
        // A missing row is a non-fatal failure that returns -1. Callers then stop with
        // ASSERT_GE(row, 0) before using the index.
        ADD_FAILURE() << "no such row";
        return -1;
    }

    int groupRow(Id layerId, int pathKind)
    {
        return findRow(layerId, [pathKind](const TlRow& row) {
            // Matches only group rows and classifies them by their path's kind, so property rows
            // sharing a path prefix are never taken.
            return row.kind == TlRow::Group && ui::Timeline::pathKind(row.path) == pathKind;
        });
    }

    int propertyRow(Id layerId, const QString& path)
    {
        return findRow(layerId,
                       [&path](const TlRow& row) { return row.kind == TlRow::PropertyRow && row.path == path; });
    }

    int layerRow(Id layerId) const { return controller->rowIndex(layerId, QString(), TlRow::Layer); }

    // A copy: opening a menu may rebuild the rows.
    TlRow rowAt(int index) const { return controller->rows().at(index); }

    // The panel's entries, recording the kinds asked for.
    void installFiller()
    {
        // With no filler, the outline has no panel entries to add. The test of unselected layers
        // relies on that to get an empty layer menu. Each call records the kind of menu it was
        // asked to fill and adds exactly one entry.
        outline->menuFiller = [this](QMenu* menu, const QString& kind) {
            fillerKinds.append(kind);
            menu->addAction(QStringLiteral("Panel Entry"));
        };
    }

    // Returns an empty list when no menu was shown, so a comparison fails cleanly instead of
    // reading past an empty list.
    QStringList lastMenu() const { return scripted->menus.isEmpty() ? QStringList() : scripted->menus.last(); }

    std::unique_ptr<TimelineOutline> outline;
    std::unique_ptr<test::ScriptedDialogs> scripted;
    std::unique_ptr<MenuShapes> shapes;
    QStringList fillerKinds;
    // One fixed screen point for every menu. The tests check only contents and effects, never
    // placement.
    const QPoint pos{100, 100};
};

TEST_F(OutlineMenus, PropertyRowMenusOfferKeyAndExpressionEntriesOnlyWhereTheyApply)
{
    installFiller();
    // The displacement map effect gives Plain a layer-choice property that is not animatable, and
    // an enum property for the value-menu test.
    const Id effect = project().addEffect(sample.mainComp, sample.plainLayer, QStringLiteral("fy.displacementMap"), -1);
    ASSERT_NE(effect, 0);
    controller->setCurrentTime(1.0); // Plain has position and opacity keys at 1 s
    open({sample.expressionLayer, sample.plainLayer});

    // The displacement map's layer choice cannot be animated.
    const int fixedRow = findRow(sample.plainLayer, [](const TlRow& row) {
        // The first property row of Plain whose metadata marks it as not animatable.
        return row.kind == TlRow::PropertyRow && row.property && !row.property->meta().animatable;
    });
    ASSERT_GE(fixedRow, 0);

    // Each case pairs a row with its exact entry list. The three cases show that key and
    // expression entries appear only where they apply: none on the fixed property, "Remove
    // Keyframe" where a key sits at the current time, and "Add Keyframe" plus expression edits
    // where an expression exists.
    const struct
    {
        const char* what;
        int row;
        QStringList entries;
    } cases[] = {
        {"not animatable", fixedRow, {"Reset", "Edit Value…", "Panel Entry"}},
        {"key at the current time",
         propertyRow(sample.plainLayer, QStringLiteral("transform.opacity")),
         {"Reset", "Edit Value…", "Remove Keyframe", "Add Expression", "Panel Entry"}},
        {"position, no key here, with an expression",
         propertyRow(sample.expressionLayer, sample.expressionPath),
         {"Reset", "Edit Value…", "Add Keyframe", "Edit Expression", "Remove Expression", "Separate Dimensions",
          "Panel Entry"}},
    };
    // fillerKinds is cleared per case, so the check below proves exactly one filler call of kind
    // "edit" per property menu.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_GE(c.row, 0);
        fillerKinds.clear();
        outline->showRowContextMenu(c.row, pos);
        EXPECT_EQ(text(lastMenu()), text(c.entries));
        EXPECT_EQ(fillerKinds, QStringList{QStringLiteral("edit")});
        // The right-clicked property becomes the selection.
        EXPECT_TRUE(selection().isPropertySelected(controller->rowRef(rowAt(c.row))));
    }

    // The entries act on the row they were built for.
    const int opacity = propertyRow(sample.plainLayer, QStringLiteral("transform.opacity"));
    // Picks the entry by its identifier. Opacity has a key at 1 s, which is the current time, so
    // the toggle removes it and keyIndexAt(1.0) then reports -1.
    scripted->pickMenuEntry(QStringLiteral("toggleKeyframe"));
    outline->showRowContextMenu(opacity, pos);
    EXPECT_EQ(layer(sample.plainLayer).property(QStringLiteral("transform.opacity"))->keyIndexAt(1.0), -1);

    // The row index is looked up again after the edit above instead of being reused.
    const int expression = propertyRow(sample.expressionLayer, sample.expressionPath);
    // The same menu built on the expression row must clear that property's expression and no
    // other.
    scripted->pickMenuEntry(QStringLiteral("removeExpression"));
    outline->showRowContextMenu(expression, pos);
    EXPECT_TRUE(layer(sample.expressionLayer).property(sample.expressionPath)->expression.isEmpty());
}

TEST_F(OutlineMenus, RightClickSelectsAnUnselectedLayerOrNoneWhenLockedAndAnEmptyMenuIsNotShown)
{
    // Solid is selected first, so the click on Plain visibly replaces the selection.
    selection().setLayers({sample.solidLayer});

    // No panel entries: the layer menu is empty and never shown, yet the click still selects.
    outline->showRowContextMenu(layerRow(sample.plainLayer), pos);
    // Nothing was recorded because no filler is installed, so the layer menu had no entries.
    EXPECT_TRUE(scripted->menus.isEmpty());
    EXPECT_EQ(selection().layers(), QList<Id>{sample.plainLayer});

    // The locked layer takes no selection, and the menu's commands must not reach the layer selected before.
    installFiller();
    // With a filler the locked layer's menu is shown, yet the selection ends up empty instead of
    // holding Plain.
    outline->showRowContextMenu(layerRow(sample.lockedLayer), pos);
    EXPECT_TRUE(selection().layers().isEmpty());
    EXPECT_EQ(text(lastMenu()), text(QStringList{QStringLiteral("Panel Entry")}));
    EXPECT_EQ(fillerKinds, QStringList{QStringLiteral("layer")});

    // A selected layer keeps the whole selection.
    selection().setLayers({sample.plainLayer, sample.solidLayer});
    outline->showRowContextMenu(layerRow(sample.solidLayer), pos);
    EXPECT_EQ(selection().layers(), (QList<Id>{sample.plainLayer, sample.solidLayer}));

    // An index outside the rows shows nothing.
    outline->showRowContextMenu(controller->rows().size(), pos);
    outline->showRowContextMenu(-1, pos);
    EXPECT_EQ(scripted->menus.size(), 2);
}

TEST_F(OutlineMenus, GroupRowMenusByKindAndTheAddEntryOpensTheAddMenu)
{
    installFiller();
    const Id effect = project().addEffect(sample.mainComp, sample.shapeLayer, QStringLiteral("fy.gaussianBlur"), -1);
    // A mask and an effect are added so the masks group, a mask group and an effects group all get
    // rows.
    const Id mask = project().addMaskFromPath(
        sample.mainComp, sample.shapeLayer, model::PathShape::fromRect({0, 0, 50, 50}), QString(), model::MaskModeAdd);
    ASSERT_NE(effect, 0);
    ASSERT_NE(mask, 0);
    open({sample.shapeLayer});

    // One case per group kind with its exact entries. The shape-element case matches the first
    // such row, which is the first shape group.
    const struct
    {
        int kind;
        QStringList entries;
    } cases[] = {
        {ui::Timeline::PathKindMasks, {"New Mask", "Remove All Masks"}},
        {ui::Timeline::PathKindMask, {"Reset Mask", "Remove Mask", "Inverted", "Locked", "Rename"}},
        {ui::Timeline::PathKindContents, {"Add…"}},
        {ui::Timeline::PathKindShapeElement, {"Reset", "Rename", "Panel Entry"}},
        {ui::Timeline::PathKindEffect, {"Reset", "Rename", "Panel Entry"}},
        {ui::Timeline::PathKindTransform, {"Reset"}},
    };
    // groupRow takes the first group of each kind. Each kind has a single candidate here except
    // shape elements, where the first one is used.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const int row = groupRow(sample.shapeLayer, c.kind);
        ASSERT_GE(row, 0);
        outline->showRowContextMenu(row, pos);
        EXPECT_EQ(text(lastMenu()), text(c.entries));
        // Right-clicking a group row selects that group's property path.
        EXPECT_TRUE(controller->isPropertySelected(sample.shapeLayer, rowAt(row).path));
    }

    // "Add…" opens the add menu of the same row.
    const int contents = groupRow(sample.shapeLayer, ui::Timeline::PathKindContents);
    const int before = layer(sample.shapeLayer).contents.size();
    // Two picks are queued: "add" in the context menu, then "ellipse" in the add menu that it
    // opens. A single show call therefore runs both menus.
    scripted->pickMenuEntry(QStringLiteral("add"));
    scripted->pickMenuEntry(QStringLiteral("ellipse"));
    outline->showRowContextMenu(contents, pos);
    // Exactly one element is added at the top level of the layer's contents.
    ASSERT_EQ(layer(sample.shapeLayer).contents.size(), before + 1);

    // "Remove Mask" removes the right-clicked mask.
    open({sample.shapeLayer});
    scripted->pickMenuEntry(QStringLiteral("removeMask"));
    outline->showRowContextMenu(groupRow(sample.shapeLayer, ui::Timeline::PathKindMask), pos);
    EXPECT_EQ(layer(sample.shapeLayer).maskById(mask), nullptr);
}

TEST_F(OutlineMenus, AddMenuOffersThirteenShapeTypesAndAddsTheChosenOneWhereItWasOpened)
{
    open({sample.shapeLayer});
    const int contents = groupRow(sample.shapeLayer, ui::Timeline::PathKindContents);
    ASSERT_GE(contents, 0);
    // The pick is queued before the menu opens, because the scripted hook answers as soon as the
    // menu runs.
    scripted->pickMenuEntry(QStringLiteral("trimPaths"));
    outline->showAddMenu(rowAt(contents), pos);
    // Sixteen lines: thirteen shape types in four runs split by three separators.
    EXPECT_EQ(text(shapes->shapes.last()),
              text((QStringList{"Group", "-", "Rectangle", "Ellipse", "Polystar", "Path", "-", "Fill", "Stroke",
                                "Gradient Fill", "Gradient Stroke", "-", "Trim Paths", "Repeater", "Round Corners",
                                "Offset Paths"})));
    // Opened on the contents row, the trim paths element must land at the layer's top level.
    const QList<model::ShapeNode>& top = layer(sample.shapeLayer).contents;
    EXPECT_TRUE(std::any_of(top.cbegin(), top.cend(),
                            [](const model::ShapeNode& n) { return n.type == model::ShapeTypeTrimPaths; }));

    // On a group the new element goes inside it.
    open({sample.shapeLayer});
    // The first shape-element group row whose node is a group, as opposed to a fill or another
    // element.
    const int group = findRow(sample.shapeLayer, [this](const TlRow& row) {
        const model::ShapeNode* node = layer(sample.shapeLayer).shapeNodeById(row.objectId);
        return row.kind == TlRow::Group && ui::Timeline::pathKind(row.path) == ui::Timeline::PathKindShapeElement &&
               node && node->type == model::ShapeTypeGroup;
    });
    ASSERT_GE(group, 0);
    const Id groupId = rowAt(group).objectId;
    // The group's own child count, so the check below can tell that the stroke went inside it and
    // not to the top level.
    const int inside = layer(sample.shapeLayer).shapeNodeById(groupId)->contents.size();
    scripted->pickMenuEntry(QStringLiteral("stroke"));
    outline->showAddMenu(rowAt(group), pos);
    EXPECT_EQ(layer(sample.shapeLayer).shapeNodeById(groupId)->contents.size(), inside + 1);
}

TEST_F(OutlineMenus, AnimateMenuAddsAnimatorsAndRangeSelectorsToTheRowItWasOpenedOn)
{
    // Plain is selected first, so the add menu visibly moves the selection to the text layer.
    selection().setLayers({sample.plainLayer});
    open({sample.textLayer});
    const int textGroup = groupRow(sample.textLayer, ui::Timeline::PathKindText);
    ASSERT_GE(textGroup, 0);
    scripted->pickMenuEntry(QStringLiteral("opacity"));
    outline->showAddMenu(rowAt(textGroup), pos);
    // Entries inside the "Add Selector" submenu are recorded as paths. The text group's menu has
    // no "Add Selector/Range" entry, because selectors belong to an animator.
    EXPECT_FALSE(lastMenu().contains(QStringLiteral("Add Selector/Range")));
    EXPECT_EQ(selection().layers(), QList<Id>{sample.textLayer});
    ASSERT_EQ(layer(sample.textLayer).text.animators.size(), 1);
    const Id animator = layer(sample.textLayer).text.animators.first().id;
    // Selector count of the new animator before the range selector is added.
    const int selectors = layer(sample.textLayer).text.animators.first().selectors.size();

    open({sample.textLayer});
    const int animatorRow = groupRow(sample.textLayer, ui::Timeline::PathKindTextAnimator);
    ASSERT_GE(animatorRow, 0);
    // Opened on the animator row, the range selector must join that same animator and must not
    // create a second one.
    scripted->pickMenuEntry(QStringLiteral("selector.range"));
    outline->showAddMenu(rowAt(animatorRow), pos);
    EXPECT_EQ(lastMenu().last(), QStringLiteral("Add Selector/Range"));
    ASSERT_EQ(layer(sample.textLayer).text.animators.size(), 1);
    EXPECT_EQ(layer(sample.textLayer).text.animators.first().id, animator);
    EXPECT_EQ(layer(sample.textLayer).text.animators.first().selectors.size(), selectors + 1);
}

TEST_F(OutlineMenus, ColumnMenuShowsAndHidesPanesAndSwitchesTheNameColumn)
{
    // Modes is hidden first, so the menu below must show it unchecked.
    outline->setPaneVisible(TimelineOutline::paneModes, false);
    // Pane entries are picked by the pane's number. Picking a shown pane hides it.
    scripted->pickMenuEntry(int(TimelineOutline::paneSwitches));
    outline->showColumnMenu(pos);
    // Six pane toggles under "Columns" and one name toggle, with no separators. Indexes into the
    // recorded shape therefore match indexes into this list.
    EXPECT_EQ(text(lastMenu()),
              text((QStringList{"Columns/A/V Features", "Columns/Label", "Columns/#", "Columns/Switches",
                                "Columns/Modes", "Columns/Parent & Link", "Show Source Names"})));
    // Index 5 is the checked "Parent & Link" entry with its ampersand doubled; index 4, Modes, is
    // unchecked because it is hidden.
    EXPECT_EQ(shapes->shapes.last().at(5), QStringLiteral("*Columns/Parent && Link"));
    EXPECT_EQ(shapes->shapes.last().at(4), QStringLiteral("Columns/Modes"));
    EXPECT_FALSE(outline->isPaneVisible(TimelineOutline::paneSwitches));
    EXPECT_FALSE(outline->isPaneVisible(TimelineOutline::paneModes));

    // Picking the hidden Modes pane shows it again.
    scripted->pickMenuEntry(int(TimelineOutline::paneModes));
    outline->showColumnMenu(pos);
    EXPECT_TRUE(outline->isPaneVisible(TimelineOutline::paneModes));

    // Turning source names on changes the toggle's text, as the next menu shows.
    scripted->pickMenuEntry(QStringLiteral("sourceNames"));
    outline->showColumnMenu(pos);
    EXPECT_TRUE(controller->viewState().showSourceNames);
    outline->showColumnMenu(pos);
    EXPECT_EQ(lastMenu().last(), QStringLiteral("Show Layer Names"));
}

TEST_F(OutlineMenus, LabelMenuSetsTheLabelAndSelectsTheLabelGroup)
{
    // Picks label index 16 by number.
    scripted->pickMenuEntry(16);
    outline->showLabelMenu(rowAt(layerRow(sample.plainLayer)), pos);
    EXPECT_EQ(layer(sample.plainLayer).label, 16);
    EXPECT_EQ(lastMenu().last(), QStringLiteral("Select Label Group"));

    // Solid also gets label 16, so the label group has two members.
    ASSERT_TRUE(project().setLayerLabel(sample.mainComp, sample.solidLayer, 16));
    selection().setLayers({sample.textLayer});
    scripted->pickMenuEntry(QStringLiteral("selectLabelGroup"));
    outline->showLabelMenu(rowAt(layerRow(sample.plainLayer)), pos);
    QList<Id> selected = selection().layers();
    // Both lists are sorted because only membership is asserted, not order.
    std::sort(selected.begin(), selected.end());
    QList<Id> expected{sample.plainLayer, sample.solidLayer};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(selected, expected);
}

TEST_F(OutlineMenus, BlendModeMenuListsThirtyThreeModesInSevenGroups)
{
    // Picks Multiply by its enum value.
    scripted->pickMenuEntry(int(model::BlendModeMultiply));
    outline->showBlendModeMenu(rowAt(layerRow(sample.plainLayer)), pos);
    const QStringList shape = shapes->shapes.last();
    // Starts with one empty group and opens a new one at each separator, so seven groups means six
    // separators.
    QList<QStringList> groups{{}};
    for (const QString& entry : shape) {
        if (entry == QLatin1String("-"))
            groups.append(QStringList());
        else
            groups.last().append(entry);
    }
    ASSERT_EQ(groups.size(), 7);
    // First and last entry of each group. Normal carries the check mark because it is Plain's
    // current mode.
    const QList<QPair<QString, QString>> bounds = {
        {"*Normal", "Dissolve"},  {"Darken", "Darker Color"}, {"Add", "Lighter Color"},       {"Overlay", "Hard Mix"},
        {"Difference", "Divide"}, {"Hue", "Luminosity"},      {"Stencil Alpha", "Alpha Add"},
    };
    int count = 0;
    for (int i = 0; i < groups.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(groups[i].first(), bounds[i].first);
        EXPECT_EQ(groups[i].last(), bounds[i].second);
        count += groups[i].size();
    }
    // Adding up the seven group sizes gives the total of 33 modes.
    EXPECT_EQ(count, 33);
    EXPECT_EQ(layer(sample.plainLayer).blendMode, model::BlendModeMultiply);
}

TEST_F(OutlineMenus, TrackMatteMenuOfTheBottomLayerListsTheLayersAboveWithTheirNumbers)
{
    // clip.mp4 to the bottom, below the audio layer.
    selection().setLayers({sample.footageLayer});
    // Moves the selected footage layer; the assertion below confirms that it ended up last.
    controller->arrangeLayers(3);
    const model::Composition& comp = *controller->comp();
    ASSERT_EQ(comp.layers.last()->id, sample.footageLayer);

    // Matte layers are picked as "layer:<id>".
    scripted->pickMenuEntry(QStringLiteral("layer:%1").arg(sample.solidLayer));
    outline->showTrackMatteMenu(rowAt(layerRow(sample.footageLayer)), pos);
    // The exact list: five matte types, a "Matte Layer" section, then layers numbered by their
    // position in the composition.
    EXPECT_EQ(
        shapes->shapes.last(),
        (QStringList{"*No Track Matte", "Alpha Matte", "Alpha Inverted Matte", "Luma Matte", "Luma Inverted Matte",
                     "[Matte Layer]", "1. Title", "2. Controller", "3. Shape", "4. Matte", "5. Matted", "6. Solid",
                     "7. Plain", "8. Locked", "9. Shy", "10. Adjustment Layer 1", "11. Pre"}));
    // A layer without a matte takes an alpha matte.
    EXPECT_EQ(layer(sample.footageLayer).matteType, model::TrackMatteTypeAlpha);
    // Choosing a matte layer for a layer that had none also set the type to alpha.
    EXPECT_EQ(layer(sample.footageLayer).matte, sample.solidLayer);

    // A type alone keeps the matte layer.
    scripted->pickMenuEntry(QStringLiteral("type:%1").arg(int(model::TrackMatteTypeLuma)));
    outline->showTrackMatteMenu(rowAt(layerRow(sample.mattedLayer)), pos);
    // The menu marks the current alpha type and the current matte layer, and it does not offer the
    // matted layer itself.
    EXPECT_TRUE(shapes->shapes.last().contains(QStringLiteral("*Alpha Matte")));
    EXPECT_TRUE(shapes->shapes.last().contains(QStringLiteral("*4. Matte")));
    EXPECT_FALSE(shapes->shapes.last().contains(QStringLiteral("5. Matted")));
    EXPECT_EQ(layer(sample.mattedLayer).matteType, model::TrackMatteTypeLuma);
    EXPECT_EQ(layer(sample.mattedLayer).matte, sample.matteLayer);
}

// The clicked layer is selected, so the whole selection is what the menu acts on.
TEST_F(OutlineMenus, ParentMenuOfThreeSelectedLayersOmitsAllThreeAndParentsThemAll)
{
    const QList<Id> three{sample.plainLayer, sample.solidLayer, sample.shyLayer};
    selection().setLayers(three);
    // Parents are picked by layer id wrapped in a QVariant.
    scripted->pickMenuEntry(QVariant::fromValue(sample.nullLayer));
    outline->showParentMenu(rowAt(layerRow(sample.solidLayer)), pos);
    const QStringList entries = lastMenu();
    EXPECT_EQ(entries.first(), QStringLiteral("None"));
    for (const char* name : {"Plain", "Solid", "Shy"})
        EXPECT_FALSE(entries.join(QLatin1Char('|')).contains(QStringLiteral(". ") + QLatin1String(name))) << name;
    EXPECT_TRUE(entries.contains(QStringLiteral("1. Title")));
    // The expected count is "None" plus every layer except the three selected.
    EXPECT_EQ(entries.size(), 1 + controller->comp()->layers.size() - 3);
    for (Id id : three)
        EXPECT_EQ(layer(id).parent, sample.nullLayer);

    // "None" unparents them again.
    scripted->pickMenuEntry(0);
    outline->showParentMenu(rowAt(layerRow(sample.plainLayer)), pos);
    for (Id id : three)
        EXPECT_EQ(layer(id).parent, 0);
}

TEST_F(OutlineMenus, LayerNamesInMenusShowTheirAmpersand)
{
    ASSERT_TRUE(project().setLayerName(sample.mainComp, sample.textLayer, QStringLiteral("A&B")));
    // The text layer is first in the composition, so its entry is numbered 1.
    ASSERT_EQ(controller->comp()->layerIndex(sample.textLayer), 0);
    outline->showParentMenu(rowAt(layerRow(sample.plainLayer)), pos);
    // The scripted hook reports the name as shown to the user, with a single ampersand. The raw
    // action text has it doubled, so Qt does not treat it as a mnemonic.
    EXPECT_TRUE(lastMenu().contains(QStringLiteral("1. A&B")));
    EXPECT_TRUE(shapes->shapes.last().contains(QStringLiteral("1. A&&B")));

    outline->showTrackMatteMenu(rowAt(layerRow(sample.plainLayer)), pos);
    EXPECT_TRUE(shapes->shapes.last().contains(QStringLiteral("1. A&&B")));
}

TEST_F(OutlineMenus, ExpressionLanguageMenuHandsTheSnippetToTheExpressionField)
{
    open({sample.expressionLayer});
    const int expression = findRow(sample.expressionLayer, [this](const TlRow& row) {
        return row.kind == TlRow::Expression && row.path == sample.expressionPath;
    });
    ASSERT_GE(expression, 0);
    // The spy captures the row reference and snippet text that the picked entry emits.
    QSignalSpy picked(outline.get(), &TimelineOutline::expressionTextPicked);
    // The snippet entry is picked by its own text, which also serves as the entry's identifier.
    scripted->pickMenuEntry(QStringLiteral("loopOut(\"cycle\")"));
    outline->showExpressionLanguageMenu(rowAt(expression), pos);

    const QStringList entries = lastMenu();
    // 35 entries grouped into submenus; only the first, last and one middle entry are pinned.
    EXPECT_EQ(entries.size(), 35);
    EXPECT_EQ(entries.first(), QStringLiteral("Global/time"));
    EXPECT_TRUE(entries.contains(QStringLiteral("Property/loopOut(\"cycle\")")));
    EXPECT_EQ(entries.last(), QStringLiteral("Math/timeToFrames(time)"));
    // Exactly one emission, carrying the expression row's reference and the chosen snippet.
    ASSERT_EQ(picked.size(), 1);
    EXPECT_EQ(picked.first().at(0).value<model::PropertyRef>(), controller->rowRef(rowAt(expression)));
    EXPECT_EQ(picked.first().at(1).toString(), QStringLiteral("loopOut(\"cycle\")"));

    // The expression row's own context menu.
    scripted->pickMenuEntry(QStringLiteral("removeExpression"));
    // The expression row's own menu has only the two expression entries.
    outline->showRowContextMenu(expression, pos);
    EXPECT_EQ(text(lastMenu()), text((QStringList{"Edit Expression", "Remove Expression"})));
    EXPECT_TRUE(layer(sample.expressionLayer).property(sample.expressionPath)->expression.isEmpty());
}

TEST_F(OutlineMenus, MaskModeMenuEditsOnlyTheModeAndSkipsAMaskRemovedMeanwhile)
{
    const Id mask =
        project().addMaskFromPath(sample.mainComp, sample.plainLayer, model::PathShape::fromRect({0, 0, 50, 50}),
                                  QStringLiteral("Cut"), model::MaskModeAdd);
    ASSERT_NE(mask, 0);
    // A copy of the whole mask, so the check after the edit can prove that only the mode changed.
    const model::Mask before = *layer(sample.plainLayer).maskById(mask);
    open({sample.plainLayer});
    const int row = groupRow(sample.plainLayer, ui::Timeline::PathKindMask);
    ASSERT_GE(row, 0);

    scripted->pickMenuEntry(int(model::MaskModeSubtract));
    outline->showMaskModeMenu(rowAt(row), pos);
    // Seven modes with no separators; Add is checked because the mask was created with it.
    EXPECT_EQ(text(shapes->shapes.last()),
              text((QStringList{"None", "*Add", "Subtract", "Intersect", "Lighten", "Darken", "Difference"})));
    model::Mask expected = before;
    expected.mode = model::MaskModeSubtract;
    EXPECT_EQ(*layer(sample.plainLayer).maskById(mask), expected);

    // The row is copied before the mask is removed, because the removal may rebuild the rows.
    const TlRow maskRow = rowAt(row);
    // The mask is deleted while the menu is open. When the pick arrives its target is gone, and
    // the menu must do nothing and report no status.
    shapes->whileOpen = [this, mask] { project().removeMasks(sample.mainComp, sample.plainLayer, {mask}); };
    scripted->pickMenuEntry(int(model::MaskModeDifference));
    outline->showMaskModeMenu(maskRow, pos);
    EXPECT_EQ(layer(sample.plainLayer).maskById(mask), nullptr);
    EXPECT_TRUE(recorded.statuses.isEmpty()) << recorded.statuses.join(QLatin1Char('\n')).toStdString();
}

TEST_F(OutlineMenus, EnumAndLayerValueMenusSetTheValue)
{
    const Id effect = project().addEffect(sample.mainComp, sample.plainLayer, QStringLiteral("fy.displacementMap"), -1);
    ASSERT_NE(effect, 0);
    open({sample.plainLayer});
    // Builds a predicate that matches property rows whose metadata has the given value type.
    const auto ofType = [](model::ValueType type) {
        return [type](const TlRow& row) {
            return row.kind == TlRow::PropertyRow && row.property && row.property->meta().valueType == type;
        };
    };

    const int enumRow = findRow(sample.plainLayer, ofType(model::ValueTypeEnum));
    ASSERT_GE(enumRow, 0);
    const TlRow enumTl = rowAt(enumRow);
    const QStringList choices = enumTl.property->meta().choiceLabels;
    ASSERT_GE(choices.size(), 2);
    const int current = controller->rowValue(enumTl).toInt();
    // Chooses a choice different from the current one: 1 when the current value is 0, otherwise 0.
    const int other = current == 0 ? 1 : 0;
    scripted->pickMenuEntry(other);
    outline->showEnumMenu(enumTl, pos);
    EXPECT_EQ(text(lastMenu()), text(choices));
    // The enum menu has no separators, so the current value's index is also the index of its
    // checked line.
    EXPECT_TRUE(shapes->shapes.last().at(current).startsWith(QLatin1Char('*')));
    EXPECT_EQ(controller->rowValue(rowAt(enumRow)).toInt(), other);

    const int layerValueRow = findRow(sample.plainLayer, ofType(model::ValueTypeLayer));
    ASSERT_GE(layerValueRow, 0);
    scripted->pickMenuEntry(QVariant::fromValue(sample.solidLayer));
    outline->showLayerValueMenu(rowAt(layerValueRow), pos);
    const QStringList entries = shapes->shapes.last();
    // The expected size is one line per layer plus two more, the first of which is the checked
    // "None".
    ASSERT_EQ(entries.size(), 2 + controller->comp()->layers.size());
    EXPECT_EQ(entries.at(0), QStringLiteral("*None"));
    // The layer's own row is offered too.
    EXPECT_TRUE(entries.contains(QStringLiteral("7. Plain")));
    EXPECT_EQ(controller->rowValue(rowAt(layerValueRow)).toLongLong(), sample.solidLayer);

    // Picking 0 clears the value. The menu shown for it still marked Solid, set just above, as
    // current.
    scripted->pickMenuEntry(0);
    outline->showLayerValueMenu(rowAt(layerValueRow), pos);
    EXPECT_TRUE(shapes->shapes.last().contains(QStringLiteral("*6. Solid")));
    EXPECT_EQ(controller->rowValue(rowAt(layerValueRow)).toLongLong(), 0);
}

} // namespace
} // namespace timeline_outline_menus_test

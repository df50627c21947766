/*
 * Fills the panel's command table, one menu at a time in the order Edit, Composition, Layer,
 * Animation. Each command goes through createAction with its id, window menu, submenu, text,
 * shortcuts, a handler that calls the controller or the panel, and a predicate over State for its
 * enabled state. m_menuItems grows in call order and addMenuItems replays that order, so the order
 * of the add and addMenuSeparator calls here is the order of the menus. Some commands are
 * generated from model name lists (mask modes, blend modes, track mattes, text animator
 * properties) or from static row tables (reveal shortcuts, transform keyframes).
 */
#include "model/document/project.h"
#include "model/keyframe.h"
#include "model/layer.h"
#include "model/marker.h"
#include "model/marker_list.h"
#include "model/property_meta.h"
#include "model/text_schema.h"
#include "model/vocabulary.h"
#include "ui/timeline/timeline_controller.h"
#include "ui/timeline/timeline_painting.h"
#include "ui/timeline/timeline_panel.h"
#include "ui/timeline/timeline_row.h"

#include <QAction>

#include <utility>

namespace qv::ui {

namespace {

using State = TimelinePanel::State;

// The shared enabling predicates: each one reads a single State field. never keeps an action
// disabled permanently.
bool comp(const State& s)
{
    return s.hasComp;
}
bool layers(const State& s)
{
    return s.selectedLayers > 0;
}
bool keys(const State& s)
{
    return s.selectedKeys > 0;
}
bool props(const State& s)
{
    return s.selectedProperties > 0;
}
bool focus(const State& s)
{
    return s.hasFocusSelection;
}
bool never(const State&)
{
    return false;
}

// A one-shortcut list for createAction; none stands for a command with no shortcut.
QList<QKeySequence> key(QKeyCombination combination)
{
    return {QKeySequence(combination)};
}
const QList<QKeySequence> none;

// Where a separator follows in the blending-mode submenu, by mode index: seven groups.
bool separatorAfterBlendMode(int mode)
{
    // The separator goes right after the item with this index. Example: with separators after 1
    // and 6, modes 2 to 6 form one group.
    return mode == 1 || mode == 6 || mode == 12 || mode == 19 || mode == 23 || mode == 27;
}

} // namespace

// Call order is menu order; ids need to be unique across all four menus, because m_actions is
// keyed by the prefixed id.
void TimelinePanel::createActions()
{
    createEditActions();
    createCompositionActions();
    createLayerActions();
    createAnimationActions();
}

// The add lambda captures by reference, so it is valid only while this function runs; the handlers
// capture the controller pointer by value.
void TimelinePanel::createEditActions()
{
    const QString menu = QStringLiteral("Edit");
    TimelineController* c = m_controller;
    auto add = [&](const char* id, const QString& text, const QList<QKeySequence>& shortcuts,
                   std::function<void()> handler, Predicate when) {
        createAction(QLatin1String(id), menu, QString(), text, shortcuts, std::move(handler), std::move(when));
    };

    // Copy calls the controller directly, with no focus routing, and is enabled only while the
    // controller has a focus selection.
    add(
        "copy", tr("Copy"), key(Qt::CTRL | Qt::Key_C), [c] { c->copy(); }, focus);
    // While the focus holds its own selection, Cut is enabled only if the focused widget takes
    // Ctrl+X itself; triggering it then forwards the key. Example: inside another panel's list
    // that ignores Ctrl+X, Cut is disabled. Everywhere else Cut follows the timeline selection.
    add(
        "cut", tr("Cut"), key(Qt::CTRL | Qt::Key_X), [this] { cutFromFocus(); },
        [](const State& s) { return s.focusKeepsSelection ? s.focusTakesCut : s.hasFocusSelection; });
    // Outside a focus with its own selection, Paste needs only an open comp.
    add(
        "paste", tr("Paste"), key(Qt::CTRL | Qt::Key_V), [this] { pasteFromFocus(); },
        [](const State& s) { return s.focusKeepsSelection ? s.focusTakesPaste : s.hasComp; });
    // Duplicate works on selected layers or on selected property rows.
    add(
        "duplicate", tr("Duplicate"), key(Qt::CTRL | Qt::Key_D), [this] { duplicateFromFocus(); },
        [](const State& s) {
            return s.focusKeepsSelection ? s.focusTakesDuplicate : s.selectedLayers > 0 || s.selectedRows > 0;
        });
    add(
        "splitLayer", tr("Split Layer"), key(Qt::CTRL | Qt::SHIFT | Qt::Key_D), [c] { c->splitLayers(); }, comp);
    add(
        "delete", tr("Delete"), key(Qt::Key_Delete), [this] { deleteFromFocus(); },
        [](const State& s) { return s.focusKeepsSelection ? s.focusTakesDelete : s.hasFocusSelection; });
    addMenuSeparator(menu, QString());
    add(
        "selectAll", tr("Select All"), key(Qt::CTRL | Qt::Key_A), [c] { c->selectAll(); }, comp);
    // Uses anythingSelected, so selections with no visible row keep Deselect All available.
    add(
        "deselectAll", tr("Deselect All"), key(Qt::CTRL | Qt::SHIFT | Qt::Key_A), [c] { c->clearSelection(); },
        [](const State& s) { return s.anythingSelected; });
}

// Same add pattern as the Edit menu, with a submenu title; an empty title places the item directly
// in the menu.
void TimelinePanel::createCompositionActions()
{
    const QString menu = QStringLiteral("Composition");
    TimelineController* c = m_controller;
    auto add = [&](const char* id, const QString& submenu, const QString& text, const QList<QKeySequence>& shortcuts,
                   std::function<void()> handler, Predicate when) {
        createAction(QLatin1String(id), menu, submenu, text, shortcuts, std::move(handler), std::move(when));
    };
    const QString preview = tr("Preview");
    const QString goTo = tr("Go To");
    const QString workArea = tr("Work Area");
    const QString markers = tr("Markers");
    const QString zoom = tr("Timeline Zoom");

    add(
        "addCompMarker", {}, tr("Add Marker…"), none, [c] { c->addCompMarkerDialog(); }, comp);
    // Enabled only when the work area differs from the whole comp, as computed in updateActions.
    add(
        "trimCompToWorkArea", {}, tr("Trim Comp to Work Area"), none, [c] { c->trimCompToWorkArea(); },
        [](const State& s) { return s.workAreaTrimmed; });
    addMenuSeparator(menu, QString());
    add(
        "play", preview, tr("Play / Stop"), key(Qt::Key_Space), [c] { c->togglePlayback(); }, comp);
    add(
        "goToStart", goTo, tr("Start of Composition"), key(Qt::Key_Home), [c] { c->goToStart(); }, comp);
    add(
        "goToEnd", goTo, tr("End of Composition"), key(Qt::Key_End), [c] { c->goToEnd(); }, comp);
    // Each of the four frame steps calls stepFrames with a signed count: ±1 with Page keys, ±10
    // with Shift+Page keys.
    add(
        "nextFrame", goTo, tr("Next Frame"), key(Qt::Key_PageDown), [c] { c->stepFrames(1); }, comp);
    add(
        "previousFrame", goTo, tr("Previous Frame"), key(Qt::Key_PageUp), [c] { c->stepFrames(-1); }, comp);
    add(
        "forward10Frames", goTo, tr("Forward 10 Frames"), key(Qt::SHIFT | Qt::Key_PageDown), [c] { c->stepFrames(10); },
        comp);
    add(
        "back10Frames", goTo, tr("Back 10 Frames"), key(Qt::SHIFT | Qt::Key_PageUp), [c] { c->stepFrames(-10); }, comp);
    add(
        "previousKeyframe", goTo, tr("Previous Keyframe or Marker"), key(Qt::Key_J), [c] { c->goToPreviousKeyTime(); },
        comp);
    add(
        "nextKeyframe", goTo, tr("Next Keyframe or Marker"), key(Qt::Key_K), [c] { c->goToNextKeyTime(); }, comp);
    // The layer in and out points need a selected layer; the other Go To items need only a comp.
    add(
        "goToLayerIn", goTo, tr("Layer In Point"), key(Qt::Key_I), [c] { c->goToLayerIn(); }, layers);
    add(
        "goToLayerOut", goTo, tr("Layer Out Point"), key(Qt::Key_O), [c] { c->goToLayerOut(); }, layers);
    add(
        "goToTime", goTo, tr("Go to Time…"), key(Qt::ALT | Qt::SHIFT | Qt::Key_J), [c] { c->goToTimeDialog(); }, comp);
    add(
        "workAreaStart", workArea, tr("Set Work Area Start"), key(Qt::Key_B), [c] { c->setWorkAreaStart(); }, comp);
    add(
        "workAreaEnd", workArea, tr("Set Work Area End"), key(Qt::Key_N), [c] { c->setWorkAreaEnd(); }, comp);
    // With KeypadModifier the shortcut matches only the keypad asterisk.
    add(
        "addMarker", markers, tr("Add Marker"), key(Qt::KeypadModifier | Qt::Key_Asterisk), [c] { c->addMarker(); },
        comp);
    // Ten actions, compMarker0 to compMarker9. Qt's digit keys are consecutive, so for example n =
    // 3 gives Qt::Key_3 and the shortcut Shift+3. n is captured by value, so each action keeps its
    // own number.
    for (int n = 0; n <= 9; ++n) {
        createAction(
            QStringLiteral("compMarker%1").arg(n), menu, markers, tr("Set Composition Marker %1").arg(n),
            key(Qt::SHIFT | Qt::Key(Qt::Key_0 + n)), [c, n] { c->setNumberedCompMarker(n); }, comp);
    }
    // Anchor -1 keeps the current time in place on screen.
    add(
        "zoomTimeIn", zoom, tr("Zoom In in Time"), key(Qt::Key_Plus), [c] { c->zoomBy(1.5, -1); }, comp);
    // Zoom out uses the reciprocal factor, so zooming in and then out returns to the same scale
    // (1.5 × 1/1.5 = 1).
    add(
        "zoomTimeOut", zoom, tr("Zoom Out in Time"), key(Qt::Key_Minus), [c] { c->zoomBy(1 / 1.5, -1); }, comp);
    add(
        "zoomToFrames", zoom, tr("Zoom to Frame Level / Back"), key(Qt::Key_Semicolon), [c] { c->toggleFrameZoom(); },
        comp);
}

// Here the id is a QString, because mask mode, blend mode, track matte and reveal ids are built at
// run time.
void TimelinePanel::createLayerActions()
{
    const QString menu = QStringLiteral("Layer");
    TimelineController* c = m_controller;
    auto add = [&](const QString& id, const QString& submenu, const QString& text, const QList<QKeySequence>& shortcuts,
                   std::function<void()> handler, Predicate when) {
        createAction(id, menu, submenu, text, shortcuts, std::move(handler), std::move(when));
    };
    // True when any selected layer has at least one mask.
    const auto masked = [](const State& s) { return s.maskedLayerSelected; };
    const QString newMenu = tr("New");
    const QString mask = tr("Mask");
    const QString maskMode = tr("Mask Mode");
    const QString quality = tr("Quality");
    const QString switches = tr("Switches");
    const QString transform = tr("Transform");
    const QString time = tr("Time");
    const QString blending = tr("Blending Mode");
    const QString trackMatte = tr("Track Matte");
    const QString markers = tr("Markers");
    const QString arrange = tr("Arrange");
    const QString select = tr("Select");
    const QString reveal = tr("Reveal");

    add(
        QStringLiteral("newText"), newMenu, tr("Text"), key(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_T),
        [c] { c->newTextLayer(); }, comp);
    add(
        QStringLiteral("newSolid"), newMenu, tr("Solid…"), none, [c] { c->newSolidLayer(); }, comp);
    add(
        QStringLiteral("newNull"), newMenu, tr("Null Object"), key(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_Y),
        [c] { c->newNullLayer(); }, comp);
    add(
        QStringLiteral("newShape"), newMenu, tr("Shape Layer"), none, [c] { c->newShapeLayer(); }, comp);
    add(
        QStringLiteral("newAdjustment"), newMenu, tr("Adjustment Layer"), key(Qt::CTRL | Qt::ALT | Qt::Key_Y),
        [c] { c->newAdjustmentLayer(); }, comp);
    add(
        QStringLiteral("layerSettings"), {}, tr("Layer Settings…"), key(Qt::CTRL | Qt::SHIFT | Qt::Key_Y),
        [c] { c->layerSettings(); }, layers);
    // Enabled from firstLayerHasSource, the source of the first selected layer in stack order.
    add(
        QStringLiteral("openLayerSource"), {}, tr("Open Layer Source"), none, [c] { c->openLayerSource(); },
        [](const State& s) { return s.firstLayerHasSource; });
    addMenuSeparator(menu, QString());

    add(
        QStringLiteral("newMask"), mask, tr("New Mask"), key(Qt::CTRL | Qt::SHIFT | Qt::Key_N), [c] { c->newMask(); },
        layers);
    add(
        QStringLiteral("resetMask"), mask, tr("Reset Mask"), none, [c] { c->resetMask(); }, masked);
    // Remove Mask needs a selected mask row; Remove All Masks, further down, needs only a selected
    // layer with masks.
    add(
        QStringLiteral("removeMask"), mask, tr("Remove Mask"), none, [c] { c->removeMasks(false); },
        [](const State& s) { return s.maskRowSelected; });
    add(
        QStringLiteral("removeAllMasks"), mask, tr("Remove All Masks"), none, [c] { c->removeMasks(true); }, masked);
    // This separator lands inside the Mask submenu, between the remove items and the Inverted and
    // Locked toggles.
    addMenuSeparator(menu, mask);
    add(
        QStringLiteral("maskInverted"), mask, tr("Inverted"), none, [c] { c->toggleMaskInverted(); }, masked);
    add(
        QStringLiteral("maskLocked"), mask, tr("Locked"), none, [c] { c->toggleMaskLocked(); }, masked);
    // The id uses the model's name ("maskMode." + name) and the text comes from maskModeName. The
    // list position is the value cast to model::MaskMode.
    const QStringList& maskModes = model::maskModeNames();
    for (int m = 0; m < maskModes.size(); ++m) {
        add(
            QStringLiteral("maskMode.") + maskModes[m], maskMode, Timeline::maskModeName(m), none,
            [c, m] { c->setMaskMode(model::MaskMode(m)); }, masked);
    }

    add(
        QStringLiteral("qualityBest"), quality, tr("Best"), none, [c] { c->setQuality(model::QualityBest); }, layers);
    add(
        QStringLiteral("qualityDraft"), quality, tr("Draft"), none, [c] { c->setQuality(model::QualityDraft); },
        layers);

    // A factory that returns a fresh closure for each switch id, so each switch action captures
    // its own id.
    auto toggle = [c](int switchId) { return [c, switchId] { c->toggleLayerSwitch(switchId); }; };
    add(QStringLiteral("toggleVideo"), switches, tr("Video"), key(Qt::CTRL | Qt::SHIFT | Qt::Key_V),
        toggle(model::LayerSwitchVideo), layers);
    add(
        QStringLiteral("hideOtherVideo"), switches, tr("Hide Other Video"),
        key(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_V), [c] { c->hideOtherVideo(); }, layers);
    add(QStringLiteral("toggleAudio"), switches, tr("Audio"), none, toggle(model::LayerSwitchAudio), layers);
    add(QStringLiteral("toggleSolo"), switches, tr("Solo"), none, toggle(model::LayerSwitchSolo), layers);
    add(QStringLiteral("lock"), switches, tr("Lock"), key(Qt::CTRL | Qt::Key_L), toggle(model::LayerSwitchLocked),
        layers);
    // Enabled when any layer in the comp is locked, whether or not it is selected.
    add(
        QStringLiteral("unlockAll"), switches, tr("Unlock All Layers"), key(Qt::CTRL | Qt::SHIFT | Qt::Key_L),
        [c] { c->unlockAllLayers(); }, [](const State& s) { return s.anyLayerLocked; });
    add(QStringLiteral("toggleShy"), switches, tr("Shy"), none, toggle(model::LayerSwitchShy), layers);
    add(QStringLiteral("toggleEffects"), switches, tr("Effects"), none, toggle(model::LayerSwitchEffects), layers);
    add(QStringLiteral("toggleMotionBlur"), switches, tr("Motion Blur"), key(Qt::CTRL | Qt::ALT | Qt::Key_B),
        toggle(model::LayerSwitchMotionBlur), layers);
    add(QStringLiteral("toggleAdjustment"), switches, tr("Adjustment Layer"), none,
        toggle(model::LayerSwitchAdjustment), layers);

    add(
        QStringLiteral("resetTransform"), transform, tr("Reset"), none, [c] { c->resetTransform(); }, layers);

    add(
        QStringLiteral("enableTimeRemap"), time, tr("Enable Time Remapping"), key(Qt::CTRL | Qt::ALT | Qt::Key_T),
        [c] { c->toggleTimeRemap(); }, layers);
    add(
        QStringLiteral("timeReverseLayer"), time, tr("Time-Reverse Layer"), key(Qt::CTRL | Qt::ALT | Qt::Key_R),
        [c] { c->timeReverseLayers(); }, layers);
    add(
        QStringLiteral("timeStretch"), time, tr("Time Stretch…"), none, [c] { c->timeStretchDialog(); }, layers);
    add(
        QStringLiteral("freezeFrame"), time, tr("Freeze Frame"), none, [c] { c->freezeFrame(); }, layers);
    // A separator inside the Time submenu, between the layer-wide time commands and the in/out
    // point commands.
    addMenuSeparator(menu, time);
    add(
        QStringLiteral("moveInToCurrentTime"), time, tr("Move In Point to Current Time"), key(Qt::Key_BracketLeft),
        [c] { c->moveInPointToCurrentTime(); }, layers);
    add(
        QStringLiteral("moveOutToCurrentTime"), time, tr("Move Out Point to Current Time"), key(Qt::Key_BracketRight),
        [c] { c->moveOutPointToCurrentTime(); }, layers);
    add(
        QStringLiteral("trimInToCurrentTime"), time, tr("Trim In Point to Current Time"),
        key(Qt::ALT | Qt::Key_BracketLeft), [c] { c->trimInToCurrentTime(); }, layers);
    add(
        QStringLiteral("trimOutToCurrentTime"), time, tr("Trim Out Point to Current Time"),
        key(Qt::ALT | Qt::Key_BracketRight), [c] { c->trimOutToCurrentTime(); }, layers);

    // An empty layer list stands for the selected layers.
    const QStringList& blendModes = model::blendModeNames();
    // The id uses the model name, the text uses blendModeDisplayName. A separator added right
    // after item m lands in the Blending Mode submenu directly below that item.
    for (int m = 0; m < blendModes.size(); ++m) {
        add(
            QStringLiteral("blend.") + blendModes[m], blending, model::blendModeDisplayName(m), none,
            [c, m] { c->setBlendMode(m, {}); }, layers);
        if (separatorAfterBlendMode(m))
            addMenuSeparator(menu, blending);
    }
    // Matte -1 keeps each layer's matte layer, or takes the layer above.
    const QStringList& matteTypes = model::trackMatteTypeNames();
    // Walks the enum range from None to LumaInverted. QStringList::value gives an empty string
    // past the end of the list, in which case the id is just "trackMatte.".
    for (int t = model::TrackMatteTypeNone; t <= model::TrackMatteTypeLumaInverted; ++t) {
        add(
            QStringLiteral("trackMatte.") + matteTypes.value(t), trackMatte, Timeline::trackMatteName(t, false), none,
            [c, t] { c->setTrackMatte(t, -1, {}); }, layers);
    }
    addMenuSeparator(menu, QString());

    add(
        QStringLiteral("guideLayer"), {}, tr("Guide Layer"), none, [c] { c->toggleGuideLayer(); }, layers);
    // Goes through the panel's addLayerMarker rather than straight to the controller.
    add(
        QStringLiteral("addLayerMarker"), markers, tr("Add Marker…"), none, [this] { addLayerMarker(); }, layers);
    // Transform was first used by Reset, so addMenuItems places Auto-Orient in that same submenu
    // after Reset, not here in the call order.
    add(
        QStringLiteral("autoOrient"), transform, tr("Auto-Orient…"), none, [c] { c->autoOrientDialog(); }, layers);
    add(
        QStringLiteral("parentTo"), {}, tr("Parent to…"), key(Qt::CTRL | Qt::SHIFT | Qt::Key_P),
        [c] { c->parentToMenu(); }, layers);
    // The four Arrange commands pass 0 to 3 to arrangeLayers, in the order front, forward,
    // backward, back.
    add(
        QStringLiteral("bringToFront"), arrange, tr("Bring Layer to Front"),
        key(Qt::CTRL | Qt::SHIFT | Qt::Key_BracketRight), [c] { c->arrangeLayers(0); }, layers);
    add(
        QStringLiteral("bringForward"), arrange, tr("Bring Layer Forward"), key(Qt::CTRL | Qt::Key_BracketRight),
        [c] { c->arrangeLayers(1); }, layers);
    add(
        QStringLiteral("sendBackward"), arrange, tr("Send Layer Backward"), key(Qt::CTRL | Qt::Key_BracketLeft),
        [c] { c->arrangeLayers(2); }, layers);
    add(
        QStringLiteral("sendToBack"), arrange, tr("Send Layer to Back"),
        key(Qt::CTRL | Qt::SHIFT | Qt::Key_BracketLeft), [c] { c->arrangeLayers(3); }, layers);
    // Stepping between layers needs only a comp: -1 selects the previous layer, 1 the next.
    add(
        QStringLiteral("selectPreviousLayer"), select, tr("Select Previous Layer"), key(Qt::CTRL | Qt::Key_Up),
        [c] { c->selectAdjacentLayer(-1, false); }, comp);
    add(
        QStringLiteral("selectNextLayer"), select, tr("Select Next Layer"), key(Qt::CTRL | Qt::Key_Down),
        [c] { c->selectAdjacentLayer(1, false); }, comp);
    add(
        QStringLiteral("selectLabelGroup"), select, tr("Select Label Group"), none, [c] { c->selectLabelGroup(); },
        layers);

    struct RevealRow
    {
        const char* id;
        const char* text;
        Qt::Key key;
        TlReveal mode;
        int doubleMode; // -1: a second press is a first press again
        bool shifted;   // Shift+key adds to what is shown
    };
    // QT_TR_NOOP only marks the texts for translation; tr(row.text) in the loop below translates
    // them when each action is registered.
    static const RevealRow revealRows[] = {
        {"revealAnchorPoint", QT_TR_NOOP("Anchor Point"), Qt::Key_A, TlReveal::AnchorPoint, -1, true},
        {"revealPosition", QT_TR_NOOP("Position"), Qt::Key_P, TlReveal::Position, -1, true},
        {"revealScale", QT_TR_NOOP("Scale"), Qt::Key_S, TlReveal::Scale, -1, true},
        {"revealRotation", QT_TR_NOOP("Rotation"), Qt::Key_R, TlReveal::Rotation, -1, true},
        {"revealOpacity", QT_TR_NOOP("Opacity"), Qt::Key_T, TlReveal::Opacity, -1, true},
        {"revealMasks", QT_TR_NOOP("Mask Path (twice: all mask properties)"), Qt::Key_M, TlReveal::MaskPath,
         int(TlReveal::Masks), false},
        {"revealMaskFeather", QT_TR_NOOP("Mask Feather"), Qt::Key_F, TlReveal::MaskFeather, -1, false},
        {"revealEffects", QT_TR_NOOP("Effects (twice: expressions)"), Qt::Key_E, TlReveal::Effects,
         int(TlReveal::Expressions), false},
        {"revealAudio", QT_TR_NOOP("Audio Levels (twice: waveform)"), Qt::Key_L, TlReveal::AudioLevels,
         int(TlReveal::Waveform), false},
    };
    // Rows marked shifted get both Key and Shift+Key; revealKey reads Shift at trigger time to
    // make the reveal additive. Example: P shows only Position, Shift+P adds Position to what is
    // shown. M has no Shift variant, and a second press within the interval shows all mask
    // properties.
    for (const RevealRow& row : revealRows) {
        QList<QKeySequence> shortcuts = key(row.key);
        if (row.shifted)
            shortcuts.append(QKeySequence(Qt::SHIFT | row.key));
        // The action id serves as the reveal key, so only two presses of the same action form a
        // double press.
        const QString id = QLatin1String(row.id);
        const int mode = int(row.mode);
        const int doubleMode = row.doubleMode;
        add(
            id, reveal, tr(row.text), shortcuts, [this, id, mode, doubleMode] { revealKey(id, mode, doubleMode); },
            comp);
    }
    addMenuSeparator(menu, QString());

    add(
        QStringLiteral("precompose"), {}, tr("Pre-compose…"), key(Qt::CTRL | Qt::SHIFT | Qt::Key_C),
        [c] { c->precomposeDialog(); }, layers);
}

void TimelinePanel::createAnimationActions()
{
    const QString menu = QStringLiteral("Animation");
    TimelineController* c = m_controller;
    // This add returns the created action, so the Graph Editor action can be made checkable below.
    auto add = [&](const QString& id, const QString& submenu, const QString& text, const QList<QKeySequence>& shortcuts,
                   std::function<void()> handler, Predicate when) {
        return createAction(id, menu, submenu, text, shortcuts, std::move(handler), std::move(when));
    };
    const QString transformKey = tr("Add Transform Keyframe");
    const QString assistant = tr("Keyframe Assistant");

    add(
        QStringLiteral("addKeyframe"), {}, tr("Add Keyframe"), none, [c] { c->addKeyframe(); }, props);
    struct TransformRow
    {
        const char* id;
        const char* text;
        Qt::Key key;
        const char* property;
    };
    // Alt+Shift plus the same letter each reveal shortcut uses for that property; the property
    // string is what addTransformKey receives.
    static const TransformRow transformRows[] = {
        {"addPositionKey", QT_TR_NOOP("Position"), Qt::Key_P, "position"},
        {"addScaleKey", QT_TR_NOOP("Scale"), Qt::Key_S, "scale"},
        {"addRotationKey", QT_TR_NOOP("Rotation"), Qt::Key_R, "rotation"},
        {"addOpacityKey", QT_TR_NOOP("Opacity"), Qt::Key_T, "opacity"},
        {"addAnchorPointKey", QT_TR_NOOP("Anchor Point"), Qt::Key_A, "anchorPoint"},
    };
    for (const TransformRow& row : transformRows) {
        const QString property = QLatin1String(row.property);
        add(
            QLatin1String(row.id), transformKey, tr(row.text), key(Qt::ALT | Qt::SHIFT | row.key),
            [c, property] { c->addTransformKey(property); }, layers);
    }
    add(
        QStringLiteral("toggleHold"), {}, tr("Toggle Hold Keyframe"), key(Qt::CTRL | Qt::ALT | Qt::Key_H),
        [c] { c->toggleHoldKeyframes(); }, keys);
    add(
        QStringLiteral("keyframeInterpolation"), {}, tr("Keyframe Interpolation…"), key(Qt::CTRL | Qt::ALT | Qt::Key_K),
        [c] { c->keyframeInterpolationDialog(); }, keys);
    add(
        QStringLiteral("keyframeVelocity"), {}, tr("Keyframe Velocity…"), key(Qt::CTRL | Qt::SHIFT | Qt::Key_K),
        [c] { c->keyframeVelocityDialog(); }, keys);
    add(
        QStringLiteral("easyEase"), assistant, tr("Easy Ease"), key(Qt::Key_F9),
        [c] { c->easyEase(model::EaseSideBoth); }, keys);
    add(
        QStringLiteral("easyEaseIn"), assistant, tr("Easy Ease In"), key(Qt::SHIFT | Qt::Key_F9),
        [c] { c->easyEase(model::EaseSideIn); }, keys);
    add(
        QStringLiteral("easyEaseOut"), assistant, tr("Easy Ease Out"), key(Qt::CTRL | Qt::SHIFT | Qt::Key_F9),
        [c] { c->easyEase(model::EaseSideOut); }, keys);
    // Reversing the timing needs at least two selected keyframes.
    add(
        QStringLiteral("timeReverseKeyframes"), assistant, tr("Time-Reverse Keyframes"), none,
        [c] { c->timeReverseKeyframes(); }, [](const State& s) { return s.selectedKeys > 1; });
    // No handler and the never predicate: updateActions keeps this action disabled, and it does
    // nothing if triggered.
    add(QStringLiteral("convertExpressionToKeyframes"), assistant, tr("Convert Expression to Keyframes"), none, nullptr,
        never);
    addMenuSeparator(menu, QString());

    add(
        QStringLiteral("addExpression"), {}, tr("Add Expression"), key(Qt::Key_Equal), [c] { c->addExpression(); },
        props);
    add(
        QStringLiteral("separateDimensions"), {}, tr("Separate Dimensions"), none,
        [c] { c->toggleSeparateDimensions(); }, layers);
    addMenuSeparator(menu, QString());

    // U reveals animated properties; a second U within the interval reveals modified ones instead.
    // Its reveal key "u" is separate from every reveal row id.
    add(
        QStringLiteral("revealKeyframes"), {}, tr("Reveal Properties with Keyframes"), key(Qt::Key_U),
        [this] { revealKey(QStringLiteral("u"), int(TlReveal::Animated), int(TlReveal::Modified)); }, comp);
    // The two menu-only reveals call the controller directly: they are never additive and have no
    // double press.
    add(
        QStringLiteral("revealAnimation"), {}, tr("Reveal Properties with Animation"), none,
        [c] { c->reveal(TlReveal::Animated, false); }, comp);
    add(
        QStringLiteral("revealModified"), {}, tr("Reveal All Modified Properties"), none,
        [c] { c->reveal(TlReveal::Modified, false); }, comp);
    addMenuSeparator(menu, QString());

    // The animator properties' names come from the model, as they are.
    const QString animateText = tr("Animate Text");
    // One action per animator property, with id "animateText." + property; the text is the meta's
    // display name when a meta exists, otherwise the raw property id.
    for (const QString& property : model::schema::textAnimatorPropertyIds()) {
        const model::PropertyMetaPtr meta = model::schema::textAnimatorPropertyMeta(property);
        add(
            QStringLiteral("animateText.") + property, animateText, meta ? meta->displayName : property, none,
            [c, property] { c->addTextAnimator(property); }, [](const State& s) { return s.textLayerSelected; });
    }
    // The first item with the title "Add Text Selector" creates that submenu, which holds only
    // Range.
    add(
        QStringLiteral("addTextSelectorRange"), tr("Add Text Selector"), tr("Range"), none,
        [c] { c->addRangeSelector(); }, [](const State& s) { return s.animatorRowSelected; });
    addMenuSeparator(menu, QString());

    // The handler flips the controller's current visibility. Each updateActions then sets the
    // check mark from State.graphEditorVisible, so the mark follows the view state rather than the
    // action's own toggle.
    QAction* graphEditor = add(
        QStringLiteral("graphEditor"), {}, tr("Graph Editor"), key(Qt::SHIFT | Qt::Key_F3),
        [c] { c->setGraphEditorVisible(!std::as_const(*c).viewState().graphEditorVisible); }, comp);
    graphEditor->setCheckable(true);
    m_checkedWhen.insert(graphEditor, [](const State& s) { return s.graphEditorVisible; });
}

// Kept as it has always worked: the marker is added before its dialog opens, so cancelling the dialog keeps it.
void TimelinePanel::addLayerMarker()
{
    // Only the first selected layer gets the marker; with no selection or no project nothing
    // happens.
    const QList<model::Id> selected = m_controller->selectedLayerIds();
    model::Project* project = m_controller->project();
    if (selected.isEmpty() || !project)
        return;
    const model::Layer* layer = m_controller->layerById(selected.first());
    if (!layer)
        return;
    // The marker is default-built apart from its time, which is the controller's current time.
    model::Marker marker;
    marker.time = m_controller->currentTime();
    // A marker already at that time is edited as it is, never replaced by an empty one.
    if (!model::findMarkerAt(layer->markers, marker.time) &&
        !project->addLayerMarker(m_controller->compId(), selected.first(), marker))
        return;
    // Reached when a marker already existed at that time or the new one was added; a failed add
    // returns before the editor opens.
    m_controller->editLayerMarkerAt(selected.first(), marker.time);
}

} // namespace qv::ui

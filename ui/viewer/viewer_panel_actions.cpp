/*
 * Builds every viewer action from one table. Each row gives a menu, an optional submenu, an id, a
 * text, a shortcut, whether it is checkable, a data value, an effect on the ViewerWidget and an
 * icon. buildActions walks the rows in order and turns rows without an id into separators and the
 * rest into actions. Triggering an action runs the row's effect on the live viewer, or, for tool
 * rows that have no effect, changes the current tool through the panel's UiState and the shared
 * ToolSettings. Each trigger then calls updateActions so the check marks follow the viewer.
 */
#include "ui/kit/theme_icons.h"
#include "ui/kit/ui_state.h"
#include "ui/viewer/tool_settings.h"
#include "ui/viewer/viewer_panel.h"
#include "ui/viewer/viewer_path_commands.h"
#include "ui/viewer/viewer_scene.h"
#include "ui/viewer/viewer_widget.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeySequence>
#include <QVariant>

namespace qv::ui {

namespace {

// Must match the context literal in every QT_TRANSLATE_NOOP call below, because panelText looks
// the marked strings up under this context at run time.
const char* const kViewerPanelContext = "qv::ui::ViewerPanel";

// One row of the action table; a row without an id is a tableSeparator.
struct ViewerActionRow
{
    // Name of the top-level menu, kept untranslated; buildActions only converts it to a QString.
    const char* menu;
    // Untranslated source text of the submenu, or an empty string for none; buildActions
    // translates it.
    const char* submenu;
    // An empty id turns the row into a separator, and buildActions then ignores every later field.
    QString id;
    QString text;
    QKeySequence key;
    // Checkable rows hand their new check state to the effect as the checked argument.
    bool checkable = false;
    // Stored on the QAction and read back from it when the action fires, so the effect gets the
    // action's current data.
    QVariant data;
    // The check state of triggered(bool) is passed on; most effects ignore it.
    void (*effect)(ViewerWidget& viewer, const QVariant& data, bool checked) = nullptr;
    // Theme icon name; an empty name leaves the action without an icon.
    QString icon;
};

// The text passed in must have been marked with QT_TRANSLATE_NOOP under the same context, or the
// source text comes back unchanged.
QString panelText(const char* text)
{
    return QCoreApplication::translate(kViewerPanelContext, text);
}

// A separator row: no id, text, key, data or effect. An empty submenu puts the separator in the
// menu itself rather than in a submenu.
ViewerActionRow tableSeparator(const char* menu, const char* submenu = "")
{
    return {menu, submenu, {}, {}, {}, false, {}, nullptr, {}};
}

// A plain action row: not checkable, with no data and no icon. Its text is translated here, while
// the menu and submenu are translated later.
ViewerActionRow tableAction(const char* menu, const char* submenu, const char* id, const char* text,
                            const QKeySequence& key, void (*effect)(ViewerWidget&, const QVariant&, bool))
{
    return {menu, submenu, QString::fromLatin1(id), panelText(text), key, false, {}, effect, {}};
}

// A checkable row at the top level of View. Its effect receives the new check state, for example
// setGridVisible(true) when Show Grid gets checked.
ViewerActionRow tableToggle(const char* id, const char* text, const QKeySequence& key,
                            void (*effect)(ViewerWidget&, const QVariant&, bool))
{
    return {"View", "", QString::fromLatin1(id), panelText(text), key, true, {}, effect, {}};
}

// A checkable row in a View submenu whose data picks the value. The check marks of a submenu are
// not grouped here, so only updateActions keeps one of them marked.
ViewerActionRow tableChoice(const char* submenu, const char* id, const char* text, const QKeySequence& key,
                            const QVariant& data, void (*effect)(ViewerWidget&, const QVariant&, bool))
{
    return {"View", submenu, QString::fromLatin1(id), panelText(text), key, true, data, effect, {}};
}

// The rows come out in the order they are appended, and buildActions adds them to the menus in
// that same order.
QList<ViewerActionRow> viewerActionTable()
{
    QList<ViewerActionRow> rows;
    const char* view = "View";
    // Top-level zoom commands of View, followed by a separator.
    rows << tableAction(view, "", "zoomIn", QT_TRANSLATE_NOOP("qv::ui::ViewerPanel", "Zoom In"),
                        QKeySequence(Qt::Key_Period), [](ViewerWidget& v, const QVariant&, bool) { v.zoomIn(); })
         << tableAction(view, "", "zoomOut", QT_TRANSLATE_NOOP("qv::ui::ViewerPanel", "Zoom Out"),
                        QKeySequence(Qt::Key_Comma), [](ViewerWidget& v, const QVariant&, bool) { v.zoomOut(); })
         << tableAction(view, "", "zoom100", QT_TRANSLATE_NOOP("qv::ui::ViewerPanel", "Zoom to 100%"),
                        QKeySequence(Qt::Key_Slash),
                        [](ViewerWidget& v, const QVariant&, bool) { v.setZoomPercent(100.0); })
         << tableAction(view, "", "zoomFit", QT_TRANSLATE_NOOP("qv::ui::ViewerPanel", "Fit"),
                        QKeySequence(Qt::SHIFT | Qt::Key_Slash),
                        [](ViewerWidget& v, const QVariant&, bool) { v.setFitMode(ViewerWidget::fit); })
         << tableAction(view, "", "zoomFitUpTo100", QT_TRANSLATE_NOOP("qv::ui::ViewerPanel", "Fit up to 100%"),
                        QKeySequence(Qt::ALT | Qt::Key_Slash),
                        [](ViewerWidget& v, const QVariant&, bool) { v.setFitMode(ViewerWidget::fitUpTo100); })
         << tableSeparator(view);

    // The row's data is the value passed to setResolution: Full gives 1, Half 2, Third 3, Quarter
    // 4 and Auto 0.
    const auto resolution = [](ViewerWidget& v, const QVariant& data, bool) { v.setResolution(data.toInt()); };
    const char* res = QT_TRANSLATE_NOOP("qv::ui::ViewerPanel", "Resolution");
    // Only Full, Half and Auto have shortcuts, all on J with different modifiers.
    rows << tableChoice(res, "resolutionFull", QT_TRANSLATE_NOOP("qv::ui::ViewerPanel", "Full"),
                        QKeySequence(Qt::CTRL | Qt::Key_J), 1, resolution)
         << tableChoice(res, "resolutionHalf", QT_TRANSLATE_NOOP("qv::ui::ViewerPanel", "Half"),
                        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_J), 2, resolution)
         << tableChoice(res, "resolutionThird", QT_TRANSLATE_NOOP("qv::ui::ViewerPanel", "Third"), {}, 3, resolution)
         << tableChoice(res, "resolutionQuarter", QT_TRANSLATE_NOOP("qv::ui::ViewerPanel", "Quarter"), {}, 4,
                        resolution)
         << tableChoice(res, "resolutionAuto", QT_TRANSLATE_NOOP("qv::ui::ViewerPanel", "Auto"),
                        QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_J), 0, resolution);

    // Overlay and guide toggles, with Clear Guides between them as a plain action. Each passes its
    // check state straight to the matching setter.
    rows << tableToggle("transparencyGrid", QT_TRANSLATE_NOOP("qv::ui::ViewerPanel", "Transparency Grid"), {},
                        [](ViewerWidget& v, const QVariant&, bool on) { v.setTransparencyGrid(on); })
         << tableToggle("regionOfInterest", QT_TRANSLATE_NOOP("qv::ui::ViewerPanel", "Region of Interest"), {},
                        [](ViewerWidget& v, const QVariant&, bool on) { v.setRegionOfInterest(on); })
         << tableToggle("safeAreas", QT_TRANSLATE_NOOP("qv::ui::ViewerPanel", "Title/Action Safe"),
                        QKeySequence(Qt::Key_Apostrophe),
                        [](ViewerWidget& v, const QVariant&, bool on) { v.setSafeAreasVisible(on); })
         << tableToggle("grid", QT_TRANSLATE_NOOP("qv::ui::ViewerPanel", "Show Grid"),
                        QKeySequence(Qt::CTRL | Qt::Key_Apostrophe),
                        [](ViewerWidget& v, const QVariant&, bool on) { v.setGridVisible(on); })
         << tableToggle("snapToGrid", QT_TRANSLATE_NOOP("qv::ui::ViewerPanel", "Snap to Grid"), {},
                        [](ViewerWidget& v, const QVariant&, bool on) { v.setSnapToGrid(on); })
         << tableToggle("rulers", QT_TRANSLATE_NOOP("qv::ui::ViewerPanel", "Show Rulers"),
                        QKeySequence(Qt::CTRL | Qt::Key_R),
                        [](ViewerWidget& v, const QVariant&, bool on) { v.setRulersVisible(on); })
         << tableToggle("guides", QT_TRANSLATE_NOOP("qv::ui::ViewerPanel", "Show Guides"),
                        QKeySequence(Qt::CTRL | Qt::Key_Semicolon),
                        [](ViewerWidget& v, const QVariant&, bool on) { v.setGuidesVisible(on); })
         << tableToggle("snapToGuides", QT_TRANSLATE_NOOP("qv::ui::ViewerPanel", "Snap to Guides"), {},
                        [](ViewerWidget& v, const QVariant&, bool on) { v.setSnapToGuides(on); })
         << tableToggle("lockGuides", QT_TRANSLATE_NOOP("qv::ui::ViewerPanel", "Lock Guides"), {},
                        [](ViewerWidget& v, const QVariant&, bool on) { v.setGuidesLocked(on); })
         << tableAction(view, "", "clearGuides", QT_TRANSLATE_NOOP("qv::ui::ViewerPanel", "Clear Guides"), {},
                        [](ViewerWidget& v, const QVariant&, bool) { v.clearGuides(); })
         << tableToggle("layerControls", QT_TRANSLATE_NOOP("qv::ui::ViewerPanel", "Show Layer Controls"),
                        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H),
                        [](ViewerWidget& v, const QVariant&, bool on) { v.setLayerControlsVisible(on); })
         << tableSeparator(view);

    // Choosing the shown channel again returns to RGB.
    const auto channel = [](ViewerWidget& v, const QVariant& data, bool) {
        // Example: while the scene shows Green (2), triggering Green passes 2 and sets 0, while
        // triggering Red passes 1 and sets 1.
        v.setChannel(data.toInt() == v.scene()->channel ? 0 : data.toInt());
    };
    const char* channels = QT_TRANSLATE_NOOP("qv::ui::ViewerPanel", "Channels");
    // Data runs from 0 for RGB to 5 for RGB Straight. Red through Alpha use Alt+1 to Alt+4.
    rows << tableChoice(channels, "channelRGB", QT_TRANSLATE_NOOP("qv::ui::ViewerPanel", "RGB"), {}, 0, channel)
         << tableChoice(channels, "channelRed", QT_TRANSLATE_NOOP("qv::ui::ViewerPanel", "Red"),
                        QKeySequence(Qt::ALT | Qt::Key_1), 1, channel)
         << tableChoice(channels, "channelGreen", QT_TRANSLATE_NOOP("qv::ui::ViewerPanel", "Green"),
                        QKeySequence(Qt::ALT | Qt::Key_2), 2, channel)
         << tableChoice(channels, "channelBlue", QT_TRANSLATE_NOOP("qv::ui::ViewerPanel", "Blue"),
                        QKeySequence(Qt::ALT | Qt::Key_3), 3, channel)
         << tableChoice(channels, "channelAlpha", QT_TRANSLATE_NOOP("qv::ui::ViewerPanel", "Alpha"),
                        QKeySequence(Qt::ALT | Qt::Key_4), 4, channel)
         << tableChoice(channels, "channelRGBStraight", QT_TRANSLATE_NOOP("qv::ui::ViewerPanel", "RGB Straight"), {}, 5,
                        channel);

    const char* snapshot = QT_TRANSLATE_NOOP("qv::ui::ViewerPanel", "Snapshot");
    // Worked values: n = 1 gives id takeSnapshot1, the text "Take Snapshot 1", Shift+F5 and data
    // 0; n = 4 gives Shift+F8 and data 3.
    for (int n = 1; n <= 4; ++n) {
        // The translated text keeps %1, so arg fills in the number after translation.
        rows << ViewerActionRow{view,
                                snapshot,
                                QStringLiteral("takeSnapshot%1").arg(n),
                                panelText(QT_TRANSLATE_NOOP("qv::ui::ViewerPanel", "Take Snapshot %1")).arg(n),
                                QKeySequence(Qt::SHIFT | Qt::Key(Qt::Key_F4 + n)),
                                false,
                                n - 1,
                                [](ViewerWidget& v, const QVariant& data, bool) { v.takeSnapshot(data.toInt()); },
                                {}};
    }
    // Separates the take rows from the show rows inside the Snapshot submenu.
    rows << tableSeparator(view, snapshot);
    for (int n = 1; n <= 4; ++n) {
        // The show rows use the same F5 to F8 keys without Shift. Checking one passes its slot
        // index, and unchecking passes -1.
        rows << ViewerActionRow{
            view,
            snapshot,
            QStringLiteral("showSnapshot%1").arg(n),
            panelText(QT_TRANSLATE_NOOP("qv::ui::ViewerPanel", "Show Snapshot %1")).arg(n),
            QKeySequence(Qt::Key(Qt::Key_F4 + n)),
            true,
            n - 1,
            [](ViewerWidget& v, const QVariant& data, bool on) { v.showSnapshot(on ? data.toInt() : -1); },
            {}};
    }

    // Tools: their effect needs the panel's context and is given by the panel.
    const char* tools = QT_TRANSLATE_NOOP("qv::ui::ViewerPanel", "Tools");
    // Tool rows have no effect. Their data holds the tool id that selectTool receives.
    const struct
    {
        const char* id;
        const char* text;
        QKeySequence key;
        const char* toolId;
    } toolRows[] = {
        {"toolSelection", QT_TRANSLATE_NOOP("qv::ui::ViewerPanel", "Selection Tool"), QKeySequence(Qt::Key_V),
         "selection"},
        {"toolHand", QT_TRANSLATE_NOOP("qv::ui::ViewerPanel", "Hand Tool"), QKeySequence(Qt::Key_H), "hand"},
        {"toolZoom", QT_TRANSLATE_NOOP("qv::ui::ViewerPanel", "Zoom Tool"), QKeySequence(Qt::Key_Z), "zoom"},
        {"toolRotate", QT_TRANSLATE_NOOP("qv::ui::ViewerPanel", "Rotation Tool"), QKeySequence(Qt::Key_W), "rotate"},
        {"toolPanBehind", QT_TRANSLATE_NOOP("qv::ui::ViewerPanel", "Pan Behind (Anchor Point) Tool"),
         QKeySequence(Qt::Key_Y), "pan-behind"},
        {"toolPen", QT_TRANSLATE_NOOP("qv::ui::ViewerPanel", "Pen Tool"), QKeySequence(Qt::Key_G), "pen"},
        {"toolText", QT_TRANSLATE_NOOP("qv::ui::ViewerPanel", "Type Tool"), QKeySequence(Qt::CTRL | Qt::Key_T), "text"},
    };
    // Example: toolHand becomes a checkable row with key H, data "hand" and icon "tool-hand".
    for (const auto& tool : toolRows) {
        const QString toolId = QString::fromLatin1(tool.toolId);
        rows << ViewerActionRow{view,   tools,   QString::fromLatin1(tool.id),    panelText(tool.text), tool.key, true,
                                toolId, nullptr, QStringLiteral("tool-") + toolId};
    }
    // No data and no effect: buildActions recognises the id toolShape and cycles the shape tool
    // instead of calling selectTool.
    rows << ViewerActionRow{view,
                            tools,
                            QStringLiteral("toolShape"),
                            panelText(QT_TRANSLATE_NOOP("qv::ui::ViewerPanel", "Shape Tools (cycle)")),
                            QKeySequence(Qt::Key_Q),
                            true,
                            {},
                            nullptr,
                            QStringLiteral("tool-rectangle")};

    // Rows of the Layer menu: the Transform submenu and the path submenu.
    const char* layer = "Layer";
    const char* transform = QT_TRANSLATE_NOOP("qv::ui::ViewerPanel", "Transform");
    // The fitToComp rows differ only in the argument passed to fitLayersToComp: 0, 1 or 2.
    rows << tableAction(layer, transform, "centerInView", QT_TRANSLATE_NOOP("qv::ui::ViewerPanel", "Center In View"),
                        QKeySequence(Qt::CTRL | Qt::Key_Home),
                        [](ViewerWidget& v, const QVariant&, bool) { v.centerInView(); })
         << tableAction(layer, transform, "centerAnchorPoint",
                        QT_TRANSLATE_NOOP("qv::ui::ViewerPanel", "Center Anchor Point in Layer Content"),
                        QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Home),
                        [](ViewerWidget& v, const QVariant&, bool) { v.centerAnchorPoint(); })
         << tableSeparator(layer, transform)
         << tableAction(layer, transform, "fitToComp", QT_TRANSLATE_NOOP("qv::ui::ViewerPanel", "Fit to Comp"),
                        QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_F),
                        [](ViewerWidget& v, const QVariant&, bool) { v.fitLayersToComp(0); })
         << tableAction(layer, transform, "fitToCompWidth",
                        QT_TRANSLATE_NOOP("qv::ui::ViewerPanel", "Fit to Comp Width"), {},
                        [](ViewerWidget& v, const QVariant&, bool) { v.fitLayersToComp(1); })
         << tableAction(layer, transform, "fitToCompHeight",
                        QT_TRANSLATE_NOOP("qv::ui::ViewerPanel", "Fit to Comp Height"), {},
                        [](ViewerWidget& v, const QVariant&, bool) { v.fitLayersToComp(2); })
         << tableSeparator(layer, transform)
         << tableAction(layer, transform, "flipHorizontal", QT_TRANSLATE_NOOP("qv::ui::ViewerPanel", "Flip Horizontal"),
                        {}, [](ViewerWidget& v, const QVariant&, bool) { v.flipLayers(true); })
         << tableAction(layer, transform, "flipVertical", QT_TRANSLATE_NOOP("qv::ui::ViewerPanel", "Flip Vertical"), {},
                        [](ViewerWidget& v, const QVariant&, bool) { v.flipLayers(false); })
         << tableAction(layer, transform, "resetTransform", QT_TRANSLATE_NOOP("qv::ui::ViewerPanel", "Reset"), {},
                        [](ViewerWidget& v, const QVariant&, bool) { v.resetLayerTransform(); })
         << tableSeparator(layer, transform);

    // One arrow key and a unit step per direction; each entry yields two rows.
    const struct
    {
        const char* id;
        const char* text;
        Qt::Key key;
        QPointF step;
    } nudges[] = {
        {"nudgeLeft", QT_TRANSLATE_NOOP("qv::ui::ViewerPanel", "Nudge Left"), Qt::Key_Left, {-1, 0}},
        {"nudgeRight", QT_TRANSLATE_NOOP("qv::ui::ViewerPanel", "Nudge Right"), Qt::Key_Right, {1, 0}},
        {"nudgeUp", QT_TRANSLATE_NOOP("qv::ui::ViewerPanel", "Nudge Up"), Qt::Key_Up, {0, -1}},
        {"nudgeDown", QT_TRANSLATE_NOOP("qv::ui::ViewerPanel", "Nudge Down"), Qt::Key_Down, {0, 1}},
    };
    // The step travels in the row's data as a QPointF.
    const auto nudge = [](ViewerWidget& v, const QVariant& data, bool) { v.nudge(data.toPointF()); };
    for (const auto& row : nudges) {
        const QString id = QString::fromLatin1(row.id);
        const QString text = panelText(row.text);
        // Example: nudgeLeft gives a row on Left with step (-1, 0), and a row nudgeLeft10 on
        // Shift+Left with step (-10, 0) and the text "Nudge Left by 10".
        rows << ViewerActionRow{layer, transform, id, text, QKeySequence(row.key), false, row.step, nudge, {}}
             << ViewerActionRow{layer,
                                transform,
                                id + QStringLiteral("10"),
                                panelText(QT_TRANSLATE_NOOP("qv::ui::ViewerPanel", "%1 by 10")).arg(text),
                                QKeySequence(Qt::SHIFT | row.key),
                                false,
                                row.step * 10.0,
                                nudge,
                                {}};
    }

    const char* paths = QT_TRANSLATE_NOOP("qv::ui::ViewerPanel", "Mask and Shape Path");
    // Closed and Free Transform Points are checkable and pass their check state on; Set First
    // Vertex is a plain action.
    rows << ViewerActionRow{layer,
                            paths,
                            QStringLiteral("pathClosed"),
                            panelText(QT_TRANSLATE_NOOP("qv::ui::ViewerPanel", "Closed")),
                            {},
                            true,
                            {},
                            [](ViewerWidget& v, const QVariant&, bool on) {
                                // pathOverlay() goes in unchecked; PathCommands does nothing when
                                // it is null.
                                PathCommands::setClosed(v.pathOverlay(), on);
                            },
                            {}}
         << tableAction(layer, paths, "setFirstVertex", QT_TRANSLATE_NOOP("qv::ui::ViewerPanel", "Set First Vertex"),
                        {},
                        [](ViewerWidget& v, const QVariant&, bool) { PathCommands::setFirstVertex(v.pathOverlay()); })
         << ViewerActionRow{
                layer,
                paths,
                QStringLiteral("freeTransformPoints"),
                panelText(QT_TRANSLATE_NOOP("qv::ui::ViewerPanel", "Free Transform Points")),
                {},
                true,
                {},
                [](ViewerWidget& v, const QVariant&, bool on) { PathCommands::setFreeTransform(v.pathOverlay(), on); },
                {}};

    // In the Composition menu the submenu is "Save Frame As" and the item is "File...".
    rows << tableAction("Composition", QT_TRANSLATE_NOOP("qv::ui::ViewerPanel", "Save Frame As"), "saveFrame",
                        QT_TRANSLATE_NOOP("qv::ui::ViewerPanel", "File..."), {},
                        [](ViewerWidget& v, const QVariant&, bool) { v.saveFrameAs(); });
    return rows;
}

} // namespace

// Runs once, from the first setContext. A second run would add every row again.
void ViewerPanel::buildActions()
{
    // The table is a temporary, so anything the trigger lambda needs from a row is copied out
    // first.
    for (const ViewerActionRow& row : viewerActionTable()) {
        const QString menu = QString::fromLatin1(row.menu);
        // Menu names stay untranslated, while submenu names are translated under the panel's
        // context. An empty submenu becomes a null QString.
        const QString submenu = *row.submenu ? panelText(row.submenu) : QString();
        if (row.id.isEmpty()) {
            addSeparator(menu, submenu);
            continue;
        }
        QAction* action = addAction(menu, submenu, row.id, row.text, row.key, row.checkable);
        // Set before the connection, so the effect and selectTool read the row's value from the
        // action.
        action->setData(row.data);
        if (!row.icon.isEmpty())
            action->setIcon(Theme::icon(row.icon));
        // Only the four showSnapshot rows match this prefix; takeSnapshot rows keep auto-repeat.
        if (row.id.startsWith(QLatin1String("showSnapshot")))
            // Held down, the key would tableToggle the action on every repeat; its release ends the showing instead.
            action->setAutoRepeat(false);
        // Copied by value because row refers into the temporary table, which is gone once the loop
        // ends.
        const auto effect = row.effect;
        const QString id = row.id;
        // The action is captured as a raw pointer and is only used inside its own triggered
        // signal.
        connect(action, &QAction::triggered, this, [this, action, effect, id](bool checked) {
            // Branch order: rows with an effect first, then toolShape, then the tool rows, which
            // are the only others without an effect.
            if (effect) {
                // m_viewer is a QPointer, so the effect is skipped once the viewer widget has been
                // destroyed.
                if (m_viewer)
                    effect(*m_viewer, action->data(), checked);
            } else if (id == QLatin1String("toolShape")) {
                // Without a UiState in the context the shape cycle is skipped, though
                // updateActions still runs.
                if (m_context.uiState)
                    cycleShapeTool(m_context.uiState, m_toolSettings);
            } else {
                // For a tool row the data is the tool id, for example "pen" for toolPen.
                selectTool(action->data().toString());
            }
            // A tableChoice that changed nothing is checked again, so the marks keep mirroring the viewer.
            updateActions();
        });
    }
}

// The choice is written to the context's UiState; with no UiState nothing changes.
void ViewerPanel::selectTool(const QString& toolId)
{
    UiState* uiState = m_context.uiState;
    if (!uiState)
        return;
    // Picking the pen resets the shared ToolSettings' pen mode to 0 before the tool id changes, as
    // long as settings were given.
    if (toolId == ToolIds::pen && m_toolSettings)
        m_toolSettings->setPenMode(0);
    uiState->setToolId(toolId);
}

} // namespace qv::ui

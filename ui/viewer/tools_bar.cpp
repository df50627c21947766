/*
 * Builds the horizontal bar of checkable tool buttons, a shape button and a pen button with
 * hold-to-open menus, an options strip for drawing target, colours and stroke width, and a
 * snapping toggle. Clicks and menu picks only write the tool to UiState and options to
 * ToolSettings. refresh then rereads both and sets every check, icon, tooltip, visibility and
 * option value. Until setContext supplies UiState and ToolSettings, edits go nowhere and refresh
 * shows the selection tool and the defaults.
 */
#include "ui/viewer/tools_bar.h"
#include "ui/kit/color_button.h"
#include "ui/kit/panel_context.h"
#include "ui/kit/scrub_value.h"
#include "ui/kit/segmented_control.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_icons.h"
#include "ui/kit/ui_state.h"
#include "ui/viewer/tool_settings.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QToolButton>

namespace qv::ui {

namespace {

// The icon name is kept on the button, so what it shows can be read back.
void setToolsButtonIcon(QToolButton* button, const QString& iconName)
{
    button->setIcon(Theme::icon(iconName));
    button->setProperty("iconName", iconName);
}

} // namespace

ToolsBar::ToolsBar(QWidget* parent) : QWidget(parent)
{
    Theme::updateOnChange(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 3, 8, 3);
    row->setSpacing(2);

    // Each button is stored in m_buttons under its tool id, so refresh checks the one whose key
    // equals the current tool.
    row->addWidget(makeToolButton(ToolIds::selection, QStringLiteral("tool-selection"), tr("Selection Tool (V)")));
    row->addWidget(makeToolButton(ToolIds::hand, QStringLiteral("tool-hand"), tr("Hand Tool (H)")));
    row->addWidget(makeToolButton(ToolIds::zoom, QStringLiteral("tool-zoom"),
                                  tr("Zoom Tool (Z)\nClick to zoom in, Alt-click to zoom out, drag a rectangle")));
    row->addWidget(makeToolButton(ToolIds::rotate, QStringLiteral("tool-rotate"), tr("Rotation Tool (W)")));
    row->addWidget(makeToolButton(ToolIds::panBehind, QStringLiteral("tool-pan-behind"),
                                  tr("Pan Behind (Anchor Point) Tool (Y)")));
    row->addSpacing(4);

    // "shape" is not a tool id: a click selects the remembered shape tool, and refresh replaces
    // this icon and the empty tooltip to match it.
    QToolButton* shape = makeToolButton(QStringLiteral("shape"), QStringLiteral("tool-rectangle"), QString());
    // With a delayed popup, a click acts on the button and holding it opens the menu.
    shape->setPopupMode(QToolButton::DelayedPopup);
    auto* shapeMenu = new QMenu(shape);
    for (const QString& toolId : shapeToolIds) {
        QAction* entry = shapeMenu->addAction(Theme::icon(QStringLiteral("tool-") + toolId), shapeToolLabel(toolId));
        entry->setObjectName(QStringLiteral("tools.shape.") + toolId);
        connect(entry, &QAction::triggered, this, [this, toolId] { chooseShapeTool(toolId); });
    }
    shape->setMenu(shapeMenu);
    // The filter lets eventFilter take this button's double-clicks.
    shape->installEventFilter(this);
    row->addWidget(shape);

    // The mode 0 icon shows only until refresh sets the icon for the current pen mode.
    QToolButton* pen = makeToolButton(ToolIds::pen, penModeIcon(0), QString());
    pen->setPopupMode(QToolButton::DelayedPopup);
    auto* penMenu = new QMenu(pen);
    // Modes 0..3 are the PenMode values, which gives the actions the names "tools.pen.0" to
    // "tools.pen.3".
    for (int mode = 0; mode < 4; ++mode) {
        QAction* entry = penMenu->addAction(Theme::icon(penModeIcon(mode)), penModeLabel(mode));
        entry->setObjectName(QStringLiteral("tools.pen.%1").arg(mode));
        connect(entry, &QAction::triggered, this, [this, mode] { choosePenMode(mode); });
    }
    pen->setMenu(penMenu);
    row->addWidget(pen);
    row->addWidget(makeToolButton(ToolIds::text, QStringLiteral("tool-text"), tr("Type Tool (Ctrl+T)")));

    // The options widgets and m_snapping must exist before the refresh below, because refresh
    // dereferences all of them.
    m_options = new QWidget(this);
    buildOptions(m_options);
    row->addWidget(m_options);
    row->addStretch(1);

    m_snapping = new QToolButton(this);
    m_snapping->setObjectName(QStringLiteral("tools.snapping"));
    m_snapping->setAutoRaise(true);
    m_snapping->setCheckable(true);
    m_snapping->setFocusPolicy(Qt::NoFocus);
    setToolsButtonIcon(m_snapping, QStringLiteral("target"));
    m_snapping->setText(tr("Snapping"));
    m_snapping->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_snapping->setToolTip(
        tr("Snap dragged layers to the composition's centre and edges, to other layers and to guides"));
    // Without ToolSettings, refresh resets the button to unchecked, so a click cannot leave it
    // showing a state that is stored nowhere.
    connect(m_snapping, &QToolButton::clicked, this, [this](bool checked) {
        if (m_toolSettings)
            m_toolSettings->setSnapping(checked);
        refresh();
    });
    row->addWidget(m_snapping);

    refresh();
}

void ToolsBar::buildOptions(QWidget* options)
{
    auto* row = new QHBoxLayout(options);
    row->setContentsMargins(16, 0, 0, 0);
    row->setSpacing(6);
    const auto smallLabel = [options](const QString& text) {
        auto* label = new QLabel(text, options);
        label->setFont(Theme::smallFont());
        return label;
    };

    m_drawsLabel = smallLabel(tr("Draws"));
    m_drawTarget = new SegmentedControl(options);
    m_drawTarget->setObjectName(QStringLiteral("tools.drawTarget"));
    // The segment index is passed to UiState as is, and refresh reads it back as the index, so the
    // order Auto, shape, mask is the stored value 0, 1, 2.
    m_drawTarget->addSegment(tr("Auto"), QString(),
                             tr("A mask when a layer that is not a shape layer is selected, otherwise a shape"));
    m_drawTarget->addSegment(QString(), QStringLiteral("star"), tr("Tool creates a shape"));
    m_drawTarget->addSegment(QString(), QStringLiteral("mask"), tr("Tool creates a mask on the selected layer"));
    connect(m_drawTarget, &SegmentedControl::currentChanged, this, [this](int index) {
        if (m_uiState)
            m_uiState->setDrawTarget(index);
    });

    // The colour of new shapes and text; no colour is allowed.
    const auto colorButton = [this, options](const char* name, const QString& toolTip,
                                             void (UiState::*set)(const QColor&)) {
        auto* button = new ColorButton(options);
        button->setObjectName(QString::fromLatin1(name));
        button->setNoneAllowed(true);
        button->setToolTip(toolTip);
        // The lambda reads m_uiState when the colour changes, not when the button is built, so
        // buttons made before setContext still reach the UiState that is set later.
        connect(button, &ColorButton::colorChanged, this, [this, set](const QColor& color) {
            if (m_uiState)
                (m_uiState->*set)(color);
        });
        return button;
    };
    m_fillLabel = smallLabel(tr("Fill"));
    m_fill = colorButton("tools.fill", tr("Fill colour of new shapes and text"), &UiState::setFillColor);
    m_strokeLabel = smallLabel(tr("Stroke"));
    m_stroke = colorButton("tools.stroke", tr("Stroke colour of new shapes and text"), &UiState::setStrokeColor);

    m_strokeWidth = new ScrubValue(options);
    m_strokeWidth->setObjectName(QStringLiteral("tools.strokeWidth"));
    // Widths run from 0 to 1000 px, shown with one decimal.
    m_strokeWidth->setRange(0.0, 1000.0);
    m_strokeWidth->setDecimals(1);
    m_strokeWidth->setSuffix(tr(" px"));
    m_strokeWidth->setToolTip(tr("Stroke width"));
    connect(m_strokeWidth, &ScrubValue::valueChanged, this, [this](double width) {
        if (m_uiState)
            m_uiState->setStrokeWidth(width);
    });

    row->addWidget(m_drawsLabel);
    row->addWidget(m_drawTarget);
    row->addSpacing(8);
    row->addWidget(m_fillLabel);
    row->addWidget(m_fill);
    row->addSpacing(4);
    row->addWidget(m_strokeLabel);
    row->addWidget(m_stroke);
    row->addWidget(m_strokeWidth);
}

QToolButton* ToolsBar::makeToolButton(const QString& key, const QString& iconName, const QString& toolTip)
{
    auto* button = new QToolButton(this);
    button->setObjectName(QStringLiteral("tools.") + key);
    button->setAutoRaise(true);
    button->setCheckable(true);
    // Without focus the buttons never take keyboard focus away from where it was.
    button->setFocusPolicy(Qt::NoFocus);
    setToolsButtonIcon(button, iconName);
    button->setIconSize(QSize(20, 20));
    button->setToolTip(toolTip);
    m_buttons.insert(key, button);
    connect(button, &QToolButton::clicked, this, [this, key] { onButtonClicked(key); });
    return button;
}

// setContext may run again; UniqueConnection keeps each signal from being connected twice, which
// would run refresh twice per change.
void ToolsBar::setContext(const PanelContext& context, ToolSettings* settings)
{
    m_uiState = context.uiState;
    m_toolSettings = settings;
    if (m_uiState) {
        connect(m_uiState, &UiState::toolChanged, this, &ToolsBar::onToolChanged, Qt::UniqueConnection);
        connect(m_uiState, &UiState::drawTargetChanged, this, &ToolsBar::refresh, Qt::UniqueConnection);
        connect(m_uiState, &UiState::colorsChanged, this, &ToolsBar::refresh, Qt::UniqueConnection);
    }
    if (m_toolSettings) {
        connect(m_toolSettings, &ToolSettings::penModeChanged, this, &ToolsBar::refresh, Qt::UniqueConnection);
        connect(m_toolSettings, &ToolSettings::shapeToolChanged, this, &ToolsBar::refresh, Qt::UniqueConnection);
        connect(m_toolSettings, &ToolSettings::snappingChanged, this, &ToolsBar::refresh, Qt::UniqueConnection);
    }
    refresh();
}

void ToolsBar::onButtonClicked(const QString& key)
{
    if (m_uiState) {
        if (key == QLatin1String("shape"))
            m_uiState->setToolId(m_toolSettings ? m_toolSettings->shapeTool : ToolIds::rectangle);
        else
            m_uiState->setToolId(key);
    }
    // The click toggled the button; the current tool decides its check.
    refresh();
}

// The shape is remembered before the tool changes, so a later click on the shape button returns to
// it.
void ToolsBar::chooseShapeTool(const QString& toolId)
{
    if (m_toolSettings)
        m_toolSettings->setShapeTool(toolId);
    if (m_uiState)
        m_uiState->setToolId(toolId);
}

// Picking a mode also makes the pen the active tool, even when the pen was already active with
// another mode.
void ToolsBar::choosePenMode(int mode)
{
    if (m_toolSettings)
        m_toolSettings->setPenMode(mode);
    if (m_uiState)
        m_uiState->setToolId(ToolIds::pen);
}

void ToolsBar::onToolChanged(const QString& toolId)
{
    // Any way of choosing a shape tool makes the shape button remember it.
    if (m_toolSettings && isShapeTool(toolId))
        m_toolSettings->setShapeTool(toolId);
    refresh();
}

bool ToolsBar::eventFilter(QObject* watched, QEvent* event)
{
    // Only double-clicks on the shape button are handled here; everything else goes to the base
    // filter.
    if (watched != m_buttons.value(QStringLiteral("shape")) || event->type() != QEvent::MouseButtonDblClick)
        return QWidget::eventFilter(watched, event);
    // The double-click selects the remembered shape tool, then asks listeners through
    // fullSizeShapeRequested for a composition-sized shape. The event is consumed even without
    // ToolSettings.
    if (m_toolSettings) {
        if (m_uiState)
            m_uiState->setToolId(m_toolSettings->shapeTool);
        m_toolSettings->requestFullSizeShape();
    }
    return true;
}

void ToolsBar::refresh()
{
    // Without a context, refresh falls back to the selection tool, the rectangle and pen mode 0.
    const QString tool = m_uiState ? m_uiState->toolId() : ToolIds::selection;
    const QString shapeTool = m_toolSettings ? m_toolSettings->shapeTool : ToolIds::rectangle;
    const int penMode = m_toolSettings ? m_toolSettings->penMode : 0;

    for (auto it = m_buttons.cbegin(); it != m_buttons.cend(); ++it)
        it.value()->setChecked(it.key() == QLatin1String("shape") ? isShapeTool(tool) : it.key() == tool);

    QToolButton* shape = m_buttons.value(QStringLiteral("shape"));
    setToolsButtonIcon(shape, QStringLiteral("tool-") + shapeTool);
    shape->setToolTip(tr("%1 (Q)\nHold for the other shape tools; double-click for a composition-sized shape")
                          .arg(shapeToolLabel(shapeTool)));
    QToolButton* pen = m_buttons.value(ToolIds::pen);
    setToolsButtonIcon(pen, penModeIcon(penMode));
    pen->setToolTip(tr("%1 (G)\nHold for Add Vertex, Delete Vertex and Convert Vertex").arg(penModeLabel(penMode)));

    // Shape tools and the pen show the Draws control and the colours, while the text tool shows
    // only the colours and stroke width.
    const bool draws = isShapeTool(tool) || tool == ToolIds::pen;
    const bool paints = draws || tool == ToolIds::text;
    m_drawsLabel->setVisible(draws);
    m_drawTarget->setVisible(draws);
    for (QWidget* widget :
         {static_cast<QWidget*>(m_fillLabel), static_cast<QWidget*>(m_fill), static_cast<QWidget*>(m_strokeLabel),
          static_cast<QWidget*>(m_stroke), static_cast<QWidget*>(m_strokeWidth)})
        widget->setVisible(paints);

    if (m_uiState) {
        m_drawTarget->setCurrentIndex(m_uiState->drawTarget());
        // While a colour popup is open, that button keeps the colour it shows instead of taking
        // the stored one.
        if (!m_fill->isPopupOpen())
            m_fill->setColor(m_uiState->fillColor());
        if (!m_stroke->isPopupOpen())
            m_stroke->setColor(m_uiState->strokeColor());
        m_strokeWidth->setValue(m_uiState->strokeWidth());
        // No stroke: there is no width to edit.
        m_strokeWidth->setEnabled(m_uiState->strokeColor().isValid());
    }
    // With no ToolSettings, the toggle always shows unchecked.
    m_snapping->setChecked(m_toolSettings && m_toolSettings->snapping);
}

QSize ToolsBar::sizeHint() const
{
    return {640, 34};
}

void ToolsBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The background is filled with the theme's panel header colour, repainted whole on each paint
    // event.
    painter.fillRect(rect(), Theme::color(Theme::panelHeader));
}

} // namespace qv::ui

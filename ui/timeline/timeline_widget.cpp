/*
 * Lays out the timeline panel by hand and keeps its controls in step with a TimelineController.
 * The panel holds tabs, a tool bar, the outline, the time graph, scroll bars, bottom bars and an
 * empty-state cover. User input flows into the controller from the tabs, switches, time field,
 * search, scroll bars and zoom slider. Controller signals flow back through rebuildTabs,
 * syncToComposition, updateButtons, updateTimeField and updateScrollBars. m_updating is raised
 * while the widget writes into its own tabs, scroll bars and zoom slider, and the handlers that
 * check it do not send those changes back to the controller. A mouse drag over the handle zone
 * sets m_split, which relayout clamps to the current width.
 */
#include "ui/timeline/timeline_widget.h"

#include "model/composition.h"
#include "services/preview_engine.h"
#include "ui/kit/search_field.h"
#include "ui/kit/text_formats.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_icons.h"
#include "ui/kit/timecode_edit.h"
#include "ui/kit/ui_state.h"
#include "ui/timeline/time_graph.h"
#include "ui/timeline/timeline_controller.h"
#include "ui/timeline/timeline_outline.h"

#include <QCursor>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QSlider>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qv::ui {

namespace {

// The time graph keeps at least this width; the outline leaves at least the second to it.
constexpr int kMinTimeGraphWidth = 40;
// relayout keeps the outline at most the panel width minus this value, above its minimum.
constexpr int kOutlineSpare = 140;
// How far from either edge a split drag may go.
constexpr int kSplitDragMargin = 200;
// The handle zone reaches this far beyond the handle on each side.
constexpr int kHandleGrip = 2;
// Resolution of the zoom slider, which maps the logarithmic range from fit to maximum zoom onto
// 0..1000.
constexpr int kZoomSteps = 1000;
constexpr int kRowScrollStep = 22;
constexpr int kTimeScrollStep = 40;

TimecodeEdit::Display fieldDisplay(const TimelineController& controller)
{
    const UiState* state = controller.context().uiState;
    // This follows the same rule as the controller's formatTime: frames only when a UiState exists
    // and timecode is off.
    return state && !state->showTimecode() ? TimecodeEdit::Frames : TimecodeEdit::Timecode;
}

// Wayland, offscreen and minimal platforms report no global cursor position.
bool hasGlobalCursor()
{
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal") &&
           !platform.startsWith(QLatin1String("wayland"));
}

QToolButton* makeSwitchButton(QWidget* parent, const QString& id, const QString& icon, const QString& toolTip)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("timeline.button.") + id);
    button->setAutoRaise(true);
    button->setCheckable(true);
    // With no focus policy, clicking a switch leaves keyboard focus where it was.
    button->setFocusPolicy(Qt::NoFocus);
    button->setIcon(Theme::icon(icon));
    button->setIconSize(QSize(16, 16));
    button->setToolTip(toolTip);
    return button;
}

QToolButton* makeZoomButton(QWidget* parent, const QString& icon, const QString& toolTip)
{
    auto* button = new QToolButton(parent);
    button->setIcon(Theme::icon(icon));
    button->setIconSize(QSize(12, 12));
    button->setToolTip(toolTip);
    return button;
}

} // namespace

TimelineWidget::TimelineWidget(TimelineController* controller, QWidget* parent)
    : QWidget(parent), m_controller(controller)
{
    setObjectName(QStringLiteral("timelinePanel"));

    m_tabs = new QTabBar(this);
    m_tabs->setTabsClosable(true);
    m_tabs->setExpanding(false);
    m_tabs->setDrawBase(false);
    m_tabs->setDocumentMode(true);
    m_tabs->setFocusPolicy(Qt::NoFocus);

    buildToolBar();

    m_outline = new TimelineOutline(controller, this);
    m_timeGraph = new TimeGraph(controller, this);
    // Laid out by hand below; the views' own minimum widths would override the narrow layouts.
    m_outline->setMinimumWidth(0);
    m_timeGraph->setMinimumWidth(0);
    // The time graph calls this probe to learn whether the pointer is over the outline's
    // expression columns.
    m_timeGraph->pickTargetProbe = [this] { return isPickTarget(); };

    m_vScroll = new QScrollBar(Qt::Vertical, this);
    m_vScroll->setSingleStep(kRowScrollStep);

    buildBottomBars();
    buildEmptyState();
    connectControls();
    connectController();

    // The dialog parent is set before the first relayout, so the controller has it from the start.
    m_controller->setDialogParent(this);
    Theme::updateOnChange(this);
    // relayout gives the controller its viewport size before the tabs and the sync read scroll and
    // zoom values.
    relayout();
    rebuildTabs();
    syncToComposition();
}

TimelineWidget::~TimelineWidget()
{
    // The children die after this body; nothing they or the controller report may reach the half-destroyed widget.
    m_controller->disconnect(this);
    // The time field's edit signals would otherwise call setFieldInteracting on a widget that is
    // being destroyed.
    m_timeField->disconnect(this);
    // Its expression editor asks the probe, which reads the outline, when it loses the focus.
    delete m_timeGraph;
    m_timeGraph = nullptr;
    // Destroyed mid-edit, the field never reports the end of the edit.
    setFieldInteracting(false);
}

void TimelineWidget::buildToolBar()
{
    m_toolBar = new QWidget(this);
    auto* layout = new QHBoxLayout(m_toolBar);
    layout->setContentsMargins(8, 2, 6, 2);
    layout->setSpacing(4);

    m_timeField = new TimecodeEdit(m_toolBar);
    m_timeField->setObjectName(QStringLiteral("timeline.currentTime"));
    m_timeField->setToolTip(tr("Current time (click to type, Ctrl-click switches between timecode and frames)"));
    m_timeField->setFont(Theme::demiBoldFont());
    // The field is sized to hold "00:00:00:00" in the demi-bold font, plus 14 px.
    m_timeField->setMinimumWidth(QFontMetrics(Theme::demiBoldFont()).horizontalAdvance(QStringLiteral("00:00:00:00")) +
                                 14);
    layout->addWidget(m_timeField);

    m_search = new SearchField(m_toolBar);
    m_search->setObjectName(QStringLiteral("timeline.search"));
    m_search->setPlaceholder(tr("Search layers and properties"));
    m_search->setMinimumWidth(80);
    m_search->setMaximumWidth(260);
    // The search field takes the spare width, but no more than 260 px.
    layout->addWidget(m_search, 1);
    layout->addStretch(0);

    // Each id is both the m_buttons key and the suffix of the button's object name.
    const struct
    {
        const char* id;
        const char* icon;
        QString toolTip;
    } switches[] = {
        {"hideShy", "switch-shy", tr("Hide all layers for which the Shy switch is set")},
        {"motionBlur", "switch-motion-blur", tr("Enable motion blur for all layers with the Motion Blur switch set")},
        {"draft", "switch-quality", tr("Draft: fast previews without motion blur")},
        {"graphEditor", "graph-editor", tr("Graph Editor (Shift+F3)")},
    };
    // The buttons are created in table order, which also sets their order in the tool bar.
    for (const auto& s : switches) {
        const QString id = QString::fromLatin1(s.id);
        QToolButton* button = makeSwitchButton(m_toolBar, id, QString::fromLatin1(s.icon), s.toolTip);
        m_buttons.insert(id, button);
        layout->addWidget(button);
    }
}

void TimelineWidget::buildBottomBars()
{
    m_bottomLeftBar = new QWidget(this);
    auto* left = new QHBoxLayout(m_bottomLeftBar);
    left->setContentsMargins(6, 0, 6, 0);
    left->setSpacing(4);
    left->addStretch();
    auto* switchesModes = new QToolButton(m_bottomLeftBar);
    switchesModes->setObjectName(QStringLiteral("timeline.button.switchesModes"));
    switchesModes->setAutoRaise(true);
    switchesModes->setFocusPolicy(Qt::NoFocus);
    switchesModes->setText(tr("Toggle Switches / Modes"));
    switchesModes->setFont(Theme::smallFont());
    switchesModes->setToolTip(tr("Show the layer switches or the blending modes"));
    // Not checkable; each click toggles the outline between switches and modes.
    m_buttons.insert(QStringLiteral("switchesModes"), switchesModes);
    left->addWidget(switchesModes);

    m_zoomBar = new QWidget(this);
    auto* zoom = new QHBoxLayout(m_zoomBar);
    zoom->setContentsMargins(4, 0, 0, 0);
    zoom->setSpacing(2);
    QToolButton* zoomOut = makeZoomButton(m_zoomBar, QStringLiteral("minus"), tr("Zoom out in time (-)"));
    QToolButton* zoomIn = makeZoomButton(m_zoomBar, QStringLiteral("plus"), tr("Zoom in in time (+)"));
    m_zoomSlider = new QSlider(Qt::Horizontal, m_zoomBar);
    m_zoomSlider->setObjectName(QStringLiteral("timeline.zoom"));
    m_zoomSlider->setRange(0, kZoomSteps);
    m_zoomSlider->setFixedWidth(110);
    m_zoomSlider->setFocusPolicy(Qt::NoFocus);
    m_zoomSlider->setToolTip(tr("Zoom in time"));
    m_hScroll = new QScrollBar(Qt::Horizontal, m_zoomBar);
    m_hScroll->setSingleStep(kTimeScrollStep);
    zoom->addWidget(zoomOut);
    zoom->addWidget(m_zoomSlider);
    zoom->addWidget(zoomIn);
    zoom->addSpacing(6);
    zoom->addWidget(m_hScroll, 1);

    // Anchor -1 keeps the current time where it is.
    connect(zoomOut, &QToolButton::clicked, this, [this] { m_controller->zoomBy(2.0 / 3.0, -1.0); });
    // 1.5 and 2/3 are inverses, so zooming in and then out returns to the same zoom unless a clamp
    // intervened.
    connect(zoomIn, &QToolButton::clicked, this, [this] { m_controller->zoomBy(1.5, -1.0); });
}

void TimelineWidget::buildEmptyState()
{
    m_emptyState = new QWidget(this);
    m_emptyState->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(m_emptyState);
    column->addStretch();
    auto* label = new QLabel(tr("No composition open"), m_emptyState);
    label->setAlignment(Qt::AlignCenter);
    label->setEnabled(false);
    column->addWidget(label);
    auto* row = new QHBoxLayout;
    row->addStretch();
    auto* newComp = new QPushButton(tr("New Composition"), m_emptyState);
    newComp->setObjectName(QStringLiteral("timeline.newComposition"));
    m_newCompButton = newComp;
    row->addWidget(newComp);
    row->addStretch();
    column->addLayout(row);
    column->addStretch();

    connect(newComp, &QPushButton::clicked, this, [this] {
        // The check skips the call when no open function has been provided.
        if (const auto& openNamed = m_controller->context().openNamed)
            openNamed(QStringLiteral("newComposition"));
    });
}

void TimelineWidget::connectControls()
{
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
        // Rebuilding the tabs fires currentChanged while m_updating is raised; index -1 means no
        // tab is left.
        if (m_updating || index < 0)
            return;
        // Each tab's data holds its composition id, set in rebuildTabs.
        m_controller->openComp(m_tabs->tabData(index).value<model::Id>());
    });
    // Not guarded by the updating flag: a close request always closes.
    connect(m_tabs, &QTabBar::tabCloseRequested, this,
            [this](int index) { m_controller->closeTab(m_tabs->tabData(index).value<model::Id>()); });

    // The composition switches in the order setCompositionSwitch numbers them.
    const char* const switchIds[] = {"hideShy", "motionBlur", "draft"};
    // The index which runs from 0 to 2, matching switchIds.
    for (int which = 0; which < 3; ++which) {
        connect(m_buttons.value(QString::fromLatin1(switchIds[which])), &QToolButton::clicked, this,
                [this, which](bool checked) { m_controller->setCompositionSwitch(which, checked); });
    }
    connect(m_buttons.value(QStringLiteral("graphEditor")), &QToolButton::clicked, this,
            [this](bool checked) { m_controller->setGraphEditorVisible(checked); });
    connect(m_buttons.value(QStringLiteral("switchesModes")), &QToolButton::clicked, m_outline,
            &TimelineOutline::toggleSwitchesModes);

    connect(m_timeField, &HotText::editingStarted, this, [this] { setFieldInteracting(true); });
    connect(m_timeField, &HotText::editingFinished, this, [this] { setFieldInteracting(false); });
    connect(m_timeField, &TimecodeEdit::timeChanged, this, [this](double time) {
        // The controller snaps and clamps the typed time. The view then scrolls to the resulting
        // time, not to the typed value.
        m_controller->setCurrentTime(time);
        m_controller->ensureTimeVisible(m_controller->currentTime());
    });
    connect(m_timeField, &TimecodeEdit::displayChanged, this, [this](TimecodeEdit::Display display) {
        if (UiState* state = m_controller->context().uiState)
            state->setShowTimecode(display == TimecodeEdit::Timecode);
    });
    connect(m_search, &SearchField::searchChanged, this,
            [this](const QString& text, int) { m_controller->setSearchText(text); });
    connect(m_outline, &TimelineOutline::expressionTextPicked, m_timeGraph, &TimeGraph::insertPickedText);

    // Scroll changes made by updateScrollBars are not sent back to the controller.
    connect(m_vScroll, &QScrollBar::valueChanged, this, [this](int value) {
        if (!m_updating)
            m_controller->setScrollY(value);
    });
    connect(m_hScroll, &QScrollBar::valueChanged, this, [this](int value) {
        if (!m_updating)
            m_controller->setScrollTime(value / m_controller->pixelsPerSecond());
    });
    connect(m_zoomSlider, &QSlider::valueChanged, this, &TimelineWidget::onZoomSliderMoved);
}

void TimelineWidget::connectController()
{
    connect(m_controller, &TimelineController::tabsChanged, this, &TimelineWidget::rebuildTabs);
    connect(m_controller, &TimelineController::compChanged, this, &TimelineWidget::syncToComposition);
    connect(m_controller, &TimelineController::contextChanged, this, &TimelineWidget::syncToComposition);
    connect(m_controller, &TimelineController::timeChanged, this, &TimelineWidget::updateTimeField);
    connect(m_controller, &TimelineController::viewChanged, this, &TimelineWidget::updateScrollBars);
    connect(m_controller, &TimelineController::rowsChanged, this, &TimelineWidget::updateScrollBars);
    connect(m_controller, &TimelineController::stateChanged, this, &TimelineWidget::updateButtons);
    connect(m_controller, &TimelineController::projectChanged, this, [this] {
        updateButtons();
        updateTimeField();
    });
    connect(m_controller, &TimelineController::renameRequested, this,
            [this] { m_outline->setFocus(Qt::OtherFocusReason); });
}

QSize TimelineWidget::sizeHint() const
{
    return {1200, 320};
}

QSize TimelineWidget::minimumSizeHint() const
{
    return {420, 120};
}

// --- Layout and split

int TimelineWidget::outlineWidth() const
{
    // The outline's real width after layout. m_split is used only before the outline exists.
    return m_outline ? m_outline->width() : m_split;
}

QRect TimelineWidget::splitHandleZone() const
{
    // The zone covers the handle and kHandleGrip pixels on each side of it, below the tab bar.
    return QRect(outlineWidth(), tabBarHeight, splitHandleWidth, std::max(0, height() - tabBarHeight))
        .adjusted(-kHandleGrip, 0, kHandleGrip, 0);
}

void TimelineWidget::relayout()
{
    const int w = width();
    const int h = height();
    // The outline may take 3/5 of the width while leaving kOutlineSpare pixels, but never less
    // than its minimum. For example, at w = 1200 the bound is min(720, 1060) = 720.
    const int upper = std::max(minimumOutlineWidth, std::min(w * 3 / 5, w - kOutlineSpare));
    // m_split itself is not changed, so making the panel wider again restores the split the user
    // dragged.
    const int d = std::min(upper, std::max(m_split, minimumOutlineWidth));
    const int top = tabBarHeight + toolBarHeight;
    // The time graph keeps kMinTimeGraphWidth even when the panel is too narrow to fit everything.
    const int gw = std::max(kMinTimeGraphWidth, w - d - splitHandleWidth - scrollBarWidth);
    // The vertical scroll bar starts below the time graph's header.
    const int scrollTop = tabBarHeight + TimeGraph::headerHeight;
    const int vh = std::max(0, h - scrollTop - bottomBarHeight);

    m_tabs->setGeometry(0, 0, w, tabBarHeight);
    m_toolBar->setGeometry(0, tabBarHeight, d, toolBarHeight);
    m_outline->setGeometry(0, top, d, std::max(0, h - top - bottomBarHeight));
    // The time graph starts at the tool-bar row, and its header sits beside the tool bar.
    m_timeGraph->setGeometry(d + splitHandleWidth, tabBarHeight, gw, std::max(0, h - tabBarHeight - bottomBarHeight));
    m_vScroll->setGeometry(w - scrollBarWidth, scrollTop, scrollBarWidth, vh);
    m_bottomLeftBar->setGeometry(0, h - bottomBarHeight, d, bottomBarHeight);
    m_zoomBar->setGeometry(d + splitHandleWidth, h - bottomBarHeight, w - d - splitHandleWidth, bottomBarHeight);
    // The empty state covers everything below the tabs. syncToComposition shows or hides it.
    m_emptyState->setGeometry(0, tabBarHeight, w, std::max(0, h - tabBarHeight));

    // The controller's viewport is the time graph's width and the vertical scroll bar's height.
    m_controller->setViewportSize(gw, vh);
    updateScrollBars();
}

void TimelineWidget::mousePressEvent(QMouseEvent* event)
{
    // A left press in the handle zone starts a split drag; other presses go to the base class.
    if (event->button() == Qt::LeftButton && splitHandleZone().contains(event->position().toPoint())) {
        m_splitDrag = true;
        setCursor(Qt::SplitHCursor);
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void TimelineWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_splitDrag) {
        const bool overHandle = splitHandleZone().contains(event->position().toPoint());
        const Qt::CursorShape shape = overHandle ? Qt::SplitHCursor : Qt::ArrowCursor;
        // The cursor is set only when its shape changes. Moves without a pressed button arrive
        // because syncToComposition turns on mouse tracking.
        if (cursor().shape() != shape)
            setCursor(shape);
        QWidget::mouseMoveEvent(event);
        return;
    }
    const int x = int(event->position().x());
    // The split follows the pointer minus the grip, kept at least kSplitDragMargin from each edge.
    // For example, at w = 1000, x = 50 gives 200 and x = 900 gives 800. A panel narrower than 400
    // px pins the split at 200.
    const int split =
        std::min(std::max(width() - kSplitDragMargin, kSplitDragMargin), std::max(x - kHandleGrip, kSplitDragMargin));
    if (split != m_split) {
        m_split = split;
        relayout();
        update();
    }
    event->accept();
}

void TimelineWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_splitDrag) {
        m_splitDrag = false;
        setCursor(Qt::ArrowCursor);
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void TimelineWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int w = width();
    const int x0 = outlineWidth();
    p.fillRect(rect(), Theme::color(Theme::panelHeader));
    // The handle is painted at the outline's width, in the border colour.
    p.fillRect(QRect(x0, tabBarHeight, splitHandleWidth, std::max(0, height() - tabBarHeight)),
               Theme::color(Theme::border));
    // The corner above the vertical scroll bar continues the time graph's header.
    p.fillRect(QRect(w - scrollBarWidth, tabBarHeight, scrollBarWidth, TimeGraph::headerHeight),
               Theme::color(Theme::timelineRuler));
    // A one-pixel border runs under the tool bar, across the outline's width.
    p.fillRect(QRect(0, tabBarHeight + toolBarHeight - 1, x0, 1), Theme::color(Theme::border));
}

void TimelineWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

// --- Mirroring the controller

void TimelineWidget::rebuildTabs()
{
    // The rollback restores m_updating when the method returns.
    QScopedValueRollback<bool> updating(m_updating, true);
    // Tabs are removed from the end until none is left.
    while (m_tabs->count() > 0)
        m_tabs->removeTab(m_tabs->count() - 1);

    const QList<model::Id>& tabs = m_controller->tabs();
    for (const model::Id comp : tabs) {
        const int index =
            m_tabs->addTab(Theme::icon(QStringLiteral("comp")), escapeMnemonics(m_controller->itemName(comp)));
        // The tab data holds the composition id, which the tab signals read back.
        m_tabs->setTabData(index, QVariant::fromValue(comp));

        auto* close = new QToolButton(m_tabs);
        close->setObjectName(QStringLiteral("timeline.tabClose"));
        close->setAutoRaise(true);
        close->setFocusPolicy(Qt::NoFocus);
        close->setIcon(Theme::icon(QStringLiteral("close")));
        close->setIconSize(QSize(10, 10));
        close->setFixedSize(16, 16);
        close->setToolTip(tr("Close composition"));
        // Closing rebuilds the tabs and deletes this button: not inside its own click.
        connect(
            close, &QToolButton::clicked, m_controller,
            [controller = m_controller, comp] { controller->closeTab(comp); }, Qt::QueuedConnection);
        QWidget* standard = m_tabs->tabButton(index, QTabBar::RightSide);
        m_tabs->setTabButton(index, QTabBar::RightSide, close);
        // The tab bar's own close button is replaced and deleted, leaving one close button per
        // tab.
        delete standard;
    }
    // The current tab is selected while m_updating is still raised, so the resulting
    // currentChanged does not reopen the composition.
    m_tabs->setCurrentIndex(tabs.indexOf(m_controller->compId()));
}

void TimelineWidget::syncToComposition()
{
    // An id whose composition no longer resolves is treated as 0, which shows the empty state.
    const model::Id comp = m_controller->comp() ? m_controller->compId() : 0;
    {
        QScopedValueRollback<bool> updating(m_updating, true);
        for (int i = 0; i < m_tabs->count(); ++i) {
            if (m_tabs->tabData(i).value<model::Id>() == comp) {
                m_tabs->setCurrentIndex(i);
                break;
            }
        }
        // Each composition keeps its own search text, which is restored into the field when it is
        // shown.
        const QString& searchText = m_controller->viewState().searchText;
        if (m_search->text() != searchText)
            m_search->setText(searchText);
    }

    // raise and lower keep the cover above the views while it is shown, and below them while it is
    // hidden.
    if (comp == 0) {
        m_emptyState->show();
        m_emptyState->raise();
    } else {
        m_emptyState->hide();
        m_emptyState->lower();
    }
    setMouseTracking(true);
    updateTimeField();
    updateButtons();
    updateScrollBars();
}

void TimelineWidget::updateButtons()
{
    const model::Composition* comp = m_controller->comp();
    // Flags are listed in the same order as ids. Without a composition, every button is unchecked
    // and disabled.
    const bool flags[] = {comp && comp->hideShy, comp && comp->enableMotionBlur, comp && comp->draft,
                          comp && m_controller->viewState().graphEditorVisible};
    const char* const ids[] = {"hideShy", "motionBlur", "draft", "graphEditor"};
    for (int i = 0; i < 4; ++i) {
        QToolButton* button = m_buttons.value(QString::fromLatin1(ids[i]));
        button->setChecked(flags[i]);
        button->setEnabled(comp != nullptr);
    }
    if (comp) {
        m_timeField->setDisplay(fieldDisplay(*m_controller));
        m_timeField->update();
    }
}

void TimelineWidget::updateTimeField()
{
    const model::Composition* comp = m_controller->comp();
    if (!comp)
        return;
    // The frame rate is set only when it differs.
    if (m_timeField->frameRate() != comp->frameRate)
        m_timeField->setFrameRate(comp->frameRate);
    // The field's range ends at the start of the last frame, matching setCurrentTime's clamp.
    m_timeField->setRange(0.0, m_controller->lastFrameTime());
    m_timeField->setDisplayOffset(comp->startTimecode);
    m_timeField->setDisplay(fieldDisplay(*m_controller));
    // The user's typing wins over the time that moved meanwhile.
    if (!m_timeField->isEditorOpen())
        m_timeField->setTime(m_controller->currentTime());
    m_timeField->update();
}

void TimelineWidget::updateScrollBars()
{
    QScopedValueRollback<bool> updating(m_updating, true);
    m_vScroll->setRange(0, m_controller->maxScrollY());
    // A page of the vertical bar is one viewport height, at least 1.
    m_vScroll->setPageStep(std::max(1, m_controller->viewportHeight()));
    m_vScroll->setSingleStep(kRowScrollStep);
    m_vScroll->setValue(m_controller->scrollY());

    // Without a composition, only the vertical bar is updated, and the horizontal bar and slider
    // keep their values.
    if (!m_controller->comp())
        return;
    const double pps = m_controller->pixelsPerSecond();
    // For example, 5 s of scroll at 160 px/s gives a range of 0..800.
    m_hScroll->setRange(0, int(std::ceil(m_controller->maxScrollTime() * pps)));
    m_hScroll->setPageStep(std::max(1, m_controller->viewportWidth()));
    m_hScroll->setSingleStep(kTimeScrollStep);
    m_hScroll->setValue(int(std::lround(m_controller->viewState().scrollTime * pps)));

    const double lo = std::log(m_controller->fitPixelsPerSecond());
    const double hi = std::log(m_controller->maxPixelsPerSecond());
    // The slider is placed on a logarithmic scale between fit and maximum zoom. For example, with
    // fit 80 and maximum 2400, 438 px/s (close to their geometric mean) lands near 500. When fit
    // equals the maximum, the slider sits at 0.
    m_zoomSlider->setValue(lo >= hi ? 0 : int(std::lround((std::log(pps) - lo) / (hi - lo) * kZoomSteps)));
}

void TimelineWidget::onZoomSliderMoved(int value)
{
    if (m_updating || !m_controller->comp())
        return;
    const double lo = std::log(m_controller->fitPixelsPerSecond());
    const double hi = std::log(m_controller->maxPixelsPerSecond());
    // This inverts updateScrollBars' mapping. For example, 500 gives the geometric mean of fit and
    // the maximum zoom. The anchor -1 keeps the current time in place.
    m_controller->setZoom(std::exp(lo + (hi - lo) * value / kZoomSteps), -1.0);
}

void TimelineWidget::setFieldInteracting(bool on)
{
    if (on) {
        // The engine is raised only once per edit, however many start reports arrive.
        if (m_interactingEngine)
            return;
        services::PreviewEngine* engine = m_controller->previewEngine();
        if (!engine)
            return;
        // The raised engine is remembered so that the matching lower goes to the same engine.
        m_interactingEngine = engine;
        engine->setInteracting(true);
        return;
    }
    // Lowered on the engine that was raised, even if the context changed meanwhile.
    if (services::PreviewEngine* engine = m_interactingEngine.data()) {
        m_interactingEngine.clear();
        engine->setInteracting(false);
    }
}

bool TimelineWidget::isPickTarget() const
{
    if (!m_outline)
        return false;
    // Platforms without a global cursor position use the outline's last pointer point instead.
    const QPoint point = hasGlobalCursor() ? m_outline->mapFromGlobal(QCursor::pos()) : m_outline->pointerPoint();
    if (!m_outline->rect().contains(point))
        return false;
    const int zone = m_outline->columnAt(point);
    // Only the expression whip and expression language columns count as pick targets.
    return zone == TimelineOutline::columnExpressionWhip || zone == TimelineOutline::columnExpressionLanguage;
}

} // namespace qv::ui

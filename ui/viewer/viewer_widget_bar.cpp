/*
 * Builds the viewer's bar and holds the setters its controls call. buildBar makes each control
 * through makeBarButton and wires menu actions, toggles and the exposure field to the view-option,
 * zoom and fast-preview setters. Each setter writes the scene or the settings, repaints or
 * schedules a frame only when the rendered picture changes, calls updateBar and emits
 * optionsChanged. updateBar copies the scene back into the controls with their signals blocked, so
 * refreshing the bar never runs a setter again. m_applyingZoom is raised around every zoom the
 * widget makes itself, so onZoomModeChanged only reacts to zooms the user makes on the canvas.
 */
#include "ui/viewer/viewer_widget.h"

#include "ui/viewer/display_transform.h"

#include "services/preview_engine.h"
#include "services/resolution.h"
#include "services/settings.h"
#include "ui/kit/scrub_value.h"
#include "ui/kit/segmented_control.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_icons.h"
#include "ui/viewer/path_overlay.h"
#include "ui/viewer/ruler_widget.h"
#include "ui/viewer/transform_overlay.h"
#include "ui/viewer/viewer_canvas.h"
#include "ui/viewer/viewer_scene.h"
#include "ui/viewer/viewer_strip.h"

#include <QAction>
#include <QActionGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QToolButton>

#include <algorithm>

namespace qv::ui {

QString ViewerWidget::resolutionText(int resolution)
{
    // Any value outside the five known resolutions gives an empty string, which leaves the
    // resolution button without text.
    switch (resolution) {
    case services::ResolutionAuto:
        return tr("Auto");
    case services::ResolutionFull:
        return tr("Full");
    case services::ResolutionHalf:
        return tr("Half");
    case services::ResolutionThird:
        return tr("Third");
    case services::ResolutionQuarter:
        return tr("Quarter");
    default:
        return QString();
    }
}

QToolButton* ViewerWidget::makeBarButton(const QString& objectSuffix, const QString& iconName, const QString& toolTip,
                                         bool checkable)
{
    // The object name is "viewer.bar." plus the suffix, for example "viewer.bar.zoom". An empty
    // icon name gives a text-only button, as the zoom and resolution buttons are. With
    // Qt::NoFocus, clicking the button does not move keyboard focus to it.
    auto* button = new QToolButton(this);
    button->setObjectName(QStringLiteral("viewer.bar.") + objectSuffix);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    if (!iconName.isEmpty())
        button->setIcon(Theme::icon(iconName));
    button->setIconSize(QSize(16, 16));
    button->setToolTip(toolTip);
    button->setCheckable(checkable);
    return button;
}

Strip* ViewerWidget::buildBar()
{
    auto* bar = new Strip(this);
    bar->setObjectName(QStringLiteral("viewer.bar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 2, 8, 2);
    row->setSpacing(2);
    const QLocale locale;

    m_zoomButton = makeBarButton(QStringLiteral("zoom"), QString(), tr("Magnification"), false);
    m_zoomButton->setPopupMode(QToolButton::InstantPopup);
    m_zoomButton->setMinimumWidth(64);
    auto* zoomMenu = new QMenu(m_zoomButton);
    // "Fit" goes through chooseFit, which records the fit mode even while the canvas has no
    // picture. "Fit up to 100%" goes through setFitMode and applyFitMode.
    connect(zoomMenu->addAction(tr("Fit")), &QAction::triggered, this, [this] { chooseFit(); });
    connect(zoomMenu->addAction(tr("Fit up to 100%")), &QAction::triggered, this, [this] { setFitMode(fitUpTo100); });
    zoomMenu->addSeparator();
    // The labels show up to four significant digits in the user's locale, for example "12.5%",
    // "100%" and "800%". Each entry switches the fit mode to manual through setZoomPercent.
    for (const double percent : {12.5, 25.0, 33.3, 50.0, 100.0, 200.0, 400.0, 800.0}) {
        QAction* action = zoomMenu->addAction(QStringLiteral("%1%").arg(locale.toString(percent, 'g', 4)));
        // A third is meant exactly, not 33.3 %.
        const double exact = percent == 33.3 ? 100.0 / 3.0 : percent;
        connect(action, &QAction::triggered, this, [this, exact] { setZoomPercent(exact); });
    }
    m_zoomButton->setMenu(zoomMenu);
    row->addWidget(m_zoomButton);

    m_resolutionButton = makeBarButton(QStringLiteral("resolution"), QString(), tr("Resolution"), false);
    m_resolutionButton->setPopupMode(QToolButton::InstantPopup);
    m_resolutionButton->setMinimumWidth(56);
    auto* resolutionMenu = new QMenu(m_resolutionButton);
    // One action is made for each integer from ResolutionAuto through ResolutionQuarter, and its
    // label comes from resolutionText.
    for (int r = services::ResolutionAuto; r <= services::ResolutionQuarter; ++r)
        connect(resolutionMenu->addAction(resolutionText(r)), &QAction::triggered, this,
                [this, r] { setResolution(r); });
    m_resolutionButton->setMenu(resolutionMenu);
    row->addWidget(m_resolutionButton);
    row->addSpacing(4);

    // Each toggle's toggled signal calls its setter directly. This is why updateBar sets the
    // checked states with the signals blocked.
    const auto addToggle = [&](const QString& suffix, const QString& icon, const QString& toolTip,
                               void (ViewerWidget::*setter)(bool)) {
        QToolButton* button = makeBarButton(suffix, icon, toolTip, true);
        connect(button, &QToolButton::toggled, this, setter);
        row->addWidget(button);
        return button;
    };
    m_transparencyButton = addToggle(QStringLiteral("transparencyGrid"), QStringLiteral("transparency-grid"),
                                     tr("Toggle Transparency Grid"), &ViewerWidget::setTransparencyGrid);
    // Turning this on before any region exists only marks it pending; see setRegionOfInterest.
    m_roiButton = addToggle(QStringLiteral("regionOfInterest"), QStringLiteral("region-of-interest"),
                            tr("Region of Interest: drag a rectangle in the viewer; only that is rendered"),
                            &ViewerWidget::setRegionOfInterest);
    m_safeAreasButton = addToggle(QStringLiteral("safeAreas"), QStringLiteral("safe-areas"), tr("Title / Action Safe"),
                                  &ViewerWidget::setSafeAreasVisible);
    m_gridButton = addToggle(QStringLiteral("grid"), QStringLiteral("grid"), tr("Grid"), &ViewerWidget::setGridVisible);
    m_rulersButton =
        addToggle(QStringLiteral("rulers"), QStringLiteral("rulers"), tr("Rulers"), &ViewerWidget::setRulersVisible);
    m_guidesButton =
        addToggle(QStringLiteral("guides"), QStringLiteral("guides"), tr("Guides"), &ViewerWidget::setGuidesVisible);
    row->addSpacing(4);

    m_channelButton = makeBarButton(QStringLiteral("channels"), QStringLiteral("channels"), tr("Show Channel"), false);
    m_channelButton->setPopupMode(QToolButton::InstantPopup);
    m_channelMenu = new QMenu(m_channelButton);
    // The menu has no action group. Each action stores its channel number as data, and updateBar
    // uses that data to check only the entry that matches the scene's channel.
    for (int c = ChannelRgb; c <= ChannelRgbStraight; ++c) {
        QAction* action = m_channelMenu->addAction(channelName(c));
        action->setCheckable(true);
        action->setData(c);
        connect(action, &QAction::triggered, this, [this, c] { setChannel(c); });
    }
    m_channelButton->setMenu(m_channelMenu);
    row->addWidget(m_channelButton);

    m_exposureResetButton = makeBarButton(QStringLiteral("exposureReset"), QStringLiteral("exposure"),
                                          tr("Reset Exposure (affects the view only)"), false);
    connect(m_exposureResetButton, &QToolButton::clicked, this, [this] { setExposure(0.0); });
    row->addWidget(m_exposureResetButton);
    m_exposureField = new ScrubValue(this);
    m_exposureField->setObjectName(QStringLiteral("viewer.bar.exposure"));
    m_exposureField->setToolTip(tr("Adjust Exposure in stops (affects the view only)"));
    // This range matches the clamp in setExposure, so the field and the scene agree on the limits.
    m_exposureField->setRange(-10.0, 10.0);
    m_exposureField->setStep(0.1);
    m_exposureField->setDecimals(1);
    m_exposureField->setShowPlusSign(true);
    connect(m_exposureField, &ScrubValue::valueChanged, this, &ViewerWidget::setExposure);
    row->addWidget(m_exposureField);
    row->addSpacing(4);

    m_snapshotButton = makeBarButton(QStringLiteral("snapshot"), QStringLiteral("snapshot"),
                                     tr("Take Snapshot (Shift+F5; hold for the other slots)"), false);
    // With DelayedPopup, a plain click takes the snapshot into slot 0, and holding the button
    // opens the menu. Menu entry n fills slot n - 1, so the entries cover slots 0 to 3.
    m_snapshotButton->setPopupMode(QToolButton::DelayedPopup);
    auto* snapshotMenu = new QMenu(m_snapshotButton);
    for (int n = 1; n <= 4; ++n)
        connect(snapshotMenu->addAction(tr("Take Snapshot %1").arg(n)), &QAction::triggered, this,
                [this, n] { takeSnapshot(n - 1); });
    m_snapshotButton->setMenu(snapshotMenu);
    connect(m_snapshotButton, &QToolButton::clicked, this, [this] { takeSnapshot(0); });
    row->addWidget(m_snapshotButton);

    m_showSnapshotButton = makeBarButton(QStringLiteral("showSnapshot"), QStringLiteral("show-snapshot"),
                                         tr("Show Snapshot (hold; F5)"), false);
    // The snapshot is shown only while the button is held down. On release, slot -1 returns the
    // viewer to the live picture.
    connect(m_showSnapshotButton, &QToolButton::pressed, this, [this] { showSnapshot(0); });
    connect(m_showSnapshotButton, &QToolButton::released, this, [this] { showSnapshot(-1); });
    row->addWidget(m_showSnapshotButton);
    row->addSpacing(4);

    m_timeLabel = new QLabel(this);
    m_timeLabel->setObjectName(QStringLiteral("viewer.bar.time"));
    m_timeLabel->setToolTip(tr("Current time"));
    m_timeLabel->setMinimumWidth(76);
    m_timeLabel->setAlignment(Qt::AlignCenter);
    row->addWidget(m_timeLabel);
    row->addSpacing(4);

    m_fastPreviewButton =
        makeBarButton(QStringLiteral("fastPreviews"), QStringLiteral("ram-preview"), tr("Fast Previews"), false);
    m_fastPreviewButton->setPopupMode(QToolButton::InstantPopup);
    auto* fastMenu = new QMenu(m_fastPreviewButton);
    // The group keeps the two entries exclusive. Each entry's data is its adaptive flag, which
    // updateBar compares with the stored setting.
    m_fastPreviewGroup = new QActionGroup(fastMenu);
    m_fastPreviewGroup->setExclusive(true);
    for (const bool adaptive : {false, true}) {
        QAction* action = fastMenu->addAction(adaptive ? tr("Adaptive Resolution") : tr("Off (Final Quality)"));
        action->setCheckable(true);
        action->setData(adaptive);
        m_fastPreviewGroup->addAction(action);
        connect(action, &QAction::triggered, this, [this, adaptive] { setFastPreviews(adaptive); });
    }
    m_fastPreviewButton->setMenu(fastMenu);
    row->addWidget(m_fastPreviewButton);

    m_saveFrameButton =
        makeBarButton(QStringLiteral("saveFrame"), QStringLiteral("save"), tr("Save Frame As..."), false);
    connect(m_saveFrameButton, &QToolButton::clicked, this, [this] { saveFrameAs(); });
    row->addWidget(m_saveFrameButton);

    m_statusLabel = new QLabel(this);
    m_statusLabel->setObjectName(QStringLiteral("viewer.bar.status"));
    m_statusLabel->setFont(Theme::smallFont());
    m_statusLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // A stretch of 1 lets the status label take the remaining width, so its right alignment places
    // the text at the bar's end.
    row->addWidget(m_statusLabel, 1);
    return bar;
}

// --- View options

void ViewerWidget::setResolution(int resolution)
{
    // The scene changes and a new frame is scheduled only when the value differs. optionsChanged
    // is emitted in every case.
    if (resolution != m_scene->resolution) {
        m_scene->resolution = resolution;
        updateBar();
        scheduleFrame();
    }
    emit optionsChanged();
}

void ViewerWidget::setTransparencyGrid(bool on)
{
    // The grid is drawn by the canvas behind the held frame, so no new frame is requested.
    m_scene->transparencyGrid = on;
    m_canvas->setTransparencyGrid(on);
    updateBar();
    emit optionsChanged();
}

void ViewerWidget::setRegionOfInterest(bool on)
{
    // There are three cases. Turning on with no region marks it pending, turning on with a region
    // enables it, and turning off clears the region as well. After turning off, a later turn-on
    // starts pending again and needs a new drag.
    if (on && m_scene->roi.isNull()) {
        // No region yet: the next drag on the canvas draws it; until then the whole frame is rendered.
        m_scene->roiPending = true;
    } else if (on) {
        m_scene->roiPending = false;
        m_scene->roiEnabled = true;
    } else {
        m_scene->roiPending = false;
        m_scene->roiEnabled = false;
        m_scene->roi = QRect();
    }
    updateBar();
    // requestRegion depends on these flags, so the next request has to carry the changed region.
    scheduleFrame();
    m_canvas->update();
    emit optionsChanged();
}

void ViewerWidget::setSafeAreasVisible(bool on)
{
    m_scene->titleActionSafe = on;
    updateBar();
    m_canvas->update();
    emit optionsChanged();
}

void ViewerWidget::setGridVisible(bool on)
{
    m_scene->showGrid = on;
    updateBar();
    m_canvas->update();
    emit optionsChanged();
}

void ViewerWidget::setRulersVisible(bool on)
{
    m_scene->showRulers = on;
    // The rulers and their corner strip are shown and hidden together, so they stay aligned around
    // the canvas.
    m_topRuler->setVisible(on);
    m_leftRuler->setVisible(on);
    m_rulerCorner->setVisible(on);
    updateBar();
    emit optionsChanged();
}

void ViewerWidget::setGuidesVisible(bool on)
{
    m_scene->showGuides = on;
    updateBar();
    m_canvas->update();
    emit optionsChanged();
}

void ViewerWidget::setGuidesLocked(bool on)
{
    // This setter and the two snap setters below have no bar button, so they skip updateBar.
    m_scene->lockGuides = on;
    emit optionsChanged();
}

void ViewerWidget::setSnapToGuides(bool on)
{
    m_scene->snapToGuides = on;
    emit optionsChanged();
}

void ViewerWidget::setSnapToGrid(bool on)
{
    m_scene->snapToGrid = on;
    emit optionsChanged();
}

void ViewerWidget::setLayerControlsVisible(bool on)
{
    m_scene->showLayerControls = on;
    // Only hiding touches the overlays. Showing the controls again just repaints the canvas.
    if (!on) {
        m_transformOverlay->stop(false);
        m_pathOverlay->stop(false);
    }
    m_canvas->update();
    emit optionsChanged();
}

void ViewerWidget::setChannel(int channel)
{
    // Channel and exposure are applied to the held frame through updateDisplay, so no new frame is
    // scheduled.
    m_scene->channel = channel;
    updateDisplay();
    updateBar();
    emit optionsChanged();
}

void ViewerWidget::setExposure(double stops)
{
    // Out-of-range input is clamped rather than refused; for example, 12 stops is stored as 10.
    m_scene->exposure = std::clamp(stops, -10.0, 10.0);
    updateDisplay();
    updateBar();
    emit optionsChanged();
}

// --- Zoom and fit

void ViewerWidget::setFitMode(FitMode mode)
{
    m_fitMode = mode;
    applyFitMode();
    emit optionsChanged();
}

void ViewerWidget::setZoomPercent(double percent)
{
    // The fit mode is set to manual directly. m_applyingZoom keeps the canvas's zoom-mode signal
    // from changing it again. For example, 50 sets the zoom ratio to 0.5.
    m_fitMode = manual;
    m_applyingZoom = true;
    m_canvas->setZoomRatio(percent / 100.0);
    m_applyingZoom = false;
    updateBar();
    emit optionsChanged();
}

void ViewerWidget::zoomIn()
{
    m_fitMode = manual;
    m_applyingZoom = true;
    m_canvas->zoomIn();
    m_applyingZoom = false;
    updateBar();
    emit optionsChanged();
}

void ViewerWidget::zoomOut()
{
    m_fitMode = manual;
    m_applyingZoom = true;
    m_canvas->zoomOut();
    m_applyingZoom = false;
    updateBar();
    emit optionsChanged();
}

void ViewerWidget::applyFitMode()
{
    // Without a picture there is nothing to fit. The mode is still stored, and it takes effect the
    // next time this runs.
    if (!canvasHasPicture())
        return;
    m_applyingZoom = true;
    // The manual mode leaves the zoom as it is here; only the bar is refreshed.
    if (m_fitMode == fit) {
        m_canvas->setZoomMode(ImageView::Fit);
    } else if (m_fitMode == fitUpTo100) {
        // If the picture is larger than the canvas, it is fitted. For example, a 1920-wide picture
        // in a 960-wide canvas has a fit ratio of 0.5, so the Fit mode is used. If the picture is
        // smaller, for example 640 wide with a fit ratio of 1.5, it is shown at 100% and centred.
        if (m_canvas->fitZoomRatio() <= 1.0) {
            m_canvas->setZoomMode(ImageView::Fit);
        } else {
            m_canvas->setZoomRatio(1.0);
            m_canvas->setCenter(QPointF(0.5, 0.5));
        }
    }
    m_applyingZoom = false;
    updateBar();
}

void ViewerWidget::onZoomModeChanged(int mode)
{
    // This ignores the signal that the widget's own zoom changes trigger.
    if (m_applyingZoom)
        return;
    // A wheel zoom or a zoom-tool click leaves the fit behind.
    m_fitMode = mode == ImageView::Fit ? fit : manual;
    updateBar();
}

void ViewerWidget::chooseFit()
{
    m_fitMode = fit;
    if (canvasHasPicture()) {
        m_applyingZoom = true;
        m_canvas->setZoomMode(ImageView::Fit);
        m_applyingZoom = false;
        updateBar();
    }
    emit optionsChanged();
}

void ViewerWidget::setFastPreviews(bool adaptive)
{
    // Adaptive stores the quarter resolution as the adaptive setting, and off stores full
    // resolution. updateBar treats any value other than full as adaptive.
    services::settings::setAdaptiveResolution(adaptive ? services::ResolutionQuarter : services::ResolutionFull);
    // The engine is told to re-read the changed setting when one is set. Without an engine, only
    // the stored setting changes.
    if (m_previewEngine)
        m_previewEngine->reloadSettings();
    updateBar();
    emit optionsChanged();
}

// --- Keeping the bar in step

void ViewerWidget::updateBar()
{
    const QLocale locale;
    // The zoom is shown with three significant digits: a ratio of 1/3 shows as "33.3%", and in the
    // fit mode the text becomes, for example, "Fit (50%)".
    const QString zoom = QStringLiteral("%1%").arg(locale.toString(m_canvas->zoomRatio() * 100.0, 'g', 3));
    m_zoomButton->setText(m_fitMode == fit ? tr("Fit (%1)").arg(zoom) : zoom);
    m_resolutionButton->setText(resolutionText(m_scene->resolution));

    // Set quietly: the buttons' toggled signals run the setters.
    const auto setChecked = [](QToolButton* button, bool on) {
        const QSignalBlocker blocker(button);
        button->setChecked(on);
    };
    setChecked(m_transparencyButton, m_scene->transparencyGrid);
    // The ROI button stays pressed while a region is only pending, so the user sees that the next
    // drag will draw it.
    setChecked(m_roiButton, m_scene->roiEnabled || m_scene->roiPending);
    setChecked(m_safeAreasButton, m_scene->titleActionSafe);
    setChecked(m_gridButton, m_scene->showGrid);
    setChecked(m_rulersButton, m_scene->showRulers);
    setChecked(m_guidesButton, m_scene->showGuides);

    for (QAction* action : m_channelMenu->actions())
        action->setChecked(action->data().toInt() == m_scene->channel);
    m_channelButton->setToolTip(tr("Show Channel: %1").arg(channelName(m_scene->channel)));

    m_exposureField->setValue(m_scene->exposure);

    const bool adaptive = services::settings::adaptiveResolution() != services::ResolutionFull;
    for (QAction* action : m_fastPreviewGroup->actions())
        action->setChecked(action->data().toBool() == adaptive);

    // The kind switch's index is the scene's viewerKind, and kind 0 is the composition viewer.
    m_kindSwitch->setCurrentIndex(m_scene->viewerKind);

    const bool composition = m_scene->viewerKind == 0;
    m_roiButton->setEnabled(composition);
    // Save Frame needs the composition kind and an active composition (an id other than 0).
    m_saveFrameButton->setEnabled(composition && m_scene->activeCompId() != 0);
    // A snapshot can be taken only when a frame is held and its size is not empty.
    m_snapshotButton->setEnabled(!m_frame.isNull() && !m_frameSize.isEmpty());
    // Only slot 0 is checked here because the Show Snapshot button always shows slot 0.
    m_showSnapshotButton->setEnabled(hasSnapshot(0));
}

} // namespace qv::ui

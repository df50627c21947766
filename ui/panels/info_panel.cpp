/*
 * Shows the colour and composition position of the pixel under the viewer pointer, a summary of
 * the selected layer or active composition, and preview playback and cache status. The pixel rows
 * are fed by a viewer object found by name under the host and wired at runtime by matching signal
 * signatures through Qt's meta-object system. A 500 ms timer retries that lookup until it
 * succeeds. updateStatus rebuilds the layer, playback and cache labels from the session.
 * Selection, project, engine and time-display signals trigger it, and so does the timer while the
 * content is visible. Placeholders show before any data arrives.
 */
#include "ui/panels/info_panel.h"

#include "model/composition.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/item.h"
#include "model/layer.h"
#include "model/project_data.h"
#include "model/timecode.h"
#include "services/preview_engine.h"
#include "services/preview_playback.h"
#include "services/session.h"
#include "ui/kit/color_painting.h"
#include "ui/kit/panel_helpers.h"
#include "ui/kit/text_formats.h"
#include "ui/kit/theme.h"
#include "ui/kit/ui_state.h"

#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaMethod>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

#include <cmath>

namespace qv::ui {

namespace {

const QString infoHubName = QStringLiteral("viewerInfoHub");

QLabel* makeInfoLabel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

void setWrappedLines(QLabel* label, int lines)
{
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Reserving the height of several lines keeps the layout from jumping as the text wraps to
    // more or fewer lines.
    label->setMinimumHeight(lines * QFontMetrics(label->font()).lineSpacing());
}

QObject* findInfoHub(QObject* host)
{
    // The host itself may be the hub, which findChild would not return.
    if (host->objectName() == infoHubName)
        return host;
    return host->findChild<QObject*>(infoHubName);
}

QString infoFrameNumber(double seconds, const model::FrameRate& rate)
{
    // Frames count from 0 and are rounded down, e.g. 2 s at 30000/1001 is 59.94, shown as 59. The
    // epsilon keeps a time that lands a rounding error short of a frame boundary from falling to
    // the previous frame.
    return QString::number(qint64(std::floor(rate.numerator * seconds / rate.denominator + 1e-6)));
}

} // namespace

InfoPanel::InfoPanel(QObject* parent) : PanelBase(QStringLiteral("info"), tr("Info"), Qt::RightDockWidgetArea, parent)
{
    m_content = new QWidget;
    setWidget(m_content);
    auto* layout = new QVBoxLayout(m_content);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(4);

    auto* pointerRow = new QHBoxLayout;
    pointerRow->setSpacing(8);
    m_swatch = new QLabel(m_content);
    m_swatch->setObjectName(QStringLiteral("infoSwatch"));
    m_swatch->setFixedSize(28, 28);
    pointerRow->addWidget(m_swatch, 0, Qt::AlignTop);
    auto* pointerTexts = new QVBoxLayout;
    pointerTexts->setSpacing(2);
    m_colorLabel = makeInfoLabel(m_content, "infoColor");
    m_positionLabel = makeInfoLabel(m_content, "infoPosition");
    pointerTexts->addWidget(m_colorLabel);
    pointerTexts->addWidget(m_positionLabel);
    pointerRow->addLayout(pointerTexts, 1);
    layout->addLayout(pointerRow);

    auto* separator = new QFrame(m_content);
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Plain);
    setPaletteColor(separator, QPalette::WindowText, Theme::border);
    layout->addWidget(separator);

    m_layerLabel = makeInfoLabel(m_content, "infoLayer");
    setWrappedLines(m_layerLabel, 3);
    layout->addWidget(m_layerLabel);
    m_playbackLabel = makeInfoLabel(m_content, "infoPlayback");
    setPaletteColor(m_playbackLabel, QPalette::WindowText, Theme::textDim);
    layout->addWidget(m_playbackLabel);
    m_cacheLabel = makeInfoLabel(m_content, "infoCache");
    setPaletteColor(m_cacheLabel, QPalette::WindowText, Theme::textDim);
    setWrappedLines(m_cacheLabel, 2);
    layout->addWidget(m_cacheLabel);
    layout->addStretch(1);

    // The timer only runs once a session is connected.
    m_refreshTimer.setInterval(500);
    connect(&m_refreshTimer, &QTimer::timeout, this, &InfoPanel::refreshTick);

    // Fills the pixel rows with dashes, and updateStatus shows the no-session text until
    // connectSession runs.
    viewerLeft();
    updateStatus();
    wrapInScrollArea();
}

InfoPanel::~InfoPanel() = default;

void InfoPanel::connectSession()
{
    services::Session* s = session();
    model::Selection* selection = s->selection();
    connections().append(connect(selection, &model::Selection::layersChanged, this, &InfoPanel::updateStatus));
    connections().append(connect(selection, &model::Selection::activeCompChanged, this, &InfoPanel::updateStatus));
    connections().append(connect(s->project(), &model::Project::changed, this, &InfoPanel::updateStatus));
    if (services::PreviewEngine* engine = s->previewEngine()) {
        connections().append(
            connect(engine, &services::PreviewEngine::playbackStateChanged, this, &InfoPanel::updateStatus));
        // Cache changes refresh the labels only while the content is visible; the other signals
        // refresh unconditionally.
        connections().append(connect(engine, &services::PreviewEngine::cacheChanged, this, [this] {
            if (m_content->isVisible())
                updateStatus();
        }));
    }
    if (UiState* state = context().uiState)
        connections().append(connect(state, &UiState::timeDisplayChanged, this, &InfoPanel::updateStatus));
    // The viewer may not exist yet; refreshTick keeps retrying while m_hub is unset.
    attachViewerInfoHub();
    m_refreshTimer.start();
    updateStatus();
}

bool InfoPanel::attachViewerInfoHub()
{
    // Once attached, later calls return at once, so connections are not duplicated.
    if (m_hub)
        return true;
    QObject* host = context().host;
    QObject* candidate = host ? findInfoHub(host) : nullptr;
    if (!candidate)
        return false;
    const QMetaObject* own = metaObject();
    // The slots are found by their normalized signatures, which must match the declared slots
    // exactly.
    const QMetaMethod pixelSlot = own->method(own->indexOfSlot("viewerPixel(QPointF,QColor)"));
    const QMetaMethod leftSlot = own->method(own->indexOfSlot("viewerLeft()"));
    const QMetaObject* theirs = candidate->metaObject();
    bool pixelConnected = false;
    // methodCount includes inherited methods, so signals of base classes are scanned too.
    for (int i = 0; i < theirs->methodCount(); ++i) {
        const QMetaMethod signal = theirs->method(i);
        if (signal.methodType() != QMetaMethod::Signal)
            continue;
        const QList<QByteArray> types = signal.parameterTypes();
        // Only the first signal whose first two parameters are QPointF and QColor feeds the pixel
        // rows.
        if (!pixelConnected && types.size() >= 2 && types[0] == "QPointF" && types[1] == "QColor") {
            // The connection drops further arguments, such as whether the point lies inside the picture.
            pixelConnected = bool(connect(candidate, signal, this, pixelSlot));
        } else if (types.isEmpty()) {
            const QString name = QString::fromLatin1(signal.name()).toLower();
            // Every parameterless signal whose name contains left or clear, in any case, is
            // connected to viewerLeft.
            if (name.contains(QLatin1String("left")) || name.contains(QLatin1String("clear")))
                connect(candidate, signal, this, leftSlot);
        }
    }
    // Without a pixel signal the candidate is not remembered, so refreshTick will look again.
    if (!pixelConnected)
        return false;
    m_hub = candidate;
    return true;
}

void InfoPanel::refreshTick()
{
    if (!m_hub)
        attachViewerInfoHub();
    if (m_content->isVisible())
        updateStatus();
}

void InfoPanel::viewerPixel(QPointF compPosition, QColor color)
{
    // An invalid colour is treated the same as the pointer leaving the viewer.
    if (!color.isValid()) {
        viewerLeft();
        return;
    }
    // Components are shown as 0..255 integers; the position is shown with one decimal.
    m_colorLabel->setText(tr("R %1   G %2   B %3   A %4")
                              .arg(color.red())
                              .arg(color.green())
                              .arg(color.blue())
                              .arg(color.alpha()));
    m_positionLabel->setText(
        tr("X %1   Y %2").arg(compPosition.x(), 0, 'f', 1).arg(compPosition.y(), 0, 'f', 1));
    paintSwatch(color);
}

void InfoPanel::viewerLeft()
{
    // The same em dash fills every field.
    const QString dash = QStringLiteral("\u2014");
    m_colorLabel->setText(tr("R %1   G %1   B %1   A %1").arg(dash));
    m_positionLabel->setText(tr("X %1   Y %1").arg(dash));
    paintSwatch(QColor());
}

void InfoPanel::paintSwatch(const QColor& color)
{
    // A 56 px pixmap at ratio 2 is 28 logical pixels, the swatch's fixed size, and stays sharp on
    // high-density screens.
    QPixmap pixmap(56, 56);
    pixmap.setDevicePixelRatio(2.0);
    pixmap.fill(Qt::transparent);
    {
        // The painter is scoped so it finishes before the pixmap is handed to the label.
        QPainter painter(&pixmap);
        paintColorSwatch(&painter, QRectF(0, 0, 28, 28), color, m_swatch->isEnabled());
    }
    m_swatch->setPixmap(pixmap);
}

QString InfoPanel::layerText() const
{
    services::Session* s = session();
    const model::ProjectSnapshot snapshot = projectSnapshot();
    const model::Composition* composition = snapshot.compositionById(s->selection()->activeComp());
    // Without an active composition, nothing is described.
    if (!composition)
        return tr("No layer selected");
    const QList<qint64> ids = selectedLayerIds(s);
    // Only the first selected layer is detailed; the others are counted, e.g. three selected shows
    // "Name  (+2 more)".
    const model::Layer* layer = ids.isEmpty() ? nullptr : composition->layerById(ids.first());
    const model::FrameRate rate = composition->frameRate;
    if (!layer) {
        // With no selected layer found in the composition, it shows the composition's name, size
        // and frame rate.
        const model::Item* item = snapshot.itemById(composition->id);
        return tr("%1\n%2 x %3, %4")
            .arg(item ? item->name : QString())
            .arg(composition->size.width())
            .arg(composition->size.height())
            .arg(formatFrameRate(rate));
    }
    QString name = snapshot.layerDisplayName(*layer);
    if (ids.size() > 1)
        name = tr("%1  (+%2 more)").arg(name).arg(ids.size() - 1);
    // Frame numbers are used only when a UI state exists with timecode turned off; otherwise
    // timecode is shown.
    const bool frames = context().uiState && !context().uiState->showTimecode();
    // The duration is formatted without an offset, while in and out are offset by the
    // composition's start timecode.
    const double duration = layer->out - layer->in;
    const auto timeText = [&](double t, double offset) {
        return frames ? infoFrameNumber(t, rate) : model::formatTimecode(t, rate, offset);
    };
    return QStringList{name, tr("Duration %1").arg(timeText(duration, 0.0)),
                       tr("In %1   Out %2")
                           .arg(timeText(layer->in, composition->startTimecode),
                                timeText(layer->out, composition->startTimecode))}
        .join(QLatin1Char('\n'));
}

QString InfoPanel::playbackText(bool playing, int state, double compFps, double fps)
{
    if (!playing)
        return tr("Preview stopped");
    if (state == services::PlaybackCaching)
        return tr("Caching frames\u2026");
    // Within 0.05 fps counts as real time: a 30 fps composition playing at 29.96 is real time,
    // while at 29.9 it reads "Playing 29.9 of 30.00 fps".
    if (compFps <= fps + 0.05)
        return tr("Playing %1 fps (real time)").arg(fps, 0, 'f', 1);
    return tr("Playing %1 of %2 fps (not real time)").arg(fps, 0, 'f', 1).arg(compFps, 0, 'f', 2);
}

void InfoPanel::updateStatus()
{
    services::Session* s = session();
    if (!s) {
        // Without a session the panel falls back to the placeholder and empty status rows.
        m_layerLabel->setText(tr("No layer selected"));
        m_playbackLabel->clear();
        m_cacheLabel->clear();
        return;
    }
    m_layerLabel->setText(layerText());

    services::PreviewEngine* engine = s->previewEngine();
    if (!engine) {
        m_playbackLabel->clear();
        m_cacheLabel->clear();
        return;
    }
    const bool playing = engine->isPlaying();
    double compFps = 0.0;
    if (playing) {
        const model::ProjectSnapshot snapshot = projectSnapshot();
        // The rate comes from the composition being played, which may differ from the active one.
        // It stays 0 if that composition is not found, and 0 reads as real time.
        if (const model::Composition* playingComp = snapshot.compositionById(engine->playbackOptions().compId))
            compFps = playingComp->frameRate.fps();
    }
    m_playbackLabel->setText(playbackText(playing, engine->playbackState(), compFps, engine->playbackFps()));

    const services::PreviewCacheStats stats = engine->cacheStats();
    QString cache = tr("Cache %1 of %2, %3")
                        .arg(formatByteSize(stats.bytesUsed), formatByteSize(stats.budgetBytes),
                             countText(stats.frameCount, tr("%1 frame"), tr("%1 frames")));
    // The last-frame line appears only once a render time above zero is recorded.
    if (stats.lastRenderMs > 0.0)
        cache += QLatin1Char('\n') + tr("Last frame %1 ms").arg(stats.lastRenderMs, 0, 'f', 0);
    m_cacheLabel->setText(cache);
}

} // namespace qv::ui

/*
 * Shows one footage item's own source with a trim bar, remembers a trim range per item, and adds
 * that range to the active composition as a layer. showFootage reads the item from a fresh project
 * snapshot, restores or defaults its range, and, for an item with a picture, shows a transparent
 * image of the footage size before asking for a frame. requestFrame runs at most one decode at a
 * time on a worker through m_watcher. A request made while one runs sets m_pending instead.
 * decodeFinished shows the result only if the same item is still shown, then starts the queued
 * decode. The trim bar's time and range signals drive decoding, range memory and the info label.
 */
#include "ui/viewer/footage_view.h"

#include "core/frame_buffer.h"
#include "model/document/layer_placement.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/item.h"
#include "model/project_data.h"
#include "model/timecode.h"
#include "render/footage_provider.h"
#include "services/footage_manager.h"
#include "services/footage_provider_impl.h"
#include "services/session.h"
#include "ui/kit/image_view.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_icons.h"
#include "ui/viewer/trim_bar.h"
#include "ui/viewer/viewer_strip.h"

#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <memory>

namespace qv::ui {

namespace {

model::FrameRate footageRate(const model::ItemFootage& footage)
{
    // The override wins whenever it is flagged, whatever the rate read from the file.
    return footage.frameRateOverridden ? footage.frameRateOverride : footage.frameRate;
}

model::ProjectSnapshot snapshotOf(const services::Session* session)
{
    // With no session or project this gives an empty snapshot, so every lookup in it finds
    // nothing.
    const model::Project* project = session ? session->project() : nullptr;
    return project ? project->snapshot() : model::ProjectSnapshot();
}

} // namespace

FootageView::FootageView(QWidget* parent) : QWidget(parent), m_watcher(std::make_unique<QFutureWatcher<QImage>>())
{
    // The provider is looked up at each request rather than here, so a session given later through
    // setContext is seen.
    footageProvider = [this]() -> render::FootageProvider* {
        services::FootageManager* manager = m_session ? m_session->footageManager() : nullptr;
        return manager ? manager->provider() : nullptr;
    };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_view = new ImageView(this);
    m_view->setObjectName(QStringLiteral("viewer.footage.view"));
    m_view->setToggleZoomOnClick(false);
    m_view->setZoomOnWheel(true);
    m_view->setPlaceholderText(tr("No footage open.\nDouble-click a footage item in the Project panel."));
    layout->addWidget(m_view, 1);

    auto* bar = new Strip(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 2, 8, 2);
    row->setSpacing(8);
    m_infoLabel = new QLabel(bar);
    m_infoLabel->setObjectName(QStringLiteral("viewer.footage.info"));
    m_infoLabel->setTextFormat(Qt::PlainText);
    m_infoLabel->setFont(Theme::smallFont());
    row->addWidget(m_infoLabel, 0);
    m_trimBar = new TrimBar(bar);
    m_trimBar->setObjectName(QStringLiteral("viewer.footage.trimBar"));
    row->addWidget(m_trimBar, 1);
    m_addButton = new QToolButton(bar);
    m_addButton->setObjectName(QStringLiteral("viewer.footage.addToComp"));
    m_addButton->setIcon(Theme::icon(QStringLiteral("plus")));
    m_addButton->setText(tr("Add to Composition"));
    m_addButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_addButton->setAutoRaise(true);
    m_addButton->setToolTip(
        tr("Add the range between the in and out handles to the active composition, at its current time"));
    m_addButton->setEnabled(false);
    row->addWidget(m_addButton, 0);
    layout->addWidget(bar, 0);

    connect(m_trimBar, &TrimBar::timeChanged, this, [this] {
        requestFrame();
        updateInfo();
    });
    // Each range the user sets is stored under the item shown at that moment, so returning to the
    // item restores it.
    connect(m_trimBar, &TrimBar::rangeChanged, this, &FootageView::rememberRange);
    connect(m_addButton, &QToolButton::clicked, this, [this] { addToComposition(); });
    connect(m_watcher.get(), &QFutureWatcherBase::finished, this, &FootageView::decodeFinished);
}

FootageView::~FootageView()
{
    // The job reads the provider and the item; neither may go while it runs.
    m_watcher->disconnect(this);
    m_watcher->waitForFinished();
}

void FootageView::setContext(services::Session* session, std::function<void(const QString&)> showMessage)
{
    m_session = session;
    m_showMessage = std::move(showMessage);
}

void FootageView::showFootage(model::Id itemId)
{
    const model::ProjectSnapshot snapshot = snapshotOf(m_session);
    const model::Item* item = itemId != 0 ? snapshot.itemById(itemId) : nullptr;
    // A missing or non-footage item resets m_itemId to 0, which makes requestFrame, rememberRange
    // and addToComposition do nothing.
    if (!item || item->type != model::ItemTypeFootage) {
        m_itemId = 0;
        m_pictureSize = QSize();
        m_view->clearImage();
        m_trimBar->setDuration(0.0);
        m_addButton->setEnabled(false);
        m_infoLabel->clear();
        return;
    }

    m_itemId = itemId;
    const model::ItemFootage& footage = item->footage;
    const double duration = model::footageDuration(footage);
    m_trimBar->setDuration(duration);
    // A remembered range is clamped into the current duration. For example, a stored {9, 12} with
    // a duration of 8 becomes in 8 and out 8, and a stored {2, 10} becomes {2, 8}.
    auto [in, out] = m_ranges.value(itemId, {0.0, duration});
    in = std::clamp(in, 0.0, duration);
    out = std::clamp(out, in, duration);
    m_trimBar->setRange(in, out);
    // The marker keeps its time across items, only pulled back inside this item's duration.
    m_trimBar->setTime(std::clamp(m_trimBar->time(), 0.0, duration));
    m_trimBar->show();
    m_addButton->setEnabled(true);

    m_pictureSize = QSize(footage.width, footage.height);
    // An empty m_pictureSize is what tells requestFrame and decodeFinished there is no picture to
    // decode or show.
    if (m_pictureSize.isEmpty() || footage.kind == model::FootageKindAudio) {
        // Nothing to decode, also when a sound file's record carries a size.
        m_pictureSize = QSize();
        m_view->clearImage();
        m_view->setPlaceholderText(tr("%1 has no picture.").arg(item->name));
    } else {
        m_view->setBackgroundColor(Theme::color(Theme::window));
        // A transparent stand-in of the footage's size, so zoom and layout are right before the first frame.
        QImage blank(8, 8, QImage::Format_ARGB32_Premultiplied);
        blank.fill(Qt::transparent);
        m_view->setImage(blank, m_pictureSize, QRectF(0, 0, 1, 1));
        requestFrame();
    }
    updateInfo();
}

void FootageView::clearFootage()
{
    m_ranges.clear();
    showFootage(0);
}

void FootageView::rememberRange(double in, double out)
{
    if (m_itemId != 0)
        m_ranges.insert(m_itemId, {in, out});
    updateInfo();
}

void FootageView::requestFrame()
{
    if (m_itemId == 0 || !m_session || m_pictureSize.isEmpty())
        return;
    if (m_decoding) {
        // Requests collapse into one: the queued decode reads the marker's time when it starts.
        m_pending = true;
        return;
    }
    // The item is held by a shared pointer captured into the job, so the worker can keep reading
    // it even if the project changes meanwhile.
    std::shared_ptr<const model::Item> item = snapshotOf(m_session).sharedItemById(m_itemId);
    render::FootageProvider* provider = footageProvider ? footageProvider() : nullptr;
    if (!item || !provider)
        return;

    double time = m_trimBar->time();
    const model::FrameRate rate = footageRate(item->footage);
    // The time snaps down to the start of its frame. At 24/1, time 1.02 gives 24.48, which floors
    // to frame 24 and time 1.0. The 1e-6 keeps a time lying exactly on a frame from falling to the
    // previous one through rounding. Rates with a zero part are left unsnapped.
    if (rate.numerator >= 1 && rate.denominator >= 1)
        time = std::floor(time * rate.numerator / rate.denominator + 1e-6) * rate.denominator / rate.numerator;
    if (item->footage.kind == model::FootageKindStill)
        time = 0.0;

    m_decoding = true;
    // Recorded so decodeFinished can tell whether the view has moved to another item while the job
    // ran.
    m_decodingItem = m_itemId;
    m_view->setBusy(true);
    // The placeholder fits the picture into 640 by 640 and is at least 1 by 1. For example, 1920
    // by 1080 gives 640 by 360.
    const QSize barsSize = m_pictureSize.scaled(QSize(640, 640), Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    // The job runs on the thread pool with copies of everything it needs; the watcher's finished
    // signal brings the result back to the GUI thread.
    m_watcher->setFuture(QtConcurrent::run([provider, item, time, barsSize] {
        const core::FrameBuffer frame = provider->frame(*item, time, QSize(), nullptr);
        // A frame that cannot be decoded shows the placeholder renders show there, never an older frame.
        return (frame.isNull() ? render::footagePlaceholder(barsSize) : frame).toImage();
    }));
}

void FootageView::decodeFinished()
{
    // Cleared first, so that the queued requestFrame below can start a new decode instead of
    // queueing again.
    m_decoding = false;
    m_view->setBusy(false);
    const QImage image = m_watcher->result();
    // A frame of the item shown before is not this one's.
    if (m_itemId != 0 && m_decodingItem == m_itemId && !image.isNull() && !m_pictureSize.isEmpty())
        m_view->setImage(image, m_pictureSize, QRectF(0, 0, 1, 1));
    if (m_pending) {
        m_pending = false;
        // One decode catches up on every request made meanwhile, at the marker's time as it is
        // now.
        requestFrame();
    }
}

void FootageView::updateInfo()
{
    const model::ProjectSnapshot snapshot = snapshotOf(m_session);
    const model::Item* item = m_itemId != 0 ? snapshot.itemById(m_itemId) : nullptr;
    if (!item) {
        m_infoLabel->clear();
        return;
    }
    // Without a duration there are no timecodes to show, only the name.
    if (m_trimBar->duration() <= 0.0) {
        m_infoLabel->setText(item->name);
        return;
    }
    const model::FrameRate rate = footageRate(item->footage);
    m_infoLabel->setText(tr("%1   in %2   out %3")
                             .arg(model::formatTimecode(m_trimBar->time(), rate),
                                  model::formatTimecode(m_trimBar->inPoint(), rate),
                                  model::formatTimecode(m_trimBar->outPoint(), rate)));
}

model::Id FootageView::addToComposition()
{
    model::Project* project = m_session ? m_session->project() : nullptr;
    model::Selection* selection = m_session ? m_session->selection() : nullptr;
    if (!project || !selection || m_itemId == 0)
        return 0;
    const model::Id comp = selection->activeComp();
    if (comp == 0) {
        if (m_showMessage)
            m_showMessage(tr("Open a composition first."));
        return 0;
    }
    // The composition's current time is where the layer is placed and where the trimmed range
    // begins.
    const double time = selection->currentTime(comp);
    const double in = m_trimBar->inPoint();
    const double out = m_trimBar->outPoint();
    const double duration = m_trimBar->duration();

    // The layer's creation and its trims are grouped under one name; on failure the batch is
    // cancelled instead of ended.
    project->beginBatch(tr("Add Footage to Composition"), model::Project::NotifyEachEdit);
    const model::Id layer = project->addLayerFromItem(comp, m_itemId, model::LayerPlacement{time, 0});
    if (layer == 0) {
        const QString error = project->lastError();
        project->cancelBatch();
        if (m_showMessage)
            m_showMessage(error);
        return 0;
    }
    // Trims only when the range is valid and not the whole footage. With time 5, in 2 and out 6,
    // the start becomes 3, the out point 9 and the in point 5, so source second 2 plays at
    // composition time 5.
    if (duration > 0.0 && in < out && (in > 0.0 || out < duration)) {
        // The start first, so the in and out points are set against where the source now lies.
        project->setLayerStartTime(comp, layer, time - in);
        project->setLayerOutPoint(comp, layer, time + (out - in));
        project->setLayerInPoint(comp, layer, time);
    }
    project->endBatch();
    selection->selectLayer(layer, false);
    return layer;
}

} // namespace qv::ui

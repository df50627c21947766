/*
 * Builds the preview panel's widgets: a row of transport buttons, a form of playback options, a
 * caching checkbox and two purge buttons. It also creates four actions with shortcuts that share
 * slots with those buttons. The options are persisted in QSettings under previewPanel keys. They
 * are loaded once in the constructor, and every later change saves all of them, with m_loading
 * suppressing saves while loading runs. Combos are stored by index, so their item order is part of
 * the stored format. The destructor cuts the controls' connections to the panel when the content
 * widget is still present.
 */
#include "ui/panels/preview_panel.h"

#include "services/settings.h"
#include "ui/kit/panel_helpers.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace qv::ui {

namespace {

// Stored values are combo indices for range, play-from, frame rate and resolution, an integer for
// skip, and booleans for loop, mute and cache-before-playback.
const char* const keyRange = "previewPanel/range";
const char* const keyPlayFrom = "previewPanel/playFrom";
const char* const keyFrameRate = "previewPanel/frameRate";
const char* const keySkip = "previewPanel/skip";
const char* const keyResolution = "previewPanel/resolution";
const char* const keyLoop = "previewPanel/loop";
const char* const keyMute = "previewPanel/mute";
const char* const keyCacheBeforePlayback = "previewPanel/cacheBeforePlayback";

// Transport buttons get an 18 px icon and a fixed 30x26 size, so the row keeps even spacing
// whatever the icon.
QToolButton* makeTransportButton(QWidget* parent, const char* name, const char* icon, const QString& toolTip)
{
    QToolButton* button = makeToolButton(parent, QString::fromLatin1(name), QString::fromLatin1(icon), toolTip);
    button->setIconSize(QSize(18, 18));
    button->setFixedSize(30, 26);
    return button;
}

QComboBox* makeCombo(QWidget* parent, const char* name)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QString::fromLatin1(name));
    return combo;
}

QPushButton* makePushButton(QWidget* parent, const char* name, const QString& text)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

// A stored combo index, kept inside the combo's items.
int storedIndex(const QSettings& settings, const char* key, const QComboBox* combo)
{
    // A missing key gives 0, and an out-of-range value is pulled into the combo; for example, 7 on
    // a four-item combo becomes 3. The std::max keeps the upper bound at 0 or above, so std::clamp
    // still gets lo <= hi on an empty combo.
    return std::clamp(settings.value(QString::fromLatin1(key), 0).toInt(), 0, std::max(0, combo->count() - 1));
}

} // namespace

PreviewPanel::PreviewPanel(QObject* parent)
    : PanelBase(QStringLiteral("preview"), tr("Preview"), Qt::RightDockWidgetArea, parent)
{
    auto* content = new QWidget;
    // Set first: the row captions are made in the panel's content widget.
    setWidget(content);
    // buildTransport and buildOptions fetch this layout through content->layout() with a
    // static_cast, so it must be a QVBoxLayout and be installed before they run.
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);
    buildTransport(content);
    buildOptions(content);
    layout->addStretch(1);

    // Play uses keypad 0 and audio preview uses the keypad period; the two purge actions have no
    // shortcut.
    m_playAction = makePanelAction(this, QStringLiteral("playPreview"), tr("Play Current Preview"),
                                   QKeySequence(Qt::KeypadModifier | Qt::Key_0));
    m_audioAction = makePanelAction(this, QStringLiteral("audioPreview"), tr("Audio Preview"),
                                    QKeySequence(Qt::KeypadModifier | Qt::Key_Period));
    m_purgeAllAction = makePanelAction(this, QStringLiteral("purgeAllMemory"), tr("All Memory"), QKeySequence());
    m_purgeCacheAction = makePanelAction(this, QStringLiteral("purgeImageCache"), tr("Image Cache"), QKeySequence());

    // Handlers are connected before loadSettings runs, which is why loading raises m_loading.
    // updateTransportState then sets the play icon and the enabled state before the panel is
    // wrapped.
    connectControls();
    loadSettings();
    updateTransportState();
    wrapInScrollArea();
}

PreviewPanel::~PreviewPanel()
{
    // A dock may keep the widget; its controls must not reach this panel once it is gone.
    if (!widget())
        return;
    // This list must name every control that connectControls connects to the panel, so that none
    // of their signals reaches a panel that is being destroyed.
    for (QObject* control : std::initializer_list<QObject*>{
             m_firstFrame, m_previousFrame, m_play, m_nextFrame, m_lastFrame, m_loop, m_mute, m_range, m_playFrom,
             m_frameRate, m_skip, m_resolution, m_cacheBeforePlayback, m_purgeAll, m_purgeCache})
        control->disconnect(this);
}

void PreviewPanel::buildTransport(QWidget* content)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(2);
    m_firstFrame = makeTransportButton(content, "previewFirstFrame", "first-frame", tr("First Frame"));
    m_previousFrame = makeTransportButton(content, "previewPreviousFrame", "prev-frame", tr("Previous Frame"));
    m_play = makeTransportButton(content, "previewPlay", "play", tr("Play / Stop (Numpad 0)"));
    m_nextFrame = makeTransportButton(content, "previewNextFrame", "next-frame", tr("Next Frame"));
    m_lastFrame = makeTransportButton(content, "previewLastFrame", "last-frame", tr("Last Frame"));
    m_loop = makeTransportButton(content, "previewLoop", "loop", tr("Loop"));
    m_mute = makeTransportButton(content, "previewMute", "mute", tr("Mute Audio"));
    m_loop->setCheckable(true);
    m_mute->setCheckable(true);
    // The five navigation buttons come first, then an 8 px gap, then the two checkable toggles,
    // with a stretch keeping the row left-aligned.
    for (QToolButton* button : {m_firstFrame, m_previousFrame, m_play, m_nextFrame, m_lastFrame})
        row->addWidget(button);
    row->addSpacing(8);
    row->addWidget(m_loop);
    row->addWidget(m_mute);
    row->addStretch(1);
    static_cast<QVBoxLayout*>(content->layout())->addLayout(row);
}

void PreviewPanel::buildOptions(QWidget* content)
{
    auto* layout = static_cast<QVBoxLayout*>(content->layout());

    m_range = makeCombo(content, "previewRange");
    // The item order must match RangeItem in the transport code: 0 work area, 1 extended, 2 entire
    // duration, 3 around current time.
    m_range->addItems(
        {tr("Work Area"), tr("Work Area Extended By Current Time"), tr("Entire Duration"), tr("Around Current Time")});
    m_range->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_range->setMinimumContentsLength(12);

    m_playFrom = makeCombo(content, "previewPlayFrom");
    m_playFrom->addItems({tr("Current Time"), tr("Start Of Range")});

    m_frameRate = makeCombo(content, "previewFrameRate");
    // The item data encodes the rate mode. 0.0 means the composition's rate, -1.0 means half, and
    // any positive value is fixed fps. playbackOptions branches on the sign of this data.
    m_frameRate->addItem(tr("Auto (composition)"), 0.0);
    m_frameRate->addItem(tr("Half"), -1.0);
    for (const int fps : {60, 50, 30, 25, 24, 15, 12, 10, 5}) {
        const double rate = fps;
        // The shortest format keeps whole rates free of decimals, so 24 appears as "24 fps".
        m_frameRate->addItem(tr("%1 fps").arg(QString::number(rate, 'g', QLocale::FloatingPointShortest)), rate);
    }

    m_skip = new QSpinBox(content);
    m_skip->setObjectName(QStringLiteral("previewSkip"));
    // Skip is limited to 0 to 30 frames, and a stored value outside that range is clamped by the
    // spin box when it is loaded.
    m_skip->setRange(0, 30);
    m_skip->setToolTip(tr("Frames skipped after each rendered frame"));

    m_resolution = makeCombo(content, "previewResolution");
    const QStringList resolutions{tr("Auto"), tr("Full"), tr("Half"), tr("Third"), tr("Quarter")};
    for (int resolution = 0; resolution < resolutions.size(); ++resolution)
        m_resolution->addItem(resolutions[resolution], resolution);

    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    form->setHorizontalSpacing(8);
    form->setVerticalSpacing(4);
    form->addRow(makeCaptionLabel(tr("Range")), m_range);
    form->addRow(makeCaptionLabel(tr("Play From")), m_playFrom);
    form->addRow(makeCaptionLabel(tr("Frame Rate")), m_frameRate);
    form->addRow(makeCaptionLabel(tr("Skip")), m_skip);
    form->addRow(makeCaptionLabel(tr("Resolution")), m_resolution);
    layout->addLayout(form);

    m_cacheBeforePlayback = new QCheckBox(tr("Cache Before Playback"), content);
    m_cacheBeforePlayback->setObjectName(QStringLiteral("previewCacheBeforePlayback"));
    layout->addWidget(m_cacheBeforePlayback);
    layout->addSpacing(4);

    auto* purgeRow = new QHBoxLayout;
    purgeRow->addWidget(makeCaptionLabel(tr("Purge")));
    m_purgeAll = makePushButton(content, "previewPurgeAll", tr("All Memory"));
    m_purgeCache = makePushButton(content, "previewPurgeCache", tr("Image Cache"));
    purgeRow->addWidget(m_purgeAll);
    purgeRow->addWidget(m_purgeCache);
    purgeRow->addStretch(1);
    layout->addLayout(purgeRow);
}

void PreviewPanel::connectControls()
{
    // The play button and playAction both reach togglePlayback, and the purge buttons and actions
    // share their slots, so a keyboard or menu command acts exactly like a click.
    connect(m_playAction, &QAction::triggered, this, &PreviewPanel::togglePlayback);
    connect(m_audioAction, &QAction::triggered, this, &PreviewPanel::audioPreview);
    connect(m_purgeAllAction, &QAction::triggered, this, &PreviewPanel::purgeAllMemory);
    connect(m_purgeCacheAction, &QAction::triggered, this, &PreviewPanel::purgeImageCache);

    connect(m_firstFrame, &QToolButton::clicked, this, &PreviewPanel::goToFirstFrame);
    // Previous and next frame step by one frame in each direction through stepFrame.
    connect(m_previousFrame, &QToolButton::clicked, this, [this] { stepFrame(-1); });
    connect(m_play, &QToolButton::clicked, this, &PreviewPanel::togglePlayback);
    connect(m_nextFrame, &QToolButton::clicked, this, [this] { stepFrame(1); });
    connect(m_lastFrame, &QToolButton::clicked, this, &PreviewPanel::goToLastFrame);
    connect(m_purgeAll, &QPushButton::clicked, this, &PreviewPanel::purgeAllMemory);
    connect(m_purgeCache, &QPushButton::clicked, this, &PreviewPanel::purgeImageCache);

    // Options are only stored here; playback reads them when it starts.
    const auto store = [this] {
        if (!m_loading)
            saveSettings();
    };
    // Any change to any option rewrites all stored options, not only the one that changed.
    for (QComboBox* combo : {m_range, m_playFrom, m_frameRate, m_resolution})
        connect(combo, &QComboBox::currentIndexChanged, this, store);
    connect(m_skip, &QSpinBox::valueChanged, this, store);
    for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{m_loop, m_mute, m_cacheBeforePlayback})
        connect(button, &QAbstractButton::toggled, this, store);
}

QList<PanelMenuItem> PreviewPanel::menuItems() const
{
    const QString preview = tr("Preview");
    const QString purge = tr("Purge");
    return {
        {QStringLiteral("Composition"), preview, m_playAction},
        {QStringLiteral("Composition"), preview, m_audioAction},
        {QStringLiteral("Edit"), purge, m_purgeAllAction},
        {QStringLiteral("Edit"), purge, m_purgeCacheAction},
    };
}

void PreviewPanel::loadSettings()
{
    // Each setter below can emit a change signal. Without the flag, restoring the range would save
    // the not-yet-loaded defaults of the other controls over their stored values.
    m_loading = true;
    const QSettings settings;
    m_range->setCurrentIndex(storedIndex(settings, keyRange, m_range));
    m_playFrom->setCurrentIndex(storedIndex(settings, keyPlayFrom, m_playFrom));
    m_frameRate->setCurrentIndex(storedIndex(settings, keyFrameRate, m_frameRate));
    m_skip->setValue(settings.value(QString::fromLatin1(keySkip), 0).toInt());
    m_resolution->setCurrentIndex(storedIndex(settings, keyResolution, m_resolution));
    // On first use loop defaults to on, while mute and caching default to off.
    m_loop->setChecked(settings.value(QString::fromLatin1(keyLoop), true).toBool());
    m_mute->setChecked(settings.value(QString::fromLatin1(keyMute), false).toBool());
    m_cacheBeforePlayback->setChecked(settings.value(QString::fromLatin1(keyCacheBeforePlayback), false).toBool());
    m_loading = false;
}

void PreviewPanel::saveSettings() const
{
    QSettings settings;
    // Writes the same eight keys that loadSettings reads, in the same forms, before handing the
    // store to finishWrite.
    settings.setValue(QString::fromLatin1(keyRange), m_range->currentIndex());
    settings.setValue(QString::fromLatin1(keyPlayFrom), m_playFrom->currentIndex());
    settings.setValue(QString::fromLatin1(keyFrameRate), m_frameRate->currentIndex());
    settings.setValue(QString::fromLatin1(keySkip), m_skip->value());
    settings.setValue(QString::fromLatin1(keyResolution), m_resolution->currentIndex());
    settings.setValue(QString::fromLatin1(keyLoop), m_loop->isChecked());
    settings.setValue(QString::fromLatin1(keyMute), m_mute->isChecked());
    settings.setValue(QString::fromLatin1(keyCacheBeforePlayback), m_cacheBeforePlayback->isChecked());
    services::settings::finishWrite(settings);
}

} // namespace qv::ui

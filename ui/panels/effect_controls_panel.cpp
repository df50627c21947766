/*
 * Dock panel that shows the effects of the first selected layer in the active composition, with
 * one collapsible section of parameter rows per effect. rebuild tears down and recreates every
 * section whenever the composition, the layer or the structure signature changes; refresh
 * otherwise updates titles, switches and values in place. Signals from the session's project,
 * selection and preview engine drive these updates, keep the focused effect in step with the
 * property selection, and feed histograms from final preview frames. The focused effect is held in
 * m_focusedEffect, marked by an accent strip in its header, and mirrored into the selection as its
 * property refs. Header and content events pass through the panel's event filter to the effect
 * commands.
 */
#include "ui/panels/effect_controls_panel.h"

#include "core/effect_registry.h"
#include "model/composition.h"
#include "model/document/change_set.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/item.h"
#include "model/layer.h"
#include "model/project_data.h"
#include "model/property.h"
#include "services/preview_engine.h"
#include "services/session.h"
#include "services/view_request.h"
#include "ui/kit/elided_label.h"
#include "ui/kit/histogram_widget.h"
#include "ui/kit/panel_column.h"
#include "ui/kit/panel_helpers.h"
#include "ui/kit/panel_section.h"
#include "ui/kit/text_formats.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_icons.h"
#include "ui/kit/theme_notifier.h"
#include "ui/kit/ui_state.h"
#include "ui/panels/curves_control.h"
#include "ui/panels/key_navigator.h"
#include "ui/panels/simple_param_controls.h"
#include "ui/panels/stopwatch_button.h"

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace qv::ui {

namespace {

// A dynamic property set on each effect header. eventFilter reads it to map a header back to its
// effect; widgets without it read as 0.
const char effectIdProperty[] = "effectId";

// Changes only the WindowText colour, leaving the rest of the widget's palette as it is.
void setTextRole(QWidget* widget, Theme::Role role)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, Theme::color(role));
    widget->setPalette(palette);
}

// The instance's own name, else the descriptor's display name, else the match name.
QString effectBaseName(const model::Effect& effect, const core::EffectDescriptor* descriptor)
{
    if (!effect.name.isEmpty())
        return effect.name;
    return descriptor ? descriptor->displayName : effect.matchName;
}

} // namespace

// The content accepts drops and is filtered by the panel, so contentEvent sees its key and drag
// events. The stack's page 0 is the empty label and page 1 holds the effect column. The final
// rebuild shows either the current session's layer or "No layer selected".
EffectControlsPanel::EffectControlsPanel(QObject* parent)
    : PanelBase(QStringLiteral("effectControls"), tr("Effect Controls"), Qt::LeftDockWidgetArea, parent)
{
    m_content = new QWidget;
    m_content->setAcceptDrops(true);
    // A click anywhere in the panel makes it the one the keys go to, headers and captions included.
    m_content->setFocusPolicy(Qt::ClickFocus);
    m_content->installEventFilter(this);
    auto* contentLayout = new QVBoxLayout(m_content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);

    auto* header = new QWidget(m_content);
    auto* headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(8, 6, 8, 4);
    headerLayout->setSpacing(2);
    m_title = new ElidedLabel(header);
    m_title->setObjectName(QStringLiteral("effectControlsTitle"));
    m_title->setFont(Theme::demiBoldFont());
    headerLayout->addWidget(m_title);
    m_note = new QLabel(header);
    m_note->setObjectName(QStringLiteral("effectControlsNote"));
    m_note->setFont(Theme::smallFont());
    // The style sheet's dim labels; the palette alone would lose to its label colour.
    m_note->setProperty("dim", true);
    m_note->hide();
    headerLayout->addWidget(m_note);
    contentLayout->addWidget(header);

    m_stack = new QStackedWidget(m_content);
    m_emptyLabel = new QLabel(m_stack);
    m_emptyLabel->setObjectName(QStringLiteral("effectControlsEmpty"));
    m_emptyLabel->setAlignment(Qt::AlignCenter);
    m_emptyLabel->setWordWrap(true);
    m_emptyLabel->setMargin(16);
    m_emptyLabel->setProperty("dim", true);
    // Page 0, used by rebuild for every empty state.
    m_stack->addWidget(m_emptyLabel);
    m_effectsPage = new QWidget(m_stack);
    auto* pageLayout = new QVBoxLayout(m_effectsPage);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(m_effectsPage);
    contentLayout->addWidget(m_stack, 1);

    applyThemeColors();
    // A theme change recolours the labels, then updates values so that names cleared by
    // applyThemeColors get their colour back.
    connect(ThemeNotifier::instance(), &ThemeNotifier::changed, this, [this] {
        applyThemeColors();
        updateValues();
    });

    setWidget(m_content);
    rebuild();
}

EffectControlsPanel::~EffectControlsPanel()
{
    // An edit gesture still open must not leave its batch open on the project.
    endOpenGesture();
    // The base deletes the widgets after this part is gone: nothing of theirs may call back into it.
    for (const QMetaObject::Connection& connection : std::as_const(connections()))
        disconnect(connection);
    connections().clear();
    // The owner may have deleted the widget already; the base's guarded pointer knows.
    if (QWidget* content = widget()) {
        content->removeEventFilter(this);
        // Cuts every child's connections to this panel, including those made while building
        // sections.
        for (QObject* child : content->findChildren<QObject*>())
            disconnect(child, nullptr, this, nullptr);
    }
}

// The content widget is checked first, then any widget carrying an effect id, which is a section
// header. An invalid property converts to 0, so other widgets fall through to the base filter.
bool EffectControlsPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_content && contentEvent(event))
        return true;
    const model::Id effectId = watched->property(effectIdProperty).toLongLong();
    if (effectId != 0 && headerEvent(effectId, event))
        return true;
    return PanelBase::eventFilter(watched, event);
}

// Every connection goes into connections(), which the destructor cuts. The signature is cleared
// and the histogram marked stale before the rebuild, so the new session starts from a full build
// and no histogram from the old session is pushed.
void EffectControlsPanel::connectSession()
{
    services::Session* current = session();
    if (!current)
        return;
    auto& list = connections();
    if (model::Project* p = current->project()) {
        // Any project change goes through refresh, which rebuilds only when the structure differs.
        list.append(connect(p, &model::Project::changed, this, [this] { refresh(); }));
        list.append(connect(p, &model::Project::expressionErrorChanged, this, [this] { updateValues(); }));
    }
    if (model::Selection* selection = current->selection()) {
        list.append(connect(selection, &model::Selection::layersChanged, this, [this] { refresh(); }));
        list.append(connect(selection, &model::Selection::activeCompChanged, this, [this] { refresh(); }));
        // Time changes in other compositions are ignored.
        list.append(connect(selection, &model::Selection::currentTimeChanged, this, [this](model::Id compId) {
            if (compId == m_compId)
                updateValues();
        }));
        list.append(connect(selection, &model::Selection::propertiesChanged, this, [this] { focusFromSelection(); }));
    }
    if (services::PreviewEngine* engine = current->previewEngine()) {
        list.append(
            connect(engine, &services::PreviewEngine::frameReady, this, [this](const services::ViewFrame& frame) {
                // Only final frames of the whole shown composition describe what the effects work on.
                if (frame.compId == m_compId && m_compId != 0 && frame.layerId == 0 && !frame.preliminary)
                    takeFrame(frame.image);
            }));
    }
    if (UiState* state = context().uiState)
        list.append(connect(state, &UiState::pointPickFinished, this, [this] { endPicks(); }));

    m_signature.clear();
    m_histogramFull = false;
    rebuild();
}

// Returns null when there is no session.
model::Project* EffectControlsPanel::project() const
{
    return session() ? session()->project() : nullptr;
}

// Returns 0.0 without a session or a selection; otherwise the current time of the panel's
// composition.
double EffectControlsPanel::currentTime() const
{
    if (!session() || !session()->selection())
        return 0.0;
    return session()->selection()->currentTime(m_compId);
}

// A ref on the shown composition and layer.
model::PropertyRef EffectControlsPanel::propertyRef(const QString& path) const
{
    return {m_compId, m_layerId, path};
}

// m_ownsBatch marks a batch this panel began. Clearing the guarded project pointer and setting the
// row to -1 leaves no gesture open.
void EffectControlsPanel::endOpenGesture()
{
    // Only the batch this panel opened is closed; another owner's batch stays as it is.
    if (m_ownsBatch && m_batchProject && m_batchProject->isInBatch())
        m_batchProject->endBatch();
    m_ownsBatch = false;
    m_batchProject.clear();
    m_editedRow = -1;
}

// Composition 3 and layer 12, with effect 5 "fy.levels" and a missing effect 9 "x.blur", give
// "3/12:5=fy.levels;9=x.blur!;". Adding, removing or reordering effects, or a change in the
// missing flag, changes the signature. Names and the enabled state do not, so refresh updates
// those in place.
QString EffectControlsPanel::structureSignature(model::Id compId, const model::Layer* layer)
{
    if (!layer)
        return QStringLiteral("none");
    QString signature = QStringLiteral("%1/%2:").arg(compId).arg(layer->id);
    for (const model::Effect& effect : layer->effects) {
        signature += QStringLiteral("%1=%2%3;")
                         .arg(effect.id)
                         .arg(effect.matchName, effect.missing ? QStringLiteral("!") : QString());
    }
    return signature;
}

// Drops every row, section and id and schedules the old column for deletion. It then builds from a
// fresh snapshot, or shows page 0 when there is no session, no layer or no effects.
void EffectControlsPanel::rebuild()
{
    // The rows go now: a gesture still open on one of them must not leave its batch open.
    endOpenGesture();
    for (const ParamRow& row : std::as_const(m_rows)) {
        // Controls scheduled for deletion may still emit; nothing of theirs may reach the new rows.
        for (QObject* sender : std::initializer_list<QObject*>{row.control, row.stopwatch, row.navigator}) {
            if (sender)
                disconnect(sender, nullptr, this, nullptr);
        }
    }
    m_rows.clear();
    m_sections.clear();
    m_effectIds.clear();
    if (m_column) {
        // Hiding the focused column would hand the focus to the next widget of the window, and the next Delete
        // with it: it stays in the panel.
        if (QWidget* focus = QApplication::focusWidget(); focus && (focus == m_column || m_column->isAncestorOf(focus)))
            m_content->setFocus(Qt::OtherFocusReason);
        m_column->hide();
        m_column->deleteLater();
        m_column = nullptr;
    }

    // The state is reset before the early returns. After an empty build, refresh computes "none"
    // for a missing layer and does not rebuild again.
    m_compId = 0;
    m_layerId = 0;
    m_signature = QStringLiteral("none");
    m_note->hide();

    services::Session* current = session();
    if (!current || !current->project() || !current->selection()) {
        m_title->setText(QString());
        m_emptyLabel->setText(tr("No layer selected"));
        m_stack->setCurrentIndex(0);
        return;
    }

    const model::ProjectSnapshot snapshot = current->project()->snapshot();
    m_compId = current->selection()->activeComp();
    const QList<qint64> selected = selectedLayerIds(current);
    // Only the first selected layer is shown, even when several are selected.
    const model::Layer* layer = selected.isEmpty() ? nullptr : snapshot.layerById(m_compId, selected.first());
    if (!layer) {
        m_title->setText(QString());
        m_emptyLabel->setText(tr("No layer selected"));
        m_stack->setCurrentIndex(0);
        m_focusedEffect = 0;
        return;
    }

    m_layerId = layer->id;
    m_signature = structureSignature(m_compId, layer);
    const model::Item* compItem = snapshot.itemById(m_compId);
    m_title->setText(tr("%1 • %2").arg(compItem ? compItem->name : QString(), snapshot.layerDisplayName(*layer)));
    if (selected.size() > 1) {
        m_note->setText(tr("%1 layers selected – showing the first one").arg(selected.size()));
        m_note->show();
    }

    if (layer->effects.isEmpty()) {
        m_emptyLabel->setText(tr("No effects – double-click an effect in Effects & Presets"));
        m_stack->setCurrentIndex(0);
        m_focusedEffect = 0;
        return;
    }

    // A new column is built each time, while the old one waits for deleteLater.
    m_column = new PanelColumn(m_effectsPage);
    m_column->setObjectName(QStringLiteral("effectControlsColumn"));
    m_effectsPage->layout()->addWidget(m_column);
    for (const model::Effect& effect : layer->effects) {
        m_effectIds.append(effect.id);
        m_column->addSection(buildEffectSection(effect));
    }
    // The focus survives a rebuild only if its effect is still on the layer.
    if (!m_effectIds.contains(m_focusedEffect))
        m_focusedEffect = 0;
    m_stack->setCurrentIndex(1);
    updateFocusStrips();
    // Gives new levels and curves controls the last full histogram before the next frame arrives.
    pushHistogram();
    updateValues();
}

// Does nothing without a session, project and selection. A change of composition, first layer or
// signature goes to rebuild; anything else only updates titles, switches, the note and values.
void EffectControlsPanel::refresh()
{
    services::Session* current = session();
    if (!current || !current->project() || !current->selection())
        return;
    const model::ProjectSnapshot snapshot = current->project()->snapshot();
    const model::Id compId = current->selection()->activeComp();
    const QList<qint64> selected = selectedLayerIds(current);
    const model::Id first = selected.isEmpty() ? 0 : selected.first();
    const model::Layer* layer = first ? snapshot.layerById(compId, first) : nullptr;

    if (compId != m_compId || first != m_layerId || structureSignature(compId, layer) != m_signature) {
        rebuild();
        return;
    }

    if (layer) {
        const model::Item* compItem = snapshot.itemById(m_compId);
        m_title->setText(tr("%1 • %2").arg(compItem ? compItem->name : QString(), snapshot.layerDisplayName(*layer)));
        const effects::EffectRegistry& registry = effects::EffectRegistry::instance();
        for (const model::Effect& effect : layer->effects) {
            const auto found = m_sections.constFind(effect.id);
            if (found == m_sections.constEnd())
                continue;
            const core::EffectDescriptor* descriptor = registry.descriptor(effect.matchName);
            const QString base = effectBaseName(effect, descriptor);
            // Same test as buildEffectSection: an effect counts as known only when it has a
            // descriptor and is not missing.
            const bool known = descriptor && !effect.missing;
            found->section->setTitle(known ? base : tr("Missing: %1").arg(base));
            found->section->setSectionEnabled(effect.enabled);
        }
    }
    m_note->setVisible(selected.size() > 1);
    if (layer && selected.size() > 1)
        m_note->setText(tr("%1 layers selected – showing the first one").arg(selected.size()));
    updateValues();
}

// Builds one section and stores its record in m_sections under the effect id. The reset button
// shows only for known effects. The header is tagged and filtered so it can be pressed, dragged
// and focused.
PanelSection* EffectControlsPanel::buildEffectSection(const model::Effect& effect)
{
    const core::EffectDescriptor* descriptor = effects::EffectRegistry::instance().descriptor(effect.matchName);
    const bool known = descriptor && !effect.missing;
    const QString base = effectBaseName(effect, descriptor);
    const model::Id effectId = effect.id;

    auto* section = new PanelSection(known ? base : tr("Missing: %1").arg(base));
    PanelSectionHeader* header = section->header();

    // A 3 by 24 strip at the header's left edge. It fills with the palette's Window colour, which
    // updateFocusStrips sets to the accent. Clicks pass through it to the header.
    auto* strip = new QWidget(header);
    strip->setGeometry(0, 0, 3, 24);
    strip->setAutoFillBackground(true);
    strip->setAttribute(Qt::WA_TransparentForMouseEvents);

    section->setSwitchVisible(true);
    section->setSectionEnabled(effect.enabled);
    section->setResetVisible(known);
    header->setProperty(effectIdProperty, qlonglong(effectId));
    header->installEventFilter(this);

    // The effect menu's entries come with the effect commands; the button is in place already.
    auto* menuButton = new QToolButton(header);
    menuButton->setObjectName(QStringLiteral("effectMenuButton"));
    menuButton->setIcon(Theme::icon(QStringLiteral("more")));
    menuButton->setAutoRaise(true);
    menuButton->setFixedSize(20, 20);
    menuButton->setToolTip(tr("Effect options"));
    section->addHeaderWidget(menuButton);
    connect(menuButton, &QToolButton::clicked, this, [this, effectId, menuButton] {
        showEffectMenu(effectId, menuButton->mapToGlobal(menuButton->rect().bottomLeft()));
    });
    connect(section, &PanelSection::resetRequested, this, [this, effectId] { resetEffect(effectId); });

    // The switch writes the enabled state to the project. The change notification then brings
    // refresh, which sets the switch from the model.
    connect(section, &PanelSection::enabledChanged, this, [this, effectId](bool on) {
        if (model::Project* p = project())
            p->setEffectEnabled(m_compId, m_layerId, effectId, on);
    });

    auto* content = new QWidget(section);
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(6, 4, 6, 8);
    contentLayout->setSpacing(2);

    EffectSection record;
    record.effectId = effectId;
    record.section = section;
    record.focusStrip = strip;

    // Only a known effect with this match name gets a histogram above its rows.
    if (known && effect.matchName == QLatin1String("fy.levels")) {
        auto* histogram = new HistogramWidget(content);
        histogram->setObjectName(QStringLiteral("levelsHistogram"));
        histogram->setReadoutVisible(false);
        histogram->setFixedHeight(84);
        contentLayout->addWidget(histogram);
        record.histogram = histogram;
    }

    if (known) {
        // A stack of layouts: GroupStart pushes its group's layout and GroupEnd pops it, but never
        // the content layout. Start A, Start B, a param, End, End puts the param inside B, inside
        // A. An unmatched End is ignored.
        QList<QVBoxLayout*> layouts{contentLayout};
        for (const core::ParamDescriptor& param : descriptor->params) {
            if (param.kind == core::ParamKindGroupStart) {
                auto* button = new QToolButton(content);
                // A label such as "Positions & Colors" is text, not a mnemonic.
                button->setText(escapeMnemonics(param.label));
                button->setAutoRaise(true);
                button->setFocusPolicy(Qt::TabFocus);
                button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
                button->setIcon(Theme::icon(QStringLiteral("chevron-down")));
                button->setObjectName(QStringLiteral("effectGroup.") + param.key);
                auto* group = new QWidget(content);
                auto* groupLayout = new QVBoxLayout(group);
                groupLayout->setContentsMargins(12, 0, 0, 2);
                groupLayout->setSpacing(2);
                layouts.last()->addWidget(button, 0, Qt::AlignLeft);
                layouts.last()->addWidget(group);
                layouts.append(groupLayout);
                // The toggle is connected with the group as context, so the connection ends with
                // the group. Each click flips the group's visibility and the chevron.
                connect(button, &QToolButton::clicked, group, [button, group] {
                    const bool hide = !group->isHidden();
                    group->setHidden(hide);
                    button->setIcon(
                        Theme::icon(hide ? QStringLiteral("chevron-right") : QStringLiteral("chevron-down")));
                });
            } else if (param.kind == core::ParamKindGroupEnd) {
                if (layouts.size() > 1)
                    layouts.removeLast();
            } else if (model::findProperty(effect.params, param.key)) {
                addParamRow(layouts.last(), effectId, param);
            }
        }
    } else {
        // An effect that is not installed gets only this text, with no rows.
        auto* label = new QLabel(tr("This effect is not installed. Its settings are kept in the project."), content);
        label->setWordWrap(true);
        label->setEnabled(false);
        contentLayout->addWidget(label);
    }

    section->setContent(content);
    m_sections.insert(effectId, record);
    return section;
}

void EffectControlsPanel::applyThemeColors()
{
    setTextRole(m_note, Theme::textDim);
    setTextRole(m_emptyLabel, Theme::textDim);
    for (const ParamRow& row : std::as_const(m_rows)) {
        // The next value update colours the name in the new theme.
        row.nameLabel->setProperty("expressionShown", QVariant());
        if (row.errorLabel) {
            // The warning icon is redrawn at the label's pixel ratio in the new theme's error
            // colour.
            row.errorLabel->setPixmap(Theme::iconPixmap(
                QStringLiteral("warning"), 14, row.errorLabel->devicePixelRatioF(), Theme::color(Theme::error)));
        }
    }
    updateFocusStrips();
}

// Focuses the effect, or 0 if it is not on the layer. It then replaces the selection's properties
// with all of that effect's params, as "effects/<effect>/<property>", the form focusFromSelection
// and deleteSelectedEffects parse. An unknown effect clears the selection.
void EffectControlsPanel::focusEffect(model::Id effectId)
{
    services::Session* current = session();
    if (!current || !current->project())
        return;
    const model::ProjectSnapshot snapshot = current->project()->snapshot();
    const model::Layer* layer = snapshot.layerById(m_compId, m_layerId);
    const model::Effect* effect = layer ? layer->effectById(effectId) : nullptr;
    m_focusedEffect = effect ? effectId : 0;
    updateFocusStrips();

    QList<model::PropertyRef> refs;
    if (effect) {
        refs.reserve(effect->params.size());
        for (const model::Property& property : effect->params)
            refs.append(propertyRef(QStringLiteral("effects/%1/%2").arg(effectId).arg(property.id())));
    }
    if (model::Selection* selection = current->selection())
        selection->setProperties(refs);
}

// Every strip is recoloured on each call, and only the focused effect's strip is shown. An id of 0
// never shows a strip.
void EffectControlsPanel::updateFocusStrips()
{
    const QColor accent = Theme::color(Theme::accent);
    for (const EffectSection& record : std::as_const(m_sections)) {
        if (!record.focusStrip)
            continue;
        QPalette palette = record.focusStrip->palette();
        palette.setColor(QPalette::Window, accent);
        record.focusStrip->setPalette(palette);
        record.focusStrip->setVisible(record.effectId != 0 && record.effectId == m_focusedEffect);
    }
}

// The first selected ref on this layer whose path starts with "effects/" names the effect. For
// "effects/42/7" the slash is found at 10, so mid(8, 2) gives "42". A non-numeric id reads as 0
// and is skipped. No match sets the focus to 0.
void EffectControlsPanel::focusFromSelection()
{
    services::Session* current = session();
    if (!current || !current->selection())
        return;
    static const QString prefix = QStringLiteral("effects/");
    model::Id found = 0;
    for (const model::PropertyRef& ref : current->selection()->properties()) {
        if (ref.compId != m_compId || ref.layerId != m_layerId || !ref.path.startsWith(prefix))
            continue;
        const qsizetype slash = ref.path.indexOf(QLatin1Char('/'), prefix.size());
        const model::Id id =
            QStringView(ref.path).mid(prefix.size(), slash < 0 ? -1 : slash - prefix.size()).toLongLong();
        if (id != 0) {
            found = id;
            break;
        }
    }
    // focusEffect's own setProperties comes back here with the same id and stops at this point.
    if (found == m_focusedEffect)
        return;
    m_focusedEffect = found;
    updateFocusStrips();
}

// The step passed to computeHistogram, never below 1: 1920 gives 6, 640 gives 2, and 300 gives 0,
// which is raised to 1.
int EffectControlsPanel::histogramStep(int imageWidth)
{
    return std::max(1, imageWidth / 320);
}

// A histogram is computed only when a levels histogram or a curves row is shown. Otherwise the
// stored one is marked stale, so sections built later do not receive it.
void EffectControlsPanel::takeFrame(const QImage& image)
{
    if (image.isNull())
        return;
    bool needed = false;
    for (const EffectSection& record : std::as_const(m_sections))
        needed = needed || record.histogram;
    for (const ParamRow& row : std::as_const(m_rows))
        needed = needed || qobject_cast<CurvesControl*>(row.control);
    if (!needed) {
        m_histogramFull = false;
        return;
    }
    m_histogram = computeHistogram(image, histogramStep(image.width()));
    m_histogramFull = true;
    pushHistogram();
}

// Sends the stored histogram to every levels histogram and curves control, but only once a full
// frame has produced one.
void EffectControlsPanel::pushHistogram()
{
    if (!m_histogramFull)
        return;
    for (const EffectSection& record : std::as_const(m_sections)) {
        if (record.histogram)
            record.histogram->setHistogram(m_histogram);
    }
    for (const ParamRow& row : std::as_const(m_rows)) {
        if (auto* curves = qobject_cast<CurvesControl*>(row.control))
            curves->setHistogram(m_histogram);
    }
}

// Returns null for an id not shown on the panel.
PanelSection* EffectControlsPanel::sectionOf(model::Id effectId) const
{
    const auto found = m_sections.constFind(effectId);
    return found == m_sections.constEnd() ? nullptr : found->section;
}

} // namespace qv::ui

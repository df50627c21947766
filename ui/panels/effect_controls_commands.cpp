// The effect controls panel's commands on whole effects: the header menu, the clipboard, and dragging sections and
// effects onto the panel.
#include "core/effect_registry.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/layer.h"
#include "model/project_data.h"
#include "model/property_ref.h"
#include "services/session.h"
#include "ui/kit/dialog_helpers.h"
#include "ui/kit/dialog_hooks.h"
#include "ui/kit/drag_formats.h"
#include "ui/kit/panel_section.h"
#include "ui/kit/theme.h"
#include "ui/panels/effect_controls_panel.h"

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QDropEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>
#include <cstdlib>

namespace qv::ui {

namespace {

// Anything larger on the clipboard came from elsewhere and is not worth parsing.
constexpr qsizetype kClipboardByteLimit = qsizetype(64) * 1024 * 1024;

int roundedCoordinate(qreal value)
{
    return int(std::round(value));
}

// The line that shows where a dragged section will land; it only fills itself with the colour it was given.
class SectionDropLine : public QWidget
{
public:
    // Mouse events pass through the line to the widgets under it. It stays hidden until
    // showDropMarker places it.
    explicit SectionDropLine(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("effectControlsDropMarker"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

    // Set by showDropMarker before each show.
    QColor color;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), color); }
};

// The line is centred on the edge it marks: it runs from edgeY - 1 to edgeY + 1.
constexpr int kDropLineThickness = 2;

// Returns an empty string when the application has no clipboard.
QString clipboardText()
{
    const QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard ? clipboard->text() : QString();
}

} // namespace

// Reads a fresh snapshot and returns without a menu if the effect is no longer on the panel's
// layer. A linear scan finds the effect's position, which enables the move entries. With three
// effects, the first has Move Up disabled and the last has Move Down disabled. The handlers
// capture only ids, because the snapshot ends with this call.
void EffectControlsPanel::showEffectMenu(model::Id effectId, const QPoint& globalPos)
{
    const model::ProjectSnapshot snapshot = projectSnapshot();
    const model::Layer* layer = snapshot.layerById(m_compId, m_layerId);
    const model::Effect* effect = layer ? layer->effectById(effectId) : nullptr;
    if (!effect)
        return;
    // The effect was found above, so the scan stops at a valid index below count.
    qsizetype index = 0;
    while (index < layer->effects.size() && layer->effects[index].id != effectId)
        ++index;
    const qsizetype count = layer->effects.size();

    QMenu menu(m_content);
    menu.setObjectName(QStringLiteral("effectMenu"));
    // Each handler is connected with the panel as its context, so the connection ends if the panel
    // is destroyed.
    const auto add = [&](const QString& text, bool enabled, auto handler) {
        QAction* entry = menu.addAction(text);
        entry->setEnabled(enabled);
        connect(entry, &QAction::triggered, this, handler);
    };
    add(tr("Rename…"), true, [this, effectId] { renameEffect(effectId); });
    add(tr("Reset"), true, [this, effectId] { resetEffect(effectId); });
    menu.addSeparator();
    add(tr("Duplicate"), true, [this, effectId] {
        if (model::Project* p = project())
            p->duplicateEffect(m_compId, m_layerId, effectId);
    });
    add(tr("Copy"), true, [this, effectId] { copyEffect(effectId); });
    // This substring test only enables the entry. pasteEffects still parses the clipboard and may
    // reject it.
    add(tr("Paste"), clipboardText().contains(QLatin1String("effects")), [this] { pasteEffects(); });
    menu.addSeparator();
    // The target index is the position the menu saw when it opened. reorderEffect decides what to
    // do if the list has changed since.
    add(tr("Move Up"), index > 0, [this, effectId, index] { moveEffect(effectId, int(index) - 1); });
    add(tr("Move Down"), index < count - 1, [this, effectId, index] { moveEffect(effectId, int(index) + 1); });
    menu.addSeparator();
    menu.addAction(tr("Save as Preset…"))->setEnabled(false);
    add(tr("Remove"), true, [this, effectId] {
        if (model::Project* p = project())
            p->removeEffects(m_compId, m_layerId, {effectId});
    });
    execMenu(&menu, globalPos);
}

// Fills the prompt with the instance name, else the descriptor's display name, else the match
// name. If the user cancels askText, nothing changes.
void EffectControlsPanel::renameEffect(model::Id effectId)
{
    const model::ProjectSnapshot snapshot = projectSnapshot();
    const model::Layer* layer = snapshot.layerById(m_compId, m_layerId);
    const model::Effect* effect = layer ? layer->effectById(effectId) : nullptr;
    if (!effect)
        return;
    QString text = effect->name;
    if (text.isEmpty()) {
        const core::EffectDescriptor* descriptor = effects::EffectRegistry::instance().descriptor(effect->matchName);
        text = descriptor ? descriptor->displayName : effect->matchName;
    }
    if (!askText(dialogParent(), tr("Rename Effect"), tr("Name:"), text))
        return;
    // A blank name is stored empty, and the section shows the display name again.
    if (model::Project* p = project())
        p->setEffectName(m_compId, m_layerId, effectId, text.trimmed());
}

// Returns false when there is no project or when the project refuses the reset.
bool EffectControlsPanel::resetEffect(model::Id effectId)
{
    model::Project* p = project();
    return p && p->resetEffect(m_compId, m_layerId, effectId);
}

// index is the target position in the layer's effect list and is passed unchanged to
// reorderEffect. Returns false without a project.
bool EffectControlsPanel::moveEffect(model::Id effectId, int index)
{
    model::Project* p = project();
    return p && p->reorderEffect(m_compId, m_layerId, effectId, index);
}

// Writes the effect as compact JSON text, which is the form pasteEffects parses back.
void EffectControlsPanel::copyEffect(model::Id effectId)
{
    model::Project* p = project();
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!p || !clipboard)
        return;
    const QJsonObject fragment = p->copyEffects(m_compId, m_layerId, {effectId});
    clipboard->setText(QString::fromUtf8(QJsonDocument(fragment).toJson(QJsonDocument::Compact)));
}

// Needs a shown layer (m_layerId is not 0). Returns the ids the project added, or an empty list
// when the clipboard is too large, is not a JSON object, or is refused.
QList<model::Id> EffectControlsPanel::pasteEffects()
{
    model::Project* p = project();
    if (!p || m_layerId == 0)
        return {};
    const QString text = clipboardText();
    // UTF-8 never takes fewer bytes than UTF-16 code units: the cheap test first.
    if (text.size() > kClipboardByteLimit)
        return {};
    const QByteArray bytes = text.toUtf8();
    // n UTF-16 units can grow to as many as 3n bytes, so text that passed the first test can fail
    // here. For example, 30 million CJK characters become about 90 million bytes, which is more
    // than the 67,108,864-byte limit.
    if (bytes.size() > kClipboardByteLimit)
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    // Invalid JSON, an array or an empty clipboard pastes nothing and shows no message.
    if (!document.isObject())
        return {};
    QList<QString> warnings;
    const QList<model::Id> ids = p->pasteEffects(m_compId, m_layerId, document.object(), &warnings);
    // A message appears only when nothing was pasted. Warnings from a partial paste are dropped.
    if (ids.isEmpty() && !warnings.isEmpty())
        showStatus(warnings.first());
    return ids;
}

// The payload is the effect id as decimal text, which parseEffectInstanceId reads back. The object
// is handed to QDrag, which takes ownership of it.
QMimeData* EffectControlsPanel::instanceMimeData(model::Id effectId)
{
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(effectInstanceMimeType), QByteArray::number(effectId));
    return data;
}

// QDrag::exec blocks in its own event loop until the drag ends. Only a move is offered.
void EffectControlsPanel::runHeaderDrag(QDrag* drag)
{
    drag->exec(Qt::MoveAction);
}

// A left press records where it happened and on which header. A move on the same header far enough
// away starts a drag. A release forgets the press. Only the move that starts a drag is consumed;
// every other event still reaches the header.
bool EffectControlsPanel::headerEvent(model::Id effectId, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        // Global coordinates, compared with the global positions of later moves.
        m_pressX = roundedCoordinate(mouse->globalPosition().x());
        m_pressY = roundedCoordinate(mouse->globalPosition().y());
        m_pressEffect = effectId;
        // The header still gets the press: it opens and closes the section.
        focusEffect(effectId);
        return false;
    }
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (!(mouse->buttons() & Qt::LeftButton) || m_pressEffect != effectId)
            return false;
        // This is the sum of the horizontal and vertical distances, and it must reach twice the
        // platform drag distance. If that distance is 10, moving 12 right and 7 down (19) is still
        // a click, and 12 right and 8 down (20) starts a drag.
        const int distance = std::abs(roundedCoordinate(mouse->globalPosition().x()) - m_pressX) +
                             std::abs(roundedCoordinate(mouse->globalPosition().y()) - m_pressY);
        if (distance < 2 * QApplication::startDragDistance())
            return false;
        // Cleared before the drag, so moves after the drag ends need a new press to start another
        // one.
        m_pressEffect = 0;
        auto* drag = new QDrag(m_content);
        drag->setMimeData(instanceMimeData(effectId));
        // Set for exactly as long as exec runs, so acceptsDrag can recognise the panel's own drag.
        m_draggedEffect = effectId;
        runHeaderDrag(drag);
        m_draggedEffect = 0;
        // A drag that ended outside the panel never told the content it left.
        hideDropMarker();
        return true;
    }
    case QEvent::MouseButtonRelease:
        m_pressEffect = 0;
        return false;
    default:
        return false;
    }
}

// Nothing is accepted without a shown layer. A new-effect payload is accepted from any source. An
// instance payload is accepted only if Qt reports a source widget in this application, or this
// panel is running its own drag.
bool EffectControlsPanel::acceptsDrag(const QDropEvent* event) const
{
    if (m_layerId == 0)
        return false;
    const QMimeData* data = event->mimeData();
    if (data->hasFormat(QString::fromLatin1(effectMimeType)))
        return true;
    // Instance ids mean something only to the process that wrote them.
    return data->hasFormat(QString::fromLatin1(effectInstanceMimeType)) && (event->source() || m_draggedEffect != 0);
}

// Removes only the focused effect, and only if it is still shown on the panel. Then it drops that
// effect's property refs on this layer from the selection. The prefix ends in a slash, so for
// effect 7 "effects/70/..." is kept. setProperties is called only when something was actually
// removed.
bool EffectControlsPanel::deleteSelectedEffects()
{
    model::Project* p = project();
    services::Session* current = session();
    const model::Id effectId = m_focusedEffect;
    if (!p || !current || m_layerId == 0 || effectId == 0 || !m_effectIds.contains(effectId))
        return false;
    if (!p->removeEffects(m_compId, m_layerId, {effectId}))
        return false;
    // The removed effect's properties leave the selection with it.
    if (model::Selection* selection = current->selection()) {
        const QString prefix = QStringLiteral("effects/%1/").arg(effectId);
        QList<model::PropertyRef> kept;
        for (const model::PropertyRef& ref : selection->properties()) {
            if (ref.compId != m_compId || ref.layerId != m_layerId || !ref.path.startsWith(prefix))
                kept.append(ref);
        }
        if (kept.size() != selection->properties().size())
            selection->setProperties(kept);
    }
    return true;
}

// The keypad flag is masked out, so the keypad's Delete works like the main one. Only an
// unmodified Delete or Backspace, Ctrl+D and Ctrl+V are handled.
bool EffectControlsPanel::editKeyEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    const bool remove = (key == Qt::Key_Delete || key == Qt::Key_Backspace) && modifiers == Qt::NoModifier;
    const bool duplicate = key == Qt::Key_D && modifiers == Qt::ControlModifier;
    const bool paste = key == Qt::Key_V && modifiers == Qt::ControlModifier;
    if (!remove && !duplicate && !paste)
        return false;
    // The panel keeps a selection of its own: while the user works here, the window's edit keys must not reach the
    // timeline's layers, whatever is selected there.
    event->accept();
    // The ShortcutOverride is accepted so the window's shortcut does not fire. Only the KeyPress
    // that follows acts, so one key stroke runs its command once.
    if (event->type() != QEvent::KeyPress)
        return true;
    // A control that leaves the key alone (a slider, a curve without a chosen point) does not act on its effect.
    const QWidget* focus = QApplication::focusWidget();
    for (const EffectSection& record : std::as_const(m_sections)) {
        const QWidget* controls = record.section ? record.section->content() : nullptr;
        if (focus && controls && (controls == focus || controls->isAncestorOf(focus)))
            return true;
    }
    // Backspace removes just as Delete does. Duplicate also requires the focused effect to still
    // be on the panel.
    if (remove) {
        deleteSelectedEffects();
    } else if (paste) {
        pasteEffects();
    } else if (model::Project* p = project(); p && m_focusedEffect != 0 && m_effectIds.contains(m_focusedEffect)) {
        p->duplicateEffect(m_compId, m_layerId, m_focusedEffect);
    }
    return true;
}

// Receives the content widget's events through the panel's event filter. Returning true consumes
// the event.
bool EffectControlsPanel::contentEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
        return editKeyEvent(static_cast<QKeyEvent*>(event));
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (!acceptsDrag(drag)) {
            hideDropMarker();
            return false;
        }
        // The proposed action is accepted before the marker is placed, so the cursor shows that a
        // drop is possible.
        drag->acceptProposedAction();
        // A new effect goes to the end; only a moved section has a place to show.
        const QMimeData* data = drag->mimeData();
        if (data->hasFormat(QString::fromLatin1(effectMimeType)))
            hideDropMarker();
        else
            showDropMarker(parseEffectInstanceId(data->data(QString::fromLatin1(effectInstanceMimeType))),
                           roundedCoordinate(drag->position().y()));
        return true;
    }
    case QEvent::DragLeave:
        hideDropMarker();
        return false;
    case QEvent::Drop: {
        // The marker goes first, so it also disappears when the drop is rejected.
        hideDropMarker();
        auto* drop = static_cast<QDropEvent*>(event);
        if (!acceptsDrag(drop))
            return false;
        if (drop->mimeData()->hasFormat(QString::fromLatin1(effectMimeType)))
            dropEffect(drop);
        else
            dropInstance(drop);
        return true;
    }
    default:
        return false;
    }
}

// The payload is the effect identifier as UTF-8 text. An added effect gets focus, which marks its
// strip and selects its properties.
void EffectControlsPanel::dropEffect(QDropEvent* event)
{
    model::Project* p = project();
    const QString effectId = QString::fromUtf8(event->mimeData()->data(QString::fromLatin1(effectMimeType)));
    if (!p || m_layerId == 0)
        return;
    // An id the project cannot add still ends the drop, with nothing changed.
    if (const model::Id added = p->addEffect(m_compId, m_layerId, effectId, -1)) {
        focusEffect(added);
        event->acceptProposedAction();
    }
}

// An unreadable payload parses to 0, and the drop is then neither carried out nor accepted.
void EffectControlsPanel::dropInstance(QDropEvent* event)
{
    const model::Id dragged =
        parseEffectInstanceId(event->mimeData()->data(QString::fromLatin1(effectInstanceMimeType)));
    if (dragged == 0)
        return;
    moveEffect(dragged, instanceDropIndex(dragged, roundedCoordinate(event->position().y())));
    event->acceptProposedAction();
}

// Counts the sections, other than the dragged one, whose vertical midpoint lies above y. The count
// is the place the dragged effect takes among the others. Example: A has its middle at 20, B is
// dragged, C has its middle at 120, and y is 80. Only A is counted, so the index is 1 and B goes
// after A.
int EffectControlsPanel::instanceDropIndex(model::Id dragged, int y) const
{
    int index = 0;
    for (const model::Id id : std::as_const(m_effectIds)) {
        const PanelSection* section = id == dragged ? nullptr : sectionOf(id);
        if (section && section->mapTo(m_content, QPoint(0, section->height() / 2)).y() < y)
            ++index;
    }
    return index;
}

// Collects the other sections in panel order. The marker hides when the id cannot be parsed or no
// other section exists.
void EffectControlsPanel::showDropMarker(model::Id dragged, int y)
{
    QList<const PanelSection*> others;
    for (const model::Id id : std::as_const(m_effectIds)) {
        if (const PanelSection* section = id == dragged ? nullptr : sectionOf(id))
            others.append(section);
    }
    if (dragged == 0 || others.isEmpty()) {
        hideDropMarker();
        return;
    }
    // The line sits on the edge the section will land against: above the first other section, else under the last
    // one it passes.
    const int index = instanceDropIndex(dragged, y);
    // An index of 2 puts the line under the second of the other sections.
    const PanelSection* edge = others.at(index == 0 ? 0 : index - 1);
    const QPoint topLeft = edge->mapTo(m_content, QPoint(0, 0));
    const int edgeY = index == 0 ? topLeft.y() : topLeft.y() + edge->height();
    // Created once, as a child of the content widget. That widget outlives rebuilds, so the marker
    // does too.
    if (!m_dropMarker)
        m_dropMarker = new SectionDropLine(m_content);
    // m_dropMarker is only ever created here, as a SectionDropLine, so the cast holds.
    auto* line = static_cast<SectionDropLine*>(m_dropMarker.data());
    // The colour is read at each show, so a theme change between drags is picked up.
    line->color = Theme::color(Theme::accent);
    line->setGeometry(topLeft.x(), edgeY - kDropLineThickness / 2, edge->width(), kDropLineThickness);
    // Raised so the line paints over the sections it borders.
    line->raise();
    line->show();
    line->update();
}

// Does nothing before the first marker has been created.
void EffectControlsPanel::hideDropMarker()
{
    if (m_dropMarker)
        m_dropMarker->hide();
}

} // namespace qv::ui

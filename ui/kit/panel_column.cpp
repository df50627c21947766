/*
 * A fixed-range-width, vertically scrolling column of collapsible PanelSection widgets. Sections
 * sit in a zero-margin layout above a trailing stretch, and the column reacts to their toggle,
 * solo and header-menu signals. In solo mode, expanding one section collapses the others. m_batch
 * makes the toggled handler ignore changes the column makes itself, so each column operation emits
 * one stateChanged. An event filter on the body keeps the minimum width tracking the body's needs,
 * within 220..480.
 */
#include "ui/kit/panel_column.h"

#include "ui/kit/panel_section.h"
#include "ui/kit/theme.h"

#include <QEvent>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace qv::ui {

namespace {

class ColumnBody : public QWidget
{
public:
    ColumnBody() { Theme::updateOnChange(this); }

protected:
    // The body fills its whole rect with the panel colour, including the area under the stretch.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Theme::color(Theme::panel));
    }
};

constexpr int kMinimumWidth = 220;
constexpr int kMaximumWidth = 480;

} // namespace

PanelColumn::PanelColumn(QWidget* parent) : QScrollArea(parent)
{
    m_body = new ColumnBody;
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_bodyLayout->setSpacing(0);
    // The stretch is always the last layout item; insertSection relies on this to insert before
    // it.
    m_bodyLayout->addStretch(1);
    setWidgetResizable(true);
    setWidget(m_body);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setMinimumWidth(kMinimumWidth);
    setMaximumWidth(kMaximumWidth);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    // The filter sees the body's layout requests so the width can follow its contents.
    m_body->installEventFilter(this);
}

PanelColumn::~PanelColumn()
{
    // The sections die with the body after this; their signals must not reach a half-destroyed column.
    for (PanelSection* section : std::as_const(m_sections))
        disconnect(section, nullptr, this, nullptr);
    m_sections.clear();
}

void PanelColumn::addSection(PanelSection* section)
{
    insertSection(int(m_sections.size()), section);
}

void PanelColumn::insertSection(int index, PanelSection* section)
{
    // Null and duplicate sections are ignored.
    if (!section || m_sections.contains(section))
        return;
    index = std::clamp(index, 0, int(m_sections.size()));
    const int layoutIndex =
        index < m_sections.size() ? m_bodyLayout->indexOf(m_sections.at(index)) : m_bodyLayout->count() - 1;
    m_sections.insert(index, section);
    m_bodyLayout->insertWidget(layoutIndex, section);

    connect(section, &PanelSection::toggled, this, [this, section](bool expanded) {
        if (m_batch)
            return;
        // Only an expanding section in solo mode collapses the others. Any other toggle is just
        // reported.
        if (expanded && m_solo)
            soloSection(section);
        else
            emit stateChanged();
    });
    connect(section, &PanelSection::soloRequested, this, [this, section] { soloSection(section); });
    connect(section, &PanelSection::headerContextMenuRequested, this,
            [this, section](const QPoint& globalPos) { showHeaderMenu(section, globalPos); });
    // Removing the pointer on destruction means later loops never touch a deleted section.
    connect(section, &QObject::destroyed, this, [this, section] { m_sections.removeAll(section); });
}

QSize PanelColumn::sizeHint() const
{
    return {280, 600};
}

QSize PanelColumn::minimumSizeHint() const
{
    return {kMinimumWidth, 120};
}

bool PanelColumn::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_body && event->type() == QEvent::LayoutRequest)
        updateMinimumWidth();
    return QScrollArea::eventFilter(watched, event);
}

void PanelColumn::updateMinimumWidth()
{
    // The scroll bar's width is counted whether or not it shows, so the column does not jump when it appears.
    const int needed = m_body->minimumSizeHint().width() + 2 * frameWidth() + verticalScrollBar()->sizeHint().width();
    const int width = std::clamp(needed, kMinimumWidth, kMaximumWidth);
    if (width != minimumWidth())
        setMinimumWidth(width);
}

void PanelColumn::soloSection(PanelSection* section)
{
    if (!section)
        return;
    // Restoring the previous flag lets a call made inside an outer batch leave stateChanged to
    // that batch.
    const bool wasBatch = m_batch;
    m_batch = true;
    for (PanelSection* other : std::as_const(m_sections))
        other->setCollapsed(other != section);
    m_batch = wasBatch;
    // This scrolls the column so the solo section's header is visible, with no margins.
    ensureWidgetVisible(section->header(), 0, 0);
    if (!wasBatch)
        emit stateChanged();
}

void PanelColumn::setAllCollapsed(bool collapsed)
{
    // The per-section toggles are silenced, and a single stateChanged follows the loop.
    m_batch = true;
    for (PanelSection* section : std::as_const(m_sections))
        section->setCollapsed(collapsed);
    m_batch = false;
    emit stateChanged();
}

void PanelColumn::showHeaderMenu(PanelSection* section, const QPoint& globalPos)
{
    // Not a child of the column: an owner may rebuild (delete) the column while the menu runs.
    QMenu menu;
    QAction* soloAction = menu.addAction(tr("Solo Mode"));
    soloAction->setCheckable(true);
    soloAction->setChecked(m_solo);
    menu.addSeparator();
    QAction* expandAction = menu.addAction(tr("Expand All"));
    expandAction->setEnabled(!m_solo);
    QAction* collapseAction = menu.addAction(tr("Collapse All"));

    // exec runs an event loop that may delete the column, so alive is checked before any member is
    // used.
    const QPointer<PanelColumn> alive(this);
    QAction* chosen = menu.exec(globalPos);
    if (!chosen || !alive)
        return;
    if (chosen == soloAction) {
        // Turning solo on from an expanded section's header keeps that section open and collapses
        // the rest.
        if (!m_solo && section && m_sections.contains(section) && !section->isCollapsed()) {
            m_solo = true;
            soloSection(section);
            emit soloModeChanged(true);
            return;
        }
        // Otherwise the mode flips. Turning it on keeps the first expanded section; if none is
        // expanded, soloSection gets null and changes nothing.
        m_solo = !m_solo;
        if (m_solo) {
            const auto expanded = std::find_if(m_sections.cbegin(), m_sections.cend(),
                                               [](const PanelSection* s) { return !s->isCollapsed(); });
            // Inside a batch, so the one stateChanged below covers both the sections and the mode.
            m_batch = true;
            soloSection(expanded != m_sections.cend() ? *expanded : nullptr);
            m_batch = false;
        }
        emit soloModeChanged(m_solo);
        emit stateChanged();
    } else if (chosen == expandAction && !m_solo) {
        setAllCollapsed(false);
    } else if (chosen == collapseAction) {
        setAllCollapsed(true);
    }
}

} // namespace qv::ui

/*
 * A line edit that reports its text through searchChanged after a typing pause, or at once on
 * Return, the clear action or Escape, and also when the chosen named field changes. Typing
 * restarts a single-shot timer whose timeout calls commitSearch. commitSearch remembers the last
 * text and field index it reported and drops repeats, so these several paths never report the same
 * pair twice in a row. The leading action either commits or, when field names are set, opens a
 * menu for choosing the field, which also renames the placeholder.
 */
#include "ui/kit/search_field.h"

#include "ui/kit/text_formats.h"
#include "ui/kit/theme_icons.h"

#include <QAction>
#include <QActionGroup>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>

namespace qv::ui {

SearchField::SearchField(QWidget* parent) : QLineEdit(parent), m_placeholderBase(tr("Search"))
{
    m_delay = new QTimer(this);
    m_delay->setSingleShot(true);
    // The default is 250 ms, changeable through setSearchDelay. textEdited restarts the timer, so
    // only a pause this long after the last keystroke commits.
    m_delay->setInterval(250);
    connect(m_delay, &QTimer::timeout, this, &SearchField::commitSearch);

    m_searchAction = addAction(Theme::icon(QStringLiteral("search")), QLineEdit::LeadingPosition);
    m_searchAction->setToolTip(tr("Search"));
    // Without field names the icon acts as a search button; with them it opens the field menu.
    connect(m_searchAction, &QAction::triggered, this, [this] {
        if (m_fieldNames.isEmpty())
            commitSearch();
        else
            showFieldMenu();
    });

    m_clearAction = addAction(Theme::icon(QStringLiteral("close")), QLineEdit::TrailingPosition);
    m_clearAction->setToolTip(tr("Clear the search"));
    m_clearAction->setVisible(false);
    connect(m_clearAction, &QAction::triggered, this, [this] {
        clear();
        commitSearch();
        setFocus();
    });

    // textChanged also fires for clear() and setText, so the clear action tracks every change. The
    // delay starts only on user edits through textEdited.
    connect(this, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_clearAction->setVisible(!text.isEmpty()); });
    connect(this, &QLineEdit::textEdited, m_delay, qOverload<>(&QTimer::start));
    connect(this, &QLineEdit::returnPressed, this, &SearchField::commitSearch);

    setAccessibleName(tr("Search"));
    updatePlaceholder();
}

void SearchField::setPlaceholderBase(const QString& text)
{
    m_placeholderBase = text;
    updatePlaceholder();
}

void SearchField::setSearchDelay(int milliseconds)
{
    m_delay->setInterval(milliseconds);
}

int SearchField::searchDelay() const
{
    return m_delay->interval();
}

void SearchField::setFieldNames(const QStringList& names)
{
    m_fieldNames = names;
    // An index that no longer fits the new list resets to 0, even for an empty list, where
    // updatePlaceholder then falls back to the base text.
    if (m_fieldIndex < 0 || m_fieldIndex >= names.size())
        m_fieldIndex = 0;
    updatePlaceholder();
}

void SearchField::commitSearch()
{
    // Stopping the timer cancels a pending delayed commit, because this call already reports the
    // current text.
    m_delay->stop();
    const QString current = text();
    if (current == m_reportedText && m_fieldIndex == m_reportedField)
        return;
    m_reportedText = current;
    m_reportedField = m_fieldIndex;
    emit searchChanged(current, m_fieldIndex);
}

void SearchField::showFieldMenu()
{
    if (m_fieldNames.isEmpty())
        return;
    QMenu menu(this);
    // The exclusive group is owned by the menu and is destroyed with it; it keeps a single check
    // mark, on the current field.
    auto* group = new QActionGroup(&menu);
    group->setExclusive(true);
    for (int i = 0; i < m_fieldNames.size(); ++i) {
        QAction* action = menu.addAction(escapeMnemonics(m_fieldNames[i]));
        action->setCheckable(true);
        action->setChecked(i == m_fieldIndex);
        action->setData(i);
        group->addAction(action);
    }
    // The menu opens under the field's bottom-left corner, and exec blocks until a choice is made.
    // A null result means the menu was dismissed.
    const QAction* chosen = menu.exec(mapToGlobal(QPoint(0, height())));
    if (!chosen)
        return;
    bool ok = false;
    const int index = chosen->data().toInt(&ok);
    // Choosing the field that is already current changes nothing and reports nothing.
    if (!ok || index < 0 || index >= m_fieldNames.size() || index == m_fieldIndex)
        return;
    m_fieldIndex = index;
    updatePlaceholder();
    emit fieldChanged(index);
    // The text is unchanged but the field is new, so the pair differs from the last one reported
    // and commitSearch emits it.
    commitSearch();
}

void SearchField::updatePlaceholder()
{
    if (m_fieldIndex >= 0 && m_fieldIndex < m_fieldNames.size())
        setPlaceholderText(tr("Search: %1").arg(m_fieldNames[m_fieldIndex]));
    else
        setPlaceholderText(m_placeholderBase);
}

void SearchField::keyPressEvent(QKeyEvent* event)
{
    // Escape with text present clears it and reports at once, and the key is consumed, so a
    // surrounding dialog stays open.
    if (event->key() == Qt::Key_Escape) {
        if (text().isEmpty()) {
            // Goes on to the parent: a dialog closes, a panel may react.
            event->ignore();
            return;
        }
        clear();
        commitSearch();
        event->accept();
        return;
    }
    // Alt+Down opens the field menu from the keyboard, but only when there are names to choose
    // from.
    if (event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier) && !m_fieldNames.isEmpty()) {
        showFieldMenu();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

} // namespace qv::ui

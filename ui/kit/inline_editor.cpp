/*
 * Opens, closes and keys the inline line editor. Opening installs the filter that the two closing
 * functions remove again. takeInlineEditor hands back the text and focus state for the caller to
 * apply and defers the deletion, while discardInlineEditor deletes at once and returns nothing.
 */
#include "ui/kit/inline_editor.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace qv::ui {

void showInlineEditor(QLineEdit* editor, QObject* filter, const QString& currentText, const QString& initialText)
{
    if (initialText.isEmpty()) {
        editor->setText(currentText);
        editor->selectAll();
    } else {
        editor->setText(initialText);
        // The typed character replaces the old value rather than going into a selection: typing 5
        // leaves the text "5" with the cursor at 1.
        editor->setCursorPosition(int(initialText.size()));
    }
    editor->installEventFilter(filter);
    editor->show();
    editor->raise();
    editor->setFocus(Qt::OtherFocusReason);
}

ClosedInlineEditor takeInlineEditor(QPointer<QLineEdit>& editor, QObject* filter)
{
    QLineEdit* closing = editor.data();
    ClosedInlineEditor closed{closing->text(), closing->hasFocus()};
    editor.clear();
    closing->removeEventFilter(filter);
    closing->hide();
    // Deferred deletion keeps the object alive while an event handler further up the current call
    // stack may still be using it.
    closing->deleteLater();
    return closed;
}

void discardInlineEditor(QPointer<QLineEdit>& editor, QObject* filter)
{
    if (QLineEdit* open = editor.data()) {
        editor.clear();
        open->removeEventFilter(filter);
        delete open;
    }
}

bool handleInlineEditorKey(QEvent* event, const std::function<void(bool apply)>& close)
{
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    const bool cancel = key == Qt::Key_Escape;
    const bool apply = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (!cancel && !apply)
        return false;
    // Accepting ShortcutOverride stops the window's shortcut and lets the key arrive again as a
    // KeyPress. The editor closes only on that KeyPress, so it closes once.
    if (event->type() == QEvent::ShortcutOverride)
        event->accept();
    else
        close(apply);
    return true;
}

} // namespace qv::ui

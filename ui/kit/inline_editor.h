// The small line editor that opens over a value field: filling and showing it, taking it down, and the keys every
// such editor treats alike.
#pragma once

#include <QPointer>
#include <QString>

class QEvent;
class QLineEdit;
class QObject;

namespace qv::ui {

// Fills the editor (the current text selected, or the typed first character with the cursor after it), watches it
// through filter, shows it and gives it the focus.
void showInlineEditor(QLineEdit* editor, QObject* filter, const QString& currentText, const QString& initialText);

struct ClosedInlineEditor
{
    QString text;
    bool hadFocus = false;
};

// Clears the pointer first, so a focus change while the editor goes cannot close it twice; the editor is deleted
// later.
ClosedInlineEditor takeInlineEditor(QPointer<QLineEdit>& editor, QObject* filter);

enum class InlineEditorKey {
    Other,
    // Handled already: a shortcut override for a key the editor keeps from the window's shortcuts.
    Taken,
    Cancel,
    Apply,
};

// Escape cancels, Return and Enter apply; both are kept from the window's shortcuts.
InlineEditorKey inlineEditorKey(QEvent* event);

} // namespace qv::ui

// The small line editor that opens over a value field: filling and showing it, taking it down, and the keys every
// such editor treats alike.
#pragma once

#include <QPointer>
#include <QString>

#include <functional>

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

// Deletes an editor still open when its field goes, without applying it.
void discardInlineEditor(QPointer<QLineEdit>& editor, QObject* filter);

// Escape closes without applying, Return and Enter apply; both are kept from the window's shortcuts. True when the
// event was one of them and is handled.
bool handleInlineEditorKey(QEvent* event, const std::function<void(bool apply)>& close);

} // namespace qv::ui

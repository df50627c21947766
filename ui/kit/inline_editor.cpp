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
    closing->deleteLater();
    return closed;
}

InlineEditorKey inlineEditorKey(QEvent* event)
{
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
        return InlineEditorKey::Other;
    const int key = static_cast<QKeyEvent*>(event)->key();
    const bool cancel = key == Qt::Key_Escape;
    const bool apply = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (!cancel && !apply)
        return InlineEditorKey::Other;
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return InlineEditorKey::Taken;
    }
    return cancel ? InlineEditorKey::Cancel : InlineEditorKey::Apply;
}

} // namespace qv::ui

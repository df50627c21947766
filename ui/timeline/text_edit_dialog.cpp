/*
 * Edits text in a plain editor. text() returns the exact given string while the editor still holds
 * what it first showed, and otherwise the edited text.
 */
#include "ui/timeline/text_edit_dialog.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace qv::ui {

TextEditDialog::TextEditDialog(const QString& text, QWidget* parent) : TimelineDialog(tr("Source Text"), parent)
{
    auto* layout = new QVBoxLayout(this);
    m_edit = new QPlainTextEdit(this);
    m_edit->setPlainText(text);
    m_given = text;
    m_shown = m_edit->toPlainText();
    m_edit->setMinimumSize(360, 140);
    m_edit->selectAll();
    layout->addWidget(m_edit);
    addOkCancel(this, layout);
}

QString TextEditDialog::text() const
{
    const QString edited = m_edit->toPlainText();
    // Comparing against the editor's own first rendering rather than the input keeps untouched
    // text byte for byte.
    return edited == m_shown ? m_given : edited;
}

} // namespace qv::ui

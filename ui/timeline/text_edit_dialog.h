// TextEditDialog: edits a text layer's source text as plain text.
#pragma once

#include "ui/timeline/timeline_dialog.h"

class QPlainTextEdit;

namespace qv::ui {

class TextEditDialog : public TimelineDialog
{
    Q_OBJECT

public:
    TextEditDialog(const QString& text, QWidget* parent);

    QString text() const;

private:
    QPlainTextEdit* m_edit = nullptr;
};

} // namespace qv::ui

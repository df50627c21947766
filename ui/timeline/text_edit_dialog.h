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
    // The editor gives line breaks and no-break spaces back its own way; text left as shown returns as given.
    QString m_given;
    QString m_shown;
};

} // namespace qv::ui

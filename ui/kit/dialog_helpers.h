// The message dialog with named buttons and the one-line text question, run through execDialog.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace qv::ui {

// The index of the pressed button, or -1 when closed without one. The text and details show as plain text.
int messageDialog(QWidget* parent, const QString& title, const QString& text, const QStringList& buttons,
                  const QString& details = QString());
// A message with the single button "OK".
void showMessage(QWidget* parent, const QString& title, const QString& text, const QString& details = QString());

// On OK stores the edited text and returns true; otherwise leaves text as it was.
bool askText(QWidget* parent, const QString& title, const QString& label, QString& text);

} // namespace qv::ui

/*
 * Builds the application's message and text-input dialogs on the stack and runs each through
 * execDialog, so that dialog hooks, when set, can replace the modal loop. The message dialog turns
 * the pressed button into its index through the dialog's result code.
 */
#include "ui/kit/dialog_helpers.h"

#include "ui/kit/dialog_hooks.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv::ui {

int messageDialog(QWidget* parent, const QString& title, const QString& text, const QStringList& buttons,
                  const QString& details)
{
    // The dialog lives on the stack. Its layout, labels and buttons are parented to it and are
    // deleted with it when the function returns.
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("messageDialog"));
    dialog.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(16, 16, 16, 12);
    layout->setSpacing(8);

    // Messages quote file and layer names; none of them may be read as markup.
    auto* label = new QLabel(text, &dialog);
    label->setObjectName(QStringLiteral("messageText"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setMinimumWidth(360);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(label);

    if (!details.isEmpty()) {
        auto* box = new QPlainTextEdit(&dialog);
        box->setObjectName(QStringLiteral("messageDetails"));
        box->setPlainText(details);
        box->setReadOnly(true);
        box->setMinimumHeight(120);
        layout->addWidget(box);
    }

    // The box's own accepted and rejected signals stay unused: each button ends the dialog with its index + 1.
    auto* buttonBox = new QDialogButtonBox(&dialog);
    for (int i = 0; i < buttons.size(); ++i) {
        auto* button = new QPushButton(buttons.at(i));
        button->setObjectName(QStringLiteral("messageButton%1").arg(i));
        // Only the first button is the accepting, default button, so Enter presses it.
        buttonBox->addButton(button, i == 0 ? QDialogButtonBox::AcceptRole : QDialogButtonBox::ActionRole);
        if (i == 0)
            button->setDefault(true);
        // done(i + 1) keeps result 0 for a close without a button. Example: the second button
        // returns done(2), so the function returns 1; Escape or the close box gives 0, so it
        // returns -1.
        QObject::connect(button, &QPushButton::clicked, &dialog, [&dialog, i] { dialog.done(i + 1); });
    }
    layout->addWidget(buttonBox);

    return execDialog(&dialog) - 1;
}

void showMessage(QWidget* parent, const QString& title, const QString& text, const QString& details)
{
    // The result is discarded, since the only choice is the single OK button.
    messageDialog(parent, title, text, {QCoreApplication::translate("qv::ui", "OK")}, details);
}

bool askText(QWidget* parent, const QString& title, const QString& label, QString& text)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("textInputDialog"));
    dialog.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(label, &dialog));
    auto* edit = new QLineEdit(text, &dialog);
    edit->setObjectName(QStringLiteral("textInput"));
    edit->setMinimumWidth(280);
    // The preset text is selected, so typing replaces it.
    edit->selectAll();
    layout->addWidget(edit);
    auto* buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttonBox, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttonBox, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttonBox);

    // text is written only on acceptance; otherwise the caller's string stays as it was.
    if (execDialog(&dialog) != QDialog::Accepted)
        return false;
    text = edit->text();
    return true;
}

} // namespace qv::ui

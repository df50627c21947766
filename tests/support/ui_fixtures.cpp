/*
 * Implements ScriptedDialogs and the UiSessionTest helpers. The ScriptedDialogs constructor saves
 * the process-wide dialog hooks and replaces each one with a lambda that records what was asked
 * and takes the next queued answer, first in, first out; the destructor restores the saved hooks.
 * clickButton, fillText, close, choosePaths and the pickMenu methods only queue answers, so they
 * must be called before the code that opens the dialog, file choice or menu. UiSessionTest wires
 * its context callbacks to append to recorded.
 */
#include "support/ui_fixtures.h"

#include "model/composition.h"
#include "model/document/layer_placement.h"
#include "model/document/project.h"
#include "model/item.h"

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

namespace qv::test {

namespace {

// Removes mnemonic ampersands but keeps a doubled one as a literal: "Save && &Close" becomes "Save
// & Close". The \x01 placeholder protects each && while the single ampersands are removed.
QString plainText(QString text)
{
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return text;
}

// Entries of the menu and its submenus, depth first.
void collectEntries(QMenu* menu, const QString& prefix, QList<QAction*>* actions, QStringList* texts)
{
    for (QAction* action : menu->actions()) {
        if (action->isSeparator())
            continue;
        const QString text = prefix + plainText(action->text());
        if (QMenu* sub = action->menu()) {
            // A submenu adds its own entries under "Title/" but not itself, so only leaf actions
            // can be picked.
            collectEntries(sub, text + QLatin1Char('/'), actions, texts);
            continue;
        }
        actions->append(action);
        texts->append(text);
    }
}

} // namespace

ScriptedDialogs::ScriptedDialogs() : m_saved(ui::dialogHooks())
{
    ui::DialogHooks& hooks = ui::dialogHooks();
    // The captured this ties these hooks to the object's lifetime, which is why the destructor
    // must restore the saved hooks.
    hooks.runDialog = [this](QDialog* dialog) {
        Dialog seen{dialog->objectName(), dialog->windowTitle(), QString()};
        // Checked in this order, so a messageText label takes priority over a message box's own
        // text.
        if (auto* text = dialog->findChild<QLabel*>(QStringLiteral("messageText")))
            seen.text = text->text();
        else if (auto* box = qobject_cast<QMessageBox*>(dialog))
            seen.text = box->text();
        else if (auto* label = dialog->findChild<QLabel*>())
            seen.text = label->text();
        // Recorded before answering, so a dialog that finds no queued answer still appears in
        // dialogs.
        dialogs.append(seen);
        // With no answer left, Rejected is returned without touching the dialog.
        if (m_answers.isEmpty())
            return int(QDialog::Rejected);
        return m_answers.takeFirst()(dialog);
    };
    hooks.chooseFiles = [this](const QString& mode, const QString& caption, const QString& folder) {
        fileChoices.append({mode, caption, folder});
        return m_paths.isEmpty() ? QStringList() : m_paths.takeFirst();
    };
    hooks.revealPath = [this](const QString& path) { revealed.append(path); };
    hooks.runMenu = [this](QMenu* menu, const QPoint&) -> QAction* {
        QList<QAction*> actions;
        QStringList texts;
        collectEntries(menu, QString(), &actions, &texts);
        // Every menu run is recorded, whether or not an answer is queued.
        menus.append(texts);
        if (m_menuAnswers.isEmpty())
            return nullptr;
        return m_menuAnswers.takeFirst()(menu);
    };
}

ScriptedDialogs::~ScriptedDialogs()
{
    ui::dialogHooks() = m_saved;
}

void ScriptedDialogs::clickButton(int index)
{
    answer([index](QDialog* dialog) {
        // Buttons are found by object name; for example, index 1 looks for "messageButton1".
        auto* button = dialog->findChild<QPushButton*>(QStringLiteral("messageButton%1").arg(index));
        if (!button) {
            ADD_FAILURE() << "the dialog has no messageButton" << index;
            return int(QDialog::Rejected);
        }
        button->click();
        return dialog->result();
    });
}

void ScriptedDialogs::fillText(const QString& text, bool accept)
{
    answer([text, accept](QDialog* dialog) {
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("textInput"));
        if (!edit) {
            ADD_FAILURE() << "the dialog has no textInput";
            return int(QDialog::Rejected);
        }
        edit->setText(text);
        if (accept)
            dialog->accept();
        else
            dialog->reject();
        return dialog->result();
    });
}

void ScriptedDialogs::close()
{
    answer([](QDialog* dialog) {
        dialog->reject();
        return dialog->result();
    });
}

void ScriptedDialogs::answer(std::function<int(QDialog*)> answer)
{
    m_answers.append(std::move(answer));
}

void ScriptedDialogs::choosePaths(const QStringList& paths)
{
    // The whole list is appended as one queued entry, not one entry per path.
    m_paths.append(paths);
}

void ScriptedDialogs::pickMenuEntry(const QVariant& data)
{
    m_menuAnswers.append([data](QMenu* menu) -> QAction* {
        QList<QAction*> actions;
        QStringList texts;
        collectEntries(menu, QString(), &actions, &texts);
        for (QAction* action : actions) {
            if (action->data() == data)
                return action;
        }
        return nullptr;
    });
}

void ScriptedDialogs::pickMenuText(const QString& text)
{
    m_menuAnswers.append([text](QMenu* menu) -> QAction* {
        QList<QAction*> actions;
        QStringList texts;
        collectEntries(menu, QString(), &actions, &texts);
        // Matches either the full path, such as "File/Open", or the bare entry text, so a submenu
        // entry can be named either way; the first match in depth-first order wins.
        for (int i = 0; i < actions.size(); ++i) {
            if (texts[i] == text || plainText(actions[i]->text()) == text)
                return actions[i];
        }
        return nullptr;
    });
}

UiSessionTest::UiSessionTest()
{
    context.session = &session;
    context.uiState = &uiState;
    context.showStatus = [this](const QString& message) { recorded.statuses.append(message); };
    context.openNamed = [this](const QString& name) { recorded.named.append(name); };
    context.showPanel = [this](const QString& id) { recorded.panels.append(id); };
}

model::Id UiSessionTest::addComposition(const QString& name)
{
    model::CompSettings settings;
    settings.name = name;
    return session.project()->newComposition(settings, 0);
}

model::Id UiSessionTest::addNullLayer(model::Id comp)
{
    return session.project()->addNullLayer(comp, model::LayerPlacement());
}

model::Id UiSessionTest::addSoundLayer(model::Id comp)
{
    model::ItemFootage footage;
    footage.kind = model::FootageKindAudio;
    // No file is written at this path; only a footage record with a 5 s audio duration is
    // imported.
    footage.path = QStringLiteral("/footage/voice.wav");
    footage.duration = 5.0;
    footage.hasAudio = true;
    const model::Id item = session.project()->importFootage(footage, QStringLiteral("voice.wav"));
    return session.project()->addLayerFromItem(comp, item, model::LayerPlacement());
}

} // namespace qv::test

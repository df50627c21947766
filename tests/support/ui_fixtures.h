#pragma once

// Widget tests: a session in private folders, a UI state, a panel context whose callbacks record, and scripted
// answers to the dialogs the kit's helpers run.
#include "model/id.h"
#include "services/session.h"
#include "support/temp_environment.h"
#include "ui/kit/dialog_hooks.h"
#include "ui/kit/panel_context.h"
#include "ui/kit/ui_state.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <gtest/gtest.h>

#include <functional>

class QAction;
class QDialog;
class QMenu;

namespace qv::test {

// Installs the process-wide dialog hooks while it lives (the previous ones come back after) and answers each
// dialog with the next scripted answer; a dialog with none left is cancelled. Records what was asked.
class ScriptedDialogs
{
public:
    ScriptedDialogs();
    ~ScriptedDialogs();
    ScriptedDialogs(const ScriptedDialogs&) = delete;
    ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

    // Clicks "messageButton<index>".
    void clickButton(int index);
    // Types into "textInput", then OK or Cancel.
    void fillText(const QString& text, bool accept = true);
    // Closes without a button, as Escape does.
    void close();
    // Any other answer: the dialog result.
    void answer(std::function<int(QDialog*)> answer);
    // What the next file choice returns (empty: cancelled).
    void choosePaths(const QStringList& paths);
    // The next menu chooses its entry, submenus included, whose data equals data; a menu with no answer left, or
    // without such an entry, chooses nothing.
    void pickMenuEntry(const QVariant& data);
    // The next menu chooses its entry with that text (mnemonic ampersands ignored).
    void pickMenuText(const QString& text);

    struct Dialog
    {
        QString objectName;
        QString title;
        // The text of "messageText", a message box's text, or the question's label.
        QString text;
    };
    QList<Dialog> dialogs;
    // {mode, caption, folder} per file choice.
    QList<QStringList> fileChoices;
    QStringList revealed;
    // Per menu run, the texts of its entries (submenus as "Title/Entry"), separators left out.
    QList<QStringList> menus;

private:
    ui::DialogHooks m_saved;
    QList<std::function<int(QDialog*)>> m_answers;
    QList<QStringList> m_paths;
    QList<std::function<QAction*(QMenu*)>> m_menuAnswers;
};

// What the panel context's callbacks were asked, in order.
struct RecordedCallbacks
{
    QStringList statuses;
    QStringList named;
    QStringList panels;
};

class UiSessionTest : public ::testing::Test
{
protected:
    UiSessionTest();

    void SetUp() override { ASSERT_TRUE(environment.isValid()); }

    // A 1920x1080 composition of that name.
    model::Id addComposition(const QString& name = QStringLiteral("Comp 1"));
    // A null layer on top of the composition.
    model::Id addNullLayer(model::Id comp);
    // A layer of a 5 s sound file on top of the composition.
    model::Id addSoundLayer(model::Id comp);

    InProcessEnvironment environment;
    services::Session session;
    ui::UiState uiState;
    RecordedCallbacks recorded;
    // Session, UI state and recording callbacks; no host.
    ui::PanelContext context;
};

} // namespace qv::test

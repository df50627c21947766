// The Preferences window and applying what it hands back.
#include "app/main_window.h"

#include "app/preferences_dialog.h"
#include "model/document/project.h"
#include "render/expressions/expression_engine.h"
#include "render/renderer.h"
#include "services/preview_engine.h"
#include "services/session.h"
#include "ui/kit/ui_state.h"

namespace qv::ui {

void MainWindow::showPreferences(const QString& page)
{
    // Every opening starts from the stored record; nothing of an earlier opening survives.
    PreferencesDialog dialog(appPreferences, this);
    if (!page.isEmpty())
        dialog.selectPage(page);
    connect(&dialog, &PreferencesDialog::applied, this, &MainWindow::applyPreferences);
    preferencesDialog = &dialog;
    runDialog(&dialog);
    preferencesDialog = nullptr;
}

void MainWindow::applyPreferences()
{
    if (!preferencesDialog || shuttingDown)
        return;
    const Preferences chosen = preferencesDialog->preferences();
    const bool themeChanged = chosen.theme != appPreferences.theme;
    // Stored first: the services below read the stored settings.
    appPreferences = chosen;
    appPreferences.save();
    if (themeChanged)
        applyTheme(appPreferences);
    uiState->setShowTimecode(appPreferences.showTimecode);
    session->project()->setUndoLimit(appPreferences.undoLevels);
    session->applySettings();
    applyExpressionTimeLimit();
    applyUpdateFeed();
    applyUpdateSchedule();
    updateCacheIndicator();
}

void MainWindow::applyExpressionTimeLimit()
{
    if (render::Renderer* renderer = session->previewEngine()->renderer()) {
        if (render::ExpressionEngine* engine = renderer->expressionEngine())
            engine->setTimeLimit(appPreferences.expressionTimeBudgetMs);
    }
}

} // namespace qv::ui

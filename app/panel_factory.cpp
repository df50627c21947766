/*
 * Builds the application's panels, one new object of each kind, all passed the same parent. Theme
 * resources are loaded and the built-in effects registered first, so both are ready before any
 * panel constructor runs. The caller receives the panels in the order of this list.
 */
#include "app/main_window.h"

#include "effects/built_in_effects.h"
#include "ui/kit/theme.h"
#include "ui/panels/align_panel.h"
#include "ui/panels/character_panel.h"
#include "ui/panels/effect_controls_panel.h"
#include "ui/panels/effects_panel.h"
#include "ui/panels/info_panel.h"
#include "ui/panels/paragraph_panel.h"
#include "ui/panels/preview_panel.h"
#include "ui/panels/project_panel.h"
#include "ui/panels/render_queue_panel.h"

namespace qv::ui {

QList<IPanel*> createPanels(QObject* parent)
{
    Theme::initResources();
    // Done before the list is built, so a panel that lists or looks up effects while it is being
    // constructed finds the built-in ones already registered.
    effects::registerBuiltInEffects();
    return {
        new ProjectPanel(parent),
        new EffectControlsPanel(parent),
        new EffectsPanel(parent),
        new CharacterPanel(parent),
        new ParagraphPanel(parent),
        new AlignPanel(parent),
        new InfoPanel(parent),
        new PreviewPanel(parent),
        new RenderQueuePanel(parent),
    };
}

} // namespace qv::ui

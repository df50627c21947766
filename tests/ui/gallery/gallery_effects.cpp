/*
 * Builds the effects page: two effects panels and an effect controls panel share one sample
 * project whose solid layer gets three effects, the middle one renamed. Favourites and recent
 * lists are written to QSettings before any panel is constructed. The middle effect's context menu
 * is captured by swapping the menu hook for one that grabs the menu into a label instead of
 * running it, then putting the old hook back.
 */
#include "gallery/gallery_pages.h"
#include "gallery/gallery_sample_page.h"

#include "model/document/project.h"
#include "model/document/selection.h"
#include "ui/kit/dialog_hooks.h"
#include "ui/kit/search_field.h"
#include "ui/panels/effect_controls_panel.h"
#include "ui/panels/effects_panel.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSettings>
#include <QVBoxLayout>

namespace qv::test::gallery {

namespace {

// Labels the content and fixes its width; stretch factor 1 gives the content the column's spare
// height.
QWidget* titled(const QString& title, QWidget* content, int width)
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(new QLabel(title));
    content->setFixedWidth(width);
    column->addWidget(content, 1);
    return box;
}

// The panels read their lists when they are made: these are stored first.
struct StoredLists
{
    StoredLists()
    {
        QSettings settings;
        settings.setValue(QStringLiteral("effectsPanel/favourites"),
                          QStringList{QStringLiteral("fy.gaussianBlur"), QStringLiteral("fy.curves")});
        settings.setValue(QStringLiteral("effectsPanel/recent"),
                          QStringList{QStringLiteral("fy.levels"), QStringLiteral("fy.hueSaturation"),
                                      QStringLiteral("fy.gaussianBlur")});
    }
};

// Two effects panels, as first filled and searched for "blur", beside effect controls with the second effect's
// menu as it would open, on the sample project's solid layer.
class EffectsPage : public SamplePage
{
public:
    EffectsPage()
    {
        model::Project& project = *m_session.project();
        const model::Id layer = m_ids.solidLayer;
        project.addEffect(m_ids.mainComp, layer, QStringLiteral("fy.levels"), -1);
        // Only the middle effect's id is kept, because it is renamed and its menu is drawn below.
        const model::Id middle = project.addEffect(m_ids.mainComp, layer, QStringLiteral("fy.gaussianBlur"), -1);
        project.addEffect(m_ids.mainComp, layer, QStringLiteral("fy.hueSaturation"), -1);
        project.setEffectName(m_ids.mainComp, layer, middle, QStringLiteral("Soft & Wide"));
        m_session.selection()->setLayers({layer});

        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(16);

        m_first.setContext(panelContext());
        row->addWidget(titled(QStringLiteral("As first filled"), m_first.widget(), 300));
        m_searched.setContext(panelContext());
        m_searched.searchField()->setText(QStringLiteral("blur"));
        // The text is set and then committed, so the panel is searched as if the user had
        // confirmed it.
        m_searched.searchField()->commitSearch();
        row->addWidget(titled(QStringLiteral("Searched for \"blur\""), m_searched.widget(), 300));

        m_controls.setContext(panelContext());
        row->addWidget(titled(QStringLiteral("Effect controls"), m_controls.widget(), 380));

        // The menu of the middle effect, with effects on the clipboard, drawn as it would open.
        QGuiApplication::clipboard()->setText(QStringLiteral("{\"effects\":[]}"));
        auto* menuShot = new QLabel;
        // The current hook is saved and restored right after the one call below, so menus opened
        // later no longer go into this label.
        const auto saved = ui::dialogHooks().runMenu;
        ui::dialogHooks().runMenu = [menuShot](QMenu* menu, const QPoint&) -> QAction* {
            menu->ensurePolished();
            menu->adjustSize();
            menuShot->setPixmap(menu->grab());
            // Returning no action means nothing is chosen from the menu.
            return nullptr;
        };
        m_controls.showEffectMenu(middle, QPoint());
        ui::dialogHooks().runMenu = saved;
        auto* menuColumn = new QVBoxLayout;
        menuColumn->addWidget(new QLabel(QStringLiteral("Its middle effect's menu")));
        menuColumn->addWidget(menuShot);
        menuColumn->addStretch(1);
        row->addLayout(menuColumn);
        row->addStretch(1);
    }

    ~EffectsPage() override
    {
        // Deleted while the panels are still alive. These widgets sit in this page's layouts, and
        // the QWidget base would only delete its children after the panel members are gone.
        delete m_first.widget();
        delete m_searched.widget();
        delete m_controls.widget();
    }

private:
    // Declared before the panels, and members are built in declaration order, so the settings are
    // written before any panel is constructed.
    StoredLists m_lists;
    ui::EffectsPanel m_first;
    ui::EffectsPanel m_searched;
    ui::EffectControlsPanel m_controls;
};

} // namespace

QWidget* effectsPage()
{
    return new EffectsPage;
}

} // namespace qv::test::gallery

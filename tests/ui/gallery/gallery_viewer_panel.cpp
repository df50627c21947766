/*
 * Shows three ToolsBars above pictures of a ViewerPanel's menus. Each bar has its own UiState and
 * ToolSettings, kept in vectors of unique_ptr. The panel's menu items are merged into QMenus by
 * title and submenu. Each chosen menu is then polished, sized and grabbed into a pixmap, so it is
 * never shown as a popup. The clip is selected before the panel is built and attached, so the
 * panel's layer commands find a selected layer.
 */
#include "gallery/gallery_pages.h"
#include "gallery/gallery_sample_page.h"

#include "model/document/selection.h"
#include "ui/kit/panel_context.h"
#include "ui/kit/ui_state.h"
#include "ui/viewer/tool_settings.h"
#include "ui/viewer/tools_bar.h"
#include "ui/viewer/viewer_panel.h"
#include "ui/viewer/viewer_widget.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMap>
#include <QMenu>
#include <QVBoxLayout>

#include <memory>

namespace qv::test::gallery {

namespace {

// Three tools bars in different states above a viewer panel's menus, merged the way the main window merges them and
// drawn as they open. The panel's layer commands see the sample project's selected clip.
class ToolsPanelPage : public SamplePage
{
public:
    // Builds the three bars, then the panel, then the menu pictures, in that order.
    ToolsPanelPage()
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);

        // An empty setup leaves the bar as addBar left it, on the selection tool.
        addBar(column, QStringLiteral("Tools bar, selection tool"), [](ui::UiState&, ui::ToolSettings&) {});
        addBar(column, QStringLiteral("Star tool drawing masks, red stroke, snapping off"),
               [](ui::UiState& ui, ui::ToolSettings& settings) {
                   settings.setShapeTool(QStringLiteral("star"));
                   settings.setSnapping(false);
                   ui.setToolId(QStringLiteral("star"));
                   ui.setDrawTarget(ui::UiState::DrawMask);
                   ui.setFillColor(QColor(250, 200, 40));
                   ui.setStrokeColor(Qt::red);
                   ui.setStrokeWidth(6);
               });
        addBar(column, QStringLiteral("Delete Vertex pen without a stroke (width disabled)"),
               [](ui::UiState& ui, ui::ToolSettings& settings) {
                   settings.setPenMode(2);
                   ui.setToolId(QStringLiteral("pen"));
                   ui.setFillColor(QColor(60, 140, 250));
                   ui.setStrokeColor(QColor());
               });

        m_session.selection()->setLayers({m_ids.footageLayer});
        // m_settings and m_panelUi are declared before m_panel, so they are destroyed after the
        // panel that points at them.
        m_panel = std::make_unique<ui::ViewerPanel>(&m_settings);
        ui::PanelContext context = panelContext();
        m_panelUi.setToolId(QStringLiteral("selection"));
        context.uiState = &m_panelUi;
        m_panel->setContext(context);

        auto* menus = new QHBoxLayout;
        menus->setSpacing(16);
        column->addLayout(menus, 1);
        // The menus are built only after the panel has its context.
        buildMenus();
        // An empty submenu stands for the top-level menu itself.
        const QList<std::pair<QString, QString>> shown = {
            {QStringLiteral("View"), QString()},
            {QStringLiteral("View"), QStringLiteral("Snapshot")},
            {QStringLiteral("View"), QStringLiteral("Tools")},
            {QStringLiteral("Layer"), QStringLiteral("Transform")},
            {QStringLiteral("Layer"), QStringLiteral("Mask and Shape Path")},
            {QStringLiteral("Composition"), QStringLiteral("Save Frame As")},
        };
        for (const auto& [menu, submenu] : shown) {
            // QMap::value gives null for a menu or submenu the panel never produced, and that
            // entry is skipped.
            QMenu* drawn =
                submenu.isEmpty() ? m_menus.value(menu) : m_submenus.value(menu + QLatin1Char('/') + submenu);
            if (!drawn)
                continue;
            // Polishing and sizing first make the grab come out at the menu's styled size without
            // opening it.
            drawn->ensurePolished();
            drawn->adjustSize();
            auto* entry = new QVBoxLayout;
            entry->addWidget(new QLabel(submenu.isEmpty() ? menu : menu + QStringLiteral(" \u203a ") + submenu));
            auto* shot = new QLabel;
            shot->setPixmap(drawn->grab());
            entry->addWidget(shot);
            entry->addStretch(1);
            menus->addLayout(entry);
        }
        menus->addStretch(1);
    }

    // Only the top-level menus are deleted: submenus made by addMenu belong to their parent menu
    // and go with it.
    ~ToolsPanelPage() override { qDeleteAll(m_menus); }

private:
    // The states sit behind unique_ptr, so their addresses stay fixed as the vectors grow; the bar
    // keeps pointers to them. Setup runs after setContext, acting on the very objects the bar
    // holds.
    template <typename Setup> void addBar(QVBoxLayout* column, const QString& caption, Setup setup)
    {
        auto& ui = *m_uiStates.emplace_back(std::make_unique<ui::UiState>());
        auto& settings = *m_barSettings.emplace_back(std::make_unique<ui::ToolSettings>());
        ui.setToolId(QStringLiteral("selection"));
        auto* bar = new ui::ToolsBar(this);
        ui::PanelContext context;
        context.uiState = &ui;
        bar->setContext(context, &settings);
        setup(ui, settings);
        column->addWidget(new QLabel(caption));
        column->addWidget(bar);
    }

    // As the main window merges them: by menu title, submenus created on first use, null actions as separators.
    void buildMenus()
    {
        // operator[] inserts a null pointer for a new title, which is what triggers creation; the
        // reference writes the new menu back into the map.
        for (const ui::PanelMenuItem& item : m_panel->menuItems()) {
            QMenu*& menu = m_menus[item.menu];
            if (!menu)
                menu = new QMenu(item.menu);
            QMenu* target = menu;
            if (!item.submenu.isEmpty()) {
                // Keys join menu and submenu, as in "Layer/Transform", so submenus with the same
                // name under different menus stay apart.
                QMenu*& sub = m_submenus[item.menu + QLatin1Char('/') + item.submenu];
                if (!sub)
                    sub = menu->addMenu(item.submenu);
                target = sub;
            }
            if (item.action)
                target->addAction(item.action);
            else
                target->addSeparator();
        }
    }

    // One UiState and one ToolSettings per bar, kept for as long as the page is.
    std::vector<std::unique_ptr<ui::UiState>> m_uiStates;
    std::vector<std::unique_ptr<ui::ToolSettings>> m_barSettings;
    ui::UiState m_panelUi;
    ui::ToolSettings m_settings;
    std::unique_ptr<ui::ViewerPanel> m_panel;
    QMap<QString, QMenu*> m_menus;
    QMap<QString, QMenu*> m_submenus;
};

} // namespace

QWidget* toolsPanelPage()
{
    return new ToolsPanelPage;
}

} // namespace qv::test::gallery

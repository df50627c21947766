// EffectsPanel: every registered effect in a searchable tree by category, with Favourites and Recently Used above.
// Activating an effect adds it to every selected layer in one undo step; the panel also brings the Effect menu.
#pragma once

#include "model/id.h"
#include "ui/kit/panel_base.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class QAction;

namespace qv::ui {

class EffectTree;
class SearchField;

class EffectsPanel : public PanelBase
{
    Q_OBJECT

public:
    // Role of an effect row's id; the top-level rows keep their key one role further.
    static constexpr int effectIdRole = Qt::UserRole;
    static constexpr int sectionKeyRole = Qt::UserRole + 1;
    static constexpr int recentLimit = 8;

    explicit EffectsPanel(QObject* parent = nullptr);
    ~EffectsPanel() override;

    QList<PanelMenuItem> menuItems() const override;

    // The ids of the instances added, one per layer that took the effect.
    QList<model::Id> applyEffect(const QString& effectId);
    // The number of effects removed from the selected layers.
    int removeAllEffects();
    void rebuildTree();
    void saveLists();
    void updateActions();
    // Removes every occurrence from the favourites, or appends the id when it is not one.
    void toggleFavourite(const QString& effectId);

    QStringList favourites() const { return m_favourites; }
    QStringList recent() const { return m_recent; }
    // By id: "showEffectControls", "findEffect", "applyLastEffect", "removeAllEffects", or "effect.<effect id>".
    QAction* action(const QString& id) const;
    EffectTree* tree() const { return m_tree; }
    SearchField* searchField() const { return m_search; }

protected:
    void connectSession() override;

private:
    void buildActions();

    EffectTree* m_tree = nullptr;
    SearchField* m_search = nullptr;
    QStringList m_favourites;
    QStringList m_recent;
    QAction* m_showEffectControls = nullptr;
    QAction* m_findEffect = nullptr;
    QAction* m_applyLast = nullptr;
    QAction* m_removeAll = nullptr;
    QHash<QString, QAction*> m_effectActions;
    QList<PanelMenuItem> m_menuItems;
};

} // namespace qv::ui

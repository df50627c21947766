// ItemDialogs: how the window opens the three item dialogs (composition settings, solid settings, interpret footage)
// on a panel context, and applies what they return to the project.
#pragma once

#include "model/id.h"
#include "ui/kit/panel_context.h"

#include <QString>

namespace qv::model {
class ProjectSnapshot;
}

namespace qv::ui {

class ItemDialogs
{
public:
    explicit ItemDialogs(const PanelContext& context);

    // 0 makes a new composition; true when the project changed.
    bool compositionSettings(model::Id comp);
    // 0 makes a new solid (a layer of the active composition, else an item); true when accepted and applied.
    bool solidSettings(model::Id solid);
    // 0 takes the selected footage items; true when accepted and every item took the interpretation.
    bool interpretFootage(model::Id item);

    // The selected folder, or the folder of the first selected item; 0 for the project root.
    model::Id defaultFolder() const;
    // "<base> <n>" with the first n that no item of that type carries (folder 0, footage 1, solid 2, composition 3).
    static QString uniqueItemName(const model::ProjectSnapshot& snapshot, const QString& base, int itemType);

private:
    PanelContext m_context;
};

} // namespace qv::ui

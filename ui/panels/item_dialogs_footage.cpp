#include "ui/panels/item_dialogs.h"

#include "ui/panels/interpret_footage_dialog.h"

namespace qv::ui {

bool ItemDialogs::interpretFootage(model::Id)
{
    return false;
}

} // namespace qv::ui

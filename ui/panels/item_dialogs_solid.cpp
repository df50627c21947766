#include "ui/panels/item_dialogs.h"

#include "ui/panels/solid_settings_dialog.h"

namespace qv::ui {

bool ItemDialogs::solidSettings(model::Id)
{
    return false;
}

} // namespace qv::ui

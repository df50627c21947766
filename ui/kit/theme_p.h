// Private parts of the theme: the style-sheet template and the folder of generated theme images.
#pragma once

#include <QString>

namespace qv::ui::Theme {

// The application style sheet with "@role@" colour and "@img-…@" image placeholders.
QString styleSheetTemplate();

// Replaces every "@role@" placeholder by the role's colour in that theme: #rrggbb, or #aarrggbb below full alpha.
QString fillRoleColors(QString sheet, bool light);

// The process's folder of theme images, created on first use; empty when it cannot be made.
QString themeImageFolder();

} // namespace qv::ui::Theme

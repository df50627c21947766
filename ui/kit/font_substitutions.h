// Font substitutions: the Windows interface fonts the application names, mapped to the Debian fonts it installs.
#pragma once

namespace qv::ui {

// Segoe UI and Arial become Liberation Sans, then DejaVu Sans; Consolas becomes DejaVu Sans Mono. Idempotent.
void installFontSubstitutions();

} // namespace qv::ui

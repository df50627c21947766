// Private parts of the icon code: the caches' sizes, for tests and benchmarks.
#pragma once

namespace qv::ui::Theme {

// Entries of the pixmap cache; dropped whole once it holds more than this many when a pixmap is added.
inline constexpr int iconPixmapCacheLimit = 2000;
int iconPixmapCacheSize();
// Empties the pixmap and recoloured-drawing caches (the SVG sources stay).
void clearIconCaches();

} // namespace qv::ui::Theme

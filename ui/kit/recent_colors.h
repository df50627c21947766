// The colours picked lately, newest first: one list for the whole process, kept in memory only.
#pragma once

#include <QColor>
#include <QList>

namespace qv::ui {

inline constexpr int recentColorLimit = 12;

QList<QColor>& recentColors();
// Moves the colour to the front (an equal RGBA elsewhere goes) and keeps the newest twelve; invalid ones are ignored.
void addRecentColor(const QColor& color);

} // namespace qv::ui

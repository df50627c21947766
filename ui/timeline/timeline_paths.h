// Classification of the timeline's property paths, shared by its commands and views.
#pragma once

#include <QString>

namespace qv::ui::Timeline {

// 10 "transform", 8 "masks", 9 "effects", 6 "contents", 7 "text", 11 "audio"; under them: 5 a text selector, 4 a text
// animator, 1 a mask, 2 an effect, 3 a shape element (or one of their properties); 0 anything else.
int pathKind(const QString& path);

} // namespace qv::ui::Timeline

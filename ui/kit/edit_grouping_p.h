// How the kit's value controls group keyboard and wheel steps into edits.
#pragma once

namespace qv::ui {

// Steps closer together than this form one edit, which ends this long after the last of them.
inline constexpr int kEditTimeoutMs = 450;

} // namespace qv::ui

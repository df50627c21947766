// Showing a file or folder in the desktop's file manager.
#pragma once

class QString;

namespace qv::ui {

// The revealPath hook when set. Otherwise an existing entry is shown selected in its folder (or, without a file
// manager service, its folder is opened); a missing entry opens the folder that would hold it when that exists.
// Nothing is ever run through a shell, and the file itself is never opened.
void revealInExplorer(const QString& path);

} // namespace qv::ui

// What revealing a path asks of the desktop, and the seam that carries it out.
#pragma once

#include <QUrl>

#include <functional>
#include <optional>

class QString;

namespace qv::ui {

struct RevealRequest
{
    // The existing entry to show selected; empty when only the folder can be opened.
    QUrl item;
    // The folder that holds the entry; opened when the entry cannot be shown.
    QUrl folder;
};

// Nothing for an empty path or one whose folder does not exist.
std::optional<RevealRequest> revealRequest(const QString& path);

// Carries out a request; empty: the desktop (FileManager1.ShowItems over D-Bus, else the folder's URL opened).
std::function<void(const RevealRequest&)>& revealLauncher();

} // namespace qv::ui

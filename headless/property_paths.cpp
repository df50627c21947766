/*
 * Lists a layer's property paths as model::forEachProperty reports them, reduces those paths to
 * their group heads, and builds the message for a path the layer lacks. closeMatches picks
 * suggestions first by the path's final name and then, only if that finds nothing, by its head.
 * propertyNotFoundMessage falls back to every path when there is no close match and cuts the list
 * at kMostSuggestions.
 */
#include "headless/property_paths.h"

#include "headless/headless_text_p.h"
#include "headless/tool_messages.h"
#include "model/layer.h"

#include <QStringView>

namespace qv::headless {

namespace {

// Most paths the not-found message lists; past this count the list is cut and ends in ", ...".
constexpr qsizetype kMostSuggestions = 40;

// The part after the last "/", then after the last ".".
QStringView lastName(QStringView path)
{
    // lastIndexOf gives -1 when the separator is absent, so +1 keeps the whole text:
    // "effects/12/amount" gives "amount", "transform.position" gives "position".
    path = path.sliced(path.lastIndexOf(u'/') + 1);
    return path.sliced(path.lastIndexOf(u'.') + 1);
}

// Before the last "/" when there is one, else before the first "."; empty when neither is there.
QStringView headOf(QStringView path)
{
    // The last "/" but the first ".": "effects/12/amount" gives "effects/12", and
    // "transform.anchor.x" gives "transform".
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash >= 0)
        return path.first(slash);
    const qsizetype dot = path.indexOf(u'.');
    return dot >= 0 ? path.first(dot) : QStringView();
}

QStringList closeMatches(const QStringList& paths, const QString& path)
{
    QStringList matches;
    const QStringView name = lastName(path);
    // An empty last name, from a path ending in "/" or ".", would be contained in every candidate,
    // so the name pass is skipped.
    if (!name.isEmpty()) {
        for (const QString& candidate : paths) {
            const QStringView own = lastName(candidate);
            // Containment either way, ignoring case: "pos" matches "transform.position", and
            // "positionX" also matches it because it contains "position".
            if (own.contains(name, Qt::CaseInsensitive) || name.contains(own, Qt::CaseInsensitive))
                matches.append(candidate);
        }
    }
    const QStringView head = headOf(path);
    // The head pass runs only when the name pass found nothing, so its broader matches never
    // dilute name matches.
    if (matches.isEmpty() && !head.isEmpty()) {
        for (const QString& candidate : paths) {
            if (candidate.startsWith(head, Qt::CaseInsensitive))
                matches.append(candidate);
        }
    }
    return matches;
}

} // namespace

QStringList propertyPaths(const model::Layer& layer)
{
    QStringList paths;
    model::forEachProperty(layer, [&paths](const QString& path, const model::Property&) { paths.append(path); });
    return paths;
}

// Example: "effects/12/amount" has slashes at 7 and 10, giving "effects/12"; "masks/1" has no
// second slash and stays whole; "transform.position" gives "transform".
QStringList propertyPathGroups(const model::Layer& layer)
{
    QStringList groups;
    for (const QString& path : propertyPaths(layer)) {
        QString group;
        const qsizetype slash = path.indexOf(QLatin1Char('/'));
        if (slash >= 0) {
            const qsizetype second = path.indexOf(QLatin1Char('/'), slash + 1);
            group = second >= 0 ? path.first(second) : path;
        } else {
            group = path.section(QLatin1Char('.'), 0, 0);
        }
        // The linear contains keeps first-seen order, where a set would not.
        if (!groups.contains(group))
            groups.append(group);
    }
    return groups;
}

QString propertyNotFoundMessage(const model::Layer& layer, const QString& layerName, const QString& path)
{
    const QStringList paths = propertyPaths(layer);
    QStringList listed = closeMatches(paths, path);
    // When nothing matched, or every path matched, the list is the whole layer, so the heading
    // says "Its properties" rather than "Close matches".
    const bool all = listed.isEmpty() || listed.size() == paths.size();
    if (listed.isEmpty())
        listed = paths;
    QString more;
    // The cut happens after the heading is chosen, so a cut full list is still headed "Its
    // properties".
    if (listed.size() > kMostSuggestions) {
        listed = listed.first(kMostSuggestions);
        more = QStringLiteral(", ...");
    }
    const QString heading = all ? headlessText("Its properties") : headlessText("Close matches");
    return headlessText("Layer \"%1\" has no property \"%2\". %3: %4%5 (get_properties lists them all).")
        .arg(layerName, path, heading, joinWithCommas(listed), more);
}

} // namespace qv::headless

/*
 * Classifies and parses the string paths that name timeline rows, reads ids from item and effect
 * drag data, and walks nested shape contents. The tree helpers recurse depth-first through each
 * node's contents. The parent search starts from group 0, so top-level nodes report 0 as their
 * parent.
 */
#include "ui/timeline/timeline_paths.h"

#include "model/layer_parts.h"
#include "ui/kit/drag_formats.h"

#include <QMimeData>
#include <QStringList>

namespace qv::ui::Timeline {

namespace {

// Depth-first: each entry is checked before its own contents, and its contents before later
// siblings, so the first match in that order wins when ids repeat.
bool findParentIn(const QList<model::ShapeNode>& contents, model::Id group, model::Id node, model::Id* parent,
                  int* index)
{
    for (int i = 0; i < contents.size(); ++i) {
        if (contents[i].id == node) {
            *parent = group;
            *index = i;
            return true;
        }
        if (findParentIn(contents[i].contents, contents[i].id, node, parent, index))
            return true;
    }
    return false;
}

} // namespace

int pathKind(const QString& path)
{
    if (path == QLatin1String("transform"))
        return 10;
    if (path == QLatin1String("masks"))
        return 8;
    if (path == QLatin1String("effects"))
        return 9;
    if (path == QLatin1String("contents"))
        return 6;
    if (path == QLatin1String("text"))
        return 7;
    if (path == QLatin1String("audio"))
        return 11;
    // Tested before the prefix checks, so a path that both contains "/selectors/" and starts with
    // "text.animators/" gets kind 5, not 4.
    if (path.contains(QLatin1String("/selectors/")))
        return 5;
    if (path.startsWith(QLatin1String("text.animators/")))
        return 4;
    if (path.startsWith(QLatin1String("masks/")))
        return 1;
    if (path.startsWith(QLatin1String("effects/")))
        return 2;
    if (path.startsWith(QLatin1String("contents/")))
        return 3;
    return 0;
}

model::Id idFromPath(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return 0;
    bool ok = false;
    // For example, "effects/42" gives 42, while "effects/x" and "effects/" give 0 because the tail
    // does not parse.
    const model::Id id = path.mid(slash + 1).toLongLong(&ok, 10);
    return ok ? id : 0;
}

QList<model::Id> itemIdsFromMime(const QMimeData* data)
{
    const QString format = QString::fromLatin1(itemIdsMimeType);
    if (!data || !data->hasFormat(format))
        return {};
    return parseItemIds(data->data(format));
}

QString effectIdFromMime(const QMimeData* data)
{
    const QString format = QString::fromLatin1(effectMimeType);
    if (!data || !data->hasFormat(format))
        return {};
    return QString::fromUtf8(data->data(format));
}

void clearShapeNodeIds(model::ShapeNode& node)
{
    node.id = 0;
    for (model::ShapeNode& child : node.contents)
        clearShapeNodeIds(child);
}

bool findShapeParent(const QList<model::ShapeNode>& contents, model::Id node, model::Id* parent, int* index)
{
    // Locals keep the caller's pointers untouched on a miss and let the caller pass null for
    // either output.
    model::Id foundParent = 0;
    int foundIndex = -1;
    if (!findParentIn(contents, 0, node, &foundParent, &foundIndex))
        return false;
    if (parent)
        *parent = foundParent;
    if (index)
        *index = foundIndex;
    return true;
}

} // namespace qv::ui::Timeline

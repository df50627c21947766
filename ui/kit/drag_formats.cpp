#include "ui/kit/drag_formats.h"

namespace qv::ui {

namespace {

// Ids travel through JavaScript-facing formats as doubles elsewhere; larger ones cannot be exact.
constexpr qint64 kIdLimit = qint64(1) << 53;

} // namespace

QList<model::Id> parseItemIds(const QByteArray& bytes)
{
    QList<model::Id> ids;
    for (const QByteArray& piece : bytes.split(',')) {
        bool ok = false;
        const qint64 id = piece.trimmed().toLongLong(&ok, 10);
        if (ok && id > 0 && id < kIdLimit)
            ids.append(id);
    }
    return ids;
}

} // namespace qv::ui

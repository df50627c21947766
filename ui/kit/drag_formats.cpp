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

model::Id parseEffectInstanceId(const QByteArray& bytes)
{
    if (bytes.contains(','))
        return 0;
    const QList<model::Id> ids = parseItemIds(bytes);
    return ids.size() == 1 ? ids.first() : 0;
}

} // namespace qv::ui

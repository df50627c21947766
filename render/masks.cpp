#include "render/masks.h"

#include "model/eval_context.h"
#include "model/layer.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDataStream>
#include <QIODevice>
#include <QRect>
#include <QTransform>

namespace qv::render::detail {

std::vector<PreparedMask> evaluateMasks(const model::EvalContext&, const model::Layer&)
{
    // Masks do not cut layers yet.
    return {};
}

void hashMasks(const std::vector<PreparedMask>& masks, QCryptographicHash& hash)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << qint32(masks.size());
    for (const PreparedMask& mask : masks)
        stream << qint32(mask.mode) << qint8(mask.inverted ? 1 : 0) << mask.path << mask.feather << mask.opacity;
    hash.addData(bytes);
}

std::vector<float> rasterizeMasks(const std::vector<PreparedMask>&, const QTransform&, const QRect& target)
{
    return std::vector<float>(size_t(qMax(0, target.width())) * size_t(qMax(0, target.height())), 1.0f);
}

} // namespace qv::render::detail

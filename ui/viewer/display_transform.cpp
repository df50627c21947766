#include "ui/viewer/display_transform.h"

#include <QCoreApplication>

namespace qv::ui {

QImage displayImage(const QImage& source, int, double)
{
    return source;
}

QColor straightPixelColor(const QImage&, int, int)
{
    return {};
}

quint8 unpremultiply(quint8 value, quint8)
{
    return value;
}

QString channelName(int)
{
    return {};
}

} // namespace qv::ui

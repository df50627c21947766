// The viewer's display transform: one channel alone or the colour without its alpha, and an exposure in stops applied
// in linear light. It changes only what the user sees, never the rendered frame.
#pragma once

#include <QColor>
#include <QImage>
#include <QString>

namespace qv::ui {

// 0 RGB, 1 Red, 2 Green, 3 Blue, 4 Alpha, 5 RGB Straight.
enum ViewerChannel : int {
    ChannelRgb,
    ChannelRed,
    ChannelGreen,
    ChannelBlue,
    ChannelAlpha,
    ChannelRgbStraight,
};

// The picture to show; RGB at an exposure within 1e-6 of zero returns source itself, shared.
QImage displayImage(const QImage& source, int channel, double exposureStops);
// The un-premultiplied colour of one pixel; invalid outside the image.
QColor straightPixelColor(const QImage& image, int x, int y);
quint8 unpremultiply(quint8 value, quint8 alpha);
// Translated; empty for any other value.
QString channelName(int channel);

} // namespace qv::ui

#pragma once

#include "core/frame_buffer.h"

#include <QHash>
#include <QPointF>
#include <QSize>
#include <QString>
#include <QVariant>

#include <atomic>
#include <functional>

class QColor;

namespace qv::core {

// What one application of one effect to one layer at one time receives. Built by the renderer,
// read by one effect on one thread.
struct EffectContext
{
    // Every non-group parameter's value at this time, by key; pixel distances already scaled.
    QHash<QString, QVariant> params;
    // For every layer parameter that names a layer, that layer rendered at this time.
    QHash<QString, FrameBuffer> layers;
    // The layer's own time in seconds.
    double time = 0.0;
    double frameDuration = 1.0 / 30.0;
    // Resolution scale of the render; 1 is full resolution.
    double scale = 1.0;
    // The input buffer's top-left pixel in the layer's pixel space at the render resolution.
    QPointF origin;
    // The layer's size in pixels at the render resolution.
    QSize size;
    // Fixed per layer and effect instance.
    quint32 seed = 0;
    // The render's cancel flag; may be null.
    const std::atomic<bool>* cancel = nullptr;
    // The effect's input at another layer time; set only for effects that need it.
    std::function<FrameBuffer(double layerTime)> sourceAtTime;

    // Each getter gives its default only when the key is absent.
    double number(const QString& key, double defaultValue) const;
    int integer(const QString& key, int defaultValue) const;
    bool boolean(const QString& key, bool defaultValue) const;
    // Also the default when the value does not make a valid colour.
    QColor color(const QString& key, const QColor& defaultValue) const;
    // A point in layer pixels at full resolution, mapped into the input buffer.
    QPointF point(const QString& key) const;
};

} // namespace qv::core

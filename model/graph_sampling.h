// The value and speed graphs of a property, sampled for drawing and editing.
#pragma once

#include <QList>
#include <QPointF>

namespace qv::model {

class Property;

// One segment of the value graph: its two keys and the handles between them.
struct ValueGraphSegment
{
    int keyIndex = 0;
    double startTime = 0.0;
    double startValue = 0.0;
    double outHandleTime = 0.0;
    double outHandleValue = 0.0;
    double inHandleTime = 0.0;
    double inHandleValue = 0.0;
    double endTime = 0.0;
    double endValue = 0.0;
    bool held = false;
    bool editable = false;
};

// One segment of the speed graph.
struct SpeedGraphSegment
{
    int keyIndex = 0;
    double startTime = 0.0;
    double startSpeed = 0.0;
    double outHandleTime = 0.0;
    double outHandleSpeed = 0.0;
    double inHandleTime = 0.0;
    double inHandleSpeed = 0.0;
    double endTime = 0.0;
    double endSpeed = 0.0;
    bool flat = false;
};

double componentVelocity(const Property& property, int dimension, double t);
QList<QPointF> sampleValueCurve(const Property& property, double from, double to, int count, int dimension);
QList<QPointF> sampleSpeedCurve(const Property& property, double from, double to, int count, int dimension);
QList<ValueGraphSegment> valueGraphSegments(const Property& property, int dimension);
QList<SpeedGraphSegment> speedGraphSegments(const Property& property, int dimension);
// Dragging a segment's handles in the value graph; (time, value) points.
bool setSegmentHandles(Property* property, int segment, int dimension, const QPointF& outHandle,
                       const QPointF& inHandle);

} // namespace qv::model

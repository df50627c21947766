/*
 * Exposes native queries to the script library: its invokable methods answer questions about
 * property values, keys, layers, compositions, markers, coordinate mapping, noise and seeded
 * random numbers. Each thread engine creates one bridge in setUpThreadEngine. It hands the bridge
 * to the library's install function as a QObject with C++ ownership, and deletes it in its own
 * destructor. The engine also calls two members directly on every evaluation: propSeed and
 * toScriptValue.
 */
#pragma once

// The native object through which the script library reads the project. Scripts never hold it directly: the
// library keeps it in closures.

#include "model/vocabulary.h"

#include <QJSValue>
#include <QObject>
#include <QString>
#include <QVariant>

namespace qv::render {

namespace expressions {
struct ThreadEngine;
}

class Bridge : public QObject
{
    Q_OBJECT

public:
    // setUpThreadEngine passes the thread engine it is setting up, before the library is
    // evaluated, so the bridge exists before any script can call it.
    explicit Bridge(expressions::ThreadEngine* thread);

    Q_INVOKABLE QJSValue propValue(double c, double l, const QString& path, double t);
    Q_INVOKABLE QJSValue propVelocity(double c, double l, const QString& path, double t);
    Q_INVOKABLE double propSpeed(double c, double l, const QString& path, double t);
    Q_INVOKABLE int numKeys(double c, double l, const QString& path);
    Q_INVOKABLE QString propName(double c, double l, const QString& path);
    Q_INVOKABLE double keyTime(double c, double l, const QString& path, int index);
    Q_INVOKABLE QJSValue keyValue(double c, double l, const QString& path, int index);
    Q_INVOKABLE QJSValue keyTimes(double c, double l, const QString& path);
    Q_INVOKABLE int nearestKey(double c, double l, const QString& path, double t);
    // runCompiled calls this before each run with the evaluated property's composition id, layer
    // id and path as doubles. It passes the result as the last argument of the guarded __run.
    Q_INVOKABLE double propSeed(double c, double l, const QString& path);
    Q_INVOKABLE double noise1(double seed, double x);
    Q_INVOKABLE double noise3(double x, double y, double z);
    Q_INVOKABLE double randomSeed(double c, double l, const QString& path, double userSeed, bool timeless, double time);
    Q_INVOKABLE double rand(double seed, double counter);
    Q_INVOKABLE double findComp(const QString& name);
    Q_INVOKABLE double findLayer(double c, const QString& key, bool byIndex);
    Q_INVOKABLE QJSValue compInfo(double c);
    Q_INVOKABLE QJSValue layerInfo(double c, double l);
    Q_INVOKABLE bool layerActive(double c, double l, double t);
    Q_INVOKABLE QJSValue layerSource(double c, double l);
    Q_INVOKABLE QJSValue compMarkers(double c);
    Q_INVOKABLE QJSValue layerMarkers(double c, double l);
    Q_INVOKABLE QJSValue toComp(double c, double l, double x, double y, double t);
    Q_INVOKABLE QJSValue fromComp(double c, double l, double x, double y, double t);
    Q_INVOKABLE QString child(double c, double l, const QString& group, const QString& key);
    Q_INVOKABLE QString groupName(double c, double l, const QString& group);
    Q_INVOKABLE int groupCount(double c, double l, const QString& group);
    Q_INVOKABLE QString parentGroup(double c, double l, const QString& path, int n);

    // A property value as scripts see it: numbers, arrays, booleans, text; null for types scripts cannot read.
    QJSValue toScriptValue(const QVariant& value, model::ValueType type) const;

private:
    // Not owned: the thread engine deletes the bridge in its destructor, so this pointer is valid
    // for the bridge's whole life.
    expressions::ThreadEngine* m_thread = nullptr;
};

} // namespace qv::render

/*
 * Keeps the lists of keys allowed inside nested tool-argument objects, and the text helpers that
 * turn argument problems into messages. A caller looks up a context in the map from
 * buildAcceptedKeys. It passes that list and a readable context to unknownKeyError, and may merge
 * several results with joinDistinctMessages.
 */
#include "headless/tool_messages.h"

#include "headless/headless_text_p.h"

#include <QJsonObject>

namespace qv::headless {

// Context names are either "tool.argument" paths, with one more ".gif" step for the nested GIF
// object, or bare names of nested objects such as "switches". Each list keeps the order in which
// it is shown back in the error text.
QMap<QString, QStringList> buildAcceptedKeys()
{
    QMap<QString, QStringList> keys;
    keys.insert(QStringLiteral("modify_layers.layer"),
                QStringList{"layer", "name", "in", "out", "startTime", "stretch", "parent", "switches", "blendMode",
                            "matte", "matteType", "label", "comment", "index", "preserveTransparency", "autoOrient"});
    keys.insert(QStringLiteral("switches"),
                QStringList{"video", "audio", "solo", "locked", "shy", "quality", "effects", "motionBlur", "adjustment",
                            "guide", "collapse", "threeD", "frameBlending"});
    keys.insert(QStringLiteral("set_properties.property"),
                QStringList{"layer", "path", "value", "time", "keyframes", "replace", "expression", "expressionEnabled",
                            "remove_keyframes"});
    keys.insert(QStringLiteral("modify_effects.effect"),
                QStringList{"effect", "enabled", "name", "index", "params", "reset", "remove"});
    keys.insert(QStringLiteral("marker"), QStringList{"t", "comment", "duration", "label"});
    keys.insert(QStringLiteral("motionBlur"),
                QStringList{"shutterAngle", "shutterPhase", "samplesPerFrame", "adaptiveSampleLimit"});
    keys.insert(QStringLiteral("render_video.output"),
                QStringList{"format", "codec", "quality", "bitRate", "alpha", "audio", "audioCodec", "audioBitRate",
                            "jpegQuality", "sixteenBit", "gif", "resize", "resizeWidth", "resizeHeight"});
    keys.insert(QStringLiteral("render_video.output.gif"),
                QStringList{"palette", "dither", "colors", "loopCount", "alphaThreshold"});
    keys.insert(QStringLiteral("render_video.settings"),
                QStringList{"resolution", "range", "customStart", "customEnd", "useCompFrameRate", "frameRate",
                            "motionBlur", "guideLayers"});
    keys.insert(QStringLiteral("batch.operation"), QStringList{"tool", "arguments"});
    return keys;
}

// Walks the object in QJsonObject's sorted key order and stops at the first key missing from
// accepted, so one call reports at most one key. An empty object gives empty text, and an empty
// accepted list rejects any key.
QString unknownKeyError(const QJsonObject& object, const QStringList& accepted, const QString& context)
{
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (!accepted.contains(it.key()))
            return headlessText("Unknown key \"%1\" in %2. Accepted keys: %3.")
                .arg(it.key(), context, joinWithCommas(accepted));
    }
    return QString();
}

QString joinWithCommas(const QStringList& list)
{
    return list.join(QStringLiteral(", "));
}

// A message is blank if it is empty after trimming, but duplicates are compared and kept as
// written, in first-seen order. For example {"a", " ", "a", "b"} gives "a\nb", and {" "} gives the
// fallback.
QString joinDistinctMessages(const QStringList& messages, const QString& fallback)
{
    QStringList taken;
    for (const QString& message : messages) {
        if (message.trimmed().isEmpty() || taken.contains(message))
            continue;
        taken.append(message);
    }
    return taken.isEmpty() ? fallback : taken.join(QLatin1Char('\n'));
}

} // namespace qv::headless

// The composition presets and the reader of composition settings shared by create_composition and
// modify_composition.
#pragma once

#include <QList>
#include <QString>

class QJsonObject;

namespace qv::model {
struct CompSettings;
} // namespace qv::model

namespace qv::headless {

// A preset sets only the size and the frame rate.
struct CompositionPreset
{
    const char* name;
    int width;
    int height;
    int rateNumerator;
    int rateDenominator;
};

// In the order tools list them.
const QList<CompositionPreset>& compositionPresets();
// The first preset whose name equals the text ignoring case, or null.
const CompositionPreset* findCompositionPreset(const QString& name);

// Reads the settings keys over the values already in *settings, which are the defaults of every key. Empty text
// on success, else the message; some checks stop at once and win over an ordinary error read before them.
QString readCompSettings(const QJsonObject& arguments, model::CompSettings* settings);

} // namespace qv::headless

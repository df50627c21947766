// The render queue's JSON form: item, render-settings and output-module objects, the stored names of their
// enumerations and the forgiving readers that report what they could not take.
#pragma once

#include "model/frame_rate.h"

#include <QLatin1String>
#include <QList>

#include <span>

class QJsonArray;
class QJsonObject;
class QJsonValue;
#include <QStringList>

namespace qv::services {

struct OutputModule;
struct RenderItem;
struct RenderSettings;

// One row of a stored enumeration: its value and its lowerCamelCase name.
struct EnumName
{
    int value;
    const char* name;
};
using EnumNames = std::span<const EnumName>;

EnumNames outputFormatJsonNames();
EnumNames videoCodecJsonNames();
EnumNames encodeQualityJsonNames();
EnumNames outputAudioCodecJsonNames();
EnumNames gifPaletteJsonNames();
EnumNames gifDitherJsonNames();
EnumNames rangeModeJsonNames();
EnumNames conflictPolicyJsonNames();
EnumNames renderStatusJsonNames();

// The row's name, or the table's first name for a value without a row.
QString enumJsonName(EnumNames names, int value);
// An absent key keeps value and succeeds; an unknown name (compared exactly) keeps value, appends
// "key: unknown value "text"" to errors and fails.
bool readEnumValue(const QJsonObject& object, QLatin1String key, EnumNames names, int& value, QStringList* errors);

// A number through frameRateFromNumber, else {"num", "den"} when both are above 0, else defaultRate.
model::FrameRate frameRateFromJson(const QJsonValue& value, model::FrameRate defaultRate);

// The readers fill the whole record with what they read and the defaults, and return false when anything was
// reported; messages are appended in the order the keys are read.
QJsonObject renderItemToJson(const RenderItem& item);
// An item without a composition is refused and leaves item as it was.
bool renderItemFromJson(const QJsonObject& object, RenderItem& item, QStringList* errors);
QJsonObject renderSettingsToJson(const RenderSettings& settings);
bool renderSettingsFromJson(const QJsonObject& object, RenderSettings& settings, QStringList* errors);
QJsonObject outputModuleToJson(const OutputModule& module);
// The module comes back normalised.
bool outputModuleFromJson(const QJsonObject& object, OutputModule& module, QStringList* errors);

// The project file's "renderQueue" array, in queue order; a rendering item is written as queued.
QJsonArray renderQueueToJson(const QList<RenderItem>& items);
// Every message of element i is added as "renderQueue[i].message". Elements without a composition are dropped;
// rendering becomes queued, missing or repeated ids get fresh ones counted from 1, and queued and needsOutput follow
// whether the path is blank. Refreshing names and sizes against the project is the queue's part.
QList<RenderItem> renderQueueFromJson(const QJsonArray& array, QStringList* warnings);

} // namespace qv::services

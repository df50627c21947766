/*
 * Reads the application preferences from QSettings into a Preferences record and writes them back.
 * load starts from a default-constructed record and replaces each field in one of two ways: with
 * its stored value held to a fixed range, or with the figure a services::settings getter returns.
 * save writes the keys named here inside one QSettings scope, ended by settings::finishWrite. Only
 * after that scope closes does it hand the remaining fields to the services::settings setters.
 * Label names and colours default to Theme's sixteen labels and are stored only when they differ
 * from them.
 */
#include "app/preferences.h"

#include "services/resolution.h"
#include "services/settings.h"
#include "ui/kit/theme.h"

#include <QSettings>

#include <algorithm>
#include <cmath>
#include <limits>

namespace qv::ui {

namespace settings = services::settings;

namespace {

// Number of labels. A stored name list or colour list is used only when it has exactly this many
// entries.
constexpr int kLabelCount = 16;
// Theme label whose colour a new record takes as its grid colour.
constexpr int kGridLabel = 9;
// Theme label whose colour a new record takes as its guide colour.
constexpr int kGuideLabel = 14;

// Keys this file reads or writes through QSettings itself. Fields without a key here reach the
// store only through services::settings.
const QString kTheme = QStringLiteral("appearance/theme");
// INI files write a group called "general", whatever its letter case, as the section [%General] and read that back as
// "General". Keys are case-sensitive on Linux, so only this spelling finds its value again after a restart; it is
// also how files written with the lower-case group give their values back, the later of two such sections winning.
const QString kShowTimecode = QStringLiteral("General/showTimecode");
const QString kUndoLevels = QStringLiteral("General/undoLevels");
// Read by load only. save passes cacheMemoryMb to settings::setPreviewCacheMemoryMb instead of
// writing this key.
const QString kCacheMemory = QStringLiteral("previews/cacheMemoryMb");
const QString kMotionPathKeyframes = QStringLiteral("display/motionPathKeyframes");
const QString kThumbnails = QStringLiteral("display/thumbnails");
const QString kLabelNames = QStringLiteral("display/labelNames");
const QString kLabelColors = QStringLiteral("display/labelColors");
// Read by load only. save passes sequenceFps to settings::setImportSequenceFps.
const QString kSequenceFps = QStringLiteral("import/sequenceFps");
const QString kDefaultTemplate = QStringLiteral("output/defaultTemplate");
const QString kGridColor = QStringLiteral("grids/gridColor");
const QString kGridSpacing = QStringLiteral("grids/spacing");
const QString kGridSubdivisions = QStringLiteral("grids/subdivisions");
const QString kGuideColor = QStringLiteral("grids/guideColor");
const QString kActionSafe = QStringLiteral("grids/actionSafePercent");
const QString kTitleSafe = QStringLiteral("grids/titleSafePercent");
const QString kPreviewThreads = QStringLiteral("performance/previewThreads");
const QString kExpressionBudget = QStringLiteral("scripting/expressionTimeBudgetMs");
const QString kAutoCheckUpdates = QStringLiteral("updates/autoCheck");
const QString kUpdateChannel = QStringLiteral("updates/channel");

// Held to the range in 64 bits, so a stored number beyond int lands on the bound; text that is no number reads as 0.
int readClamped(const QSettings& store, const QString& key, int fallback, int low, int high)
{
    // A missing key yields the fallback, which is clamped as well. For example, undoLevels stored
    // as 5000 with the range 1 to 1000 reads as 1000, and 0 reads as 1.
    return int(std::clamp<qint64>(store.value(key, fallback).toLongLong(), low, high));
}

bool readBool(const QSettings& store, const QString& key, bool fallback)
{
    // QVariant::toBool reads stored text as false when it is empty, "0" or "false", and as true
    // otherwise. A missing key yields the fallback.
    return store.value(key, fallback).toBool();
}

// Replaces colour only when the stored text names a valid one.
void readColor(const QSettings& store, const QString& key, QColor* colour)
{
    const QColor stored = QColor::fromString(store.value(key).toString());
    if (stored.isValid())
        *colour = stored;
}

// Writes each colour as its #rrggbb name, the form readColor and load parse back. The alpha
// channel is not kept.
QStringList colorNames(const QList<QColor>& colours)
{
    QStringList names;
    names.reserve(colours.size());
    for (const QColor& colour : colours)
        names.append(colour.name());
    return names;
}

// Reverses load's mapping: "off" stands for full resolution. Any other text goes to
// resolutionFromName, with Quarter preset in the target it receives.
services::Resolution adaptiveResolutionFromText(const QString& text)
{
    if (text == QLatin1String("off"))
        return services::ResolutionFull;
    services::Resolution resolution = services::ResolutionQuarter;
    services::resolutionFromName(text, &resolution);
    return resolution;
}

} // namespace

// Label lists and both grid colours are taken from Theme when the record is made, so they follow
// the theme in force at that moment. Every other field takes its in-class default.
Preferences::Preferences()
    : labelNames(defaultLabelNames()), labelColors(defaultLabelColors()), gridColor(Theme::labelColor(kGridLabel)),
      guideColor(Theme::labelColor(kGuideLabel))
{
}

// Asks Theme for labels 1 to 16 in order, so index 0 of the list holds label 1.
QStringList Preferences::defaultLabelNames()
{
    QStringList names;
    for (int label = 1; label <= kLabelCount; ++label)
        names.append(Theme::labelName(label));
    return names;
}

// Same order as defaultLabelNames: index n holds the colour of label n + 1.
QList<QColor> Preferences::defaultLabelColors()
{
    QList<QColor> colours;
    for (int label = 1; label <= kLabelCount; ++label)
        colours.append(Theme::labelColor(label));
    return colours;
}

Preferences Preferences::load()
{
    // The defaults, which also serve as fallbacks for every key that is missing.
    Preferences p;
    const QSettings store;

    // Any stored theme other than "light", or none at all, reads as "dark".
    p.theme = store.value(kTheme, p.theme).toString() == QLatin1String("light") ? QStringLiteral("light")
                                                                                : QStringLiteral("dark");
    p.showTimecode = readBool(store, kShowTimecode, p.showTimecode);
    p.undoLevels = readClamped(store, kUndoLevels, p.undoLevels, 1, 1000);
    // No upper bound beyond int. A negative figure becomes 0, which is automatic.
    p.cacheMemoryMb = readClamped(store, kCacheMemory, p.cacheMemoryMb, 0, std::numeric_limits<int>::max());

    // Taken from the service settings, not the store. Full resolution is given to the dialog as
    // "off", and every other value by its name.
    const services::Resolution adaptive = settings::adaptiveResolution();
    p.adaptiveResolution =
        adaptive == services::ResolutionFull ? QStringLiteral("off") : services::resolutionName(adaptive);

    p.motionPathKeyframes = readClamped(store, kMotionPathKeyframes, p.motionPathKeyframes, 0, 100);
    p.thumbnails = readBool(store, kThumbnails, p.thumbnails);

    // A list of any other length, or no list at all, keeps the defaults.
    const QStringList names = store.value(kLabelNames).toStringList();
    if (names.size() == kLabelCount)
        p.labelNames = names;
    const QStringList colourNames = store.value(kLabelColors).toStringList();
    QList<QColor> colours;
    for (const QString& name : colourNames) {
        const QColor colour = QColor::fromString(name);
        if (colour.isValid())
            colours.append(colour);
    }
    // Colours are taken only when all sixteen stored names parse. For example, sixteen names with
    // one invalid give fifteen colours, so the default colours stay.
    if (colourNames.size() == kLabelCount && colours.size() == kLabelCount)
        p.labelColors = colours;

    p.stillDuration = settings::importStillDuration();
    const double fps = store.value(kSequenceFps, p.sequenceFps).toDouble();
    // A NaN would pass through std::clamp unchanged, so it is caught first and becomes 1 fps. A
    // stored 500 becomes 240, and 0 becomes 1.
    p.sequenceFps = std::isnan(fps) ? 1.0 : std::clamp(fps, 1.0, 240.0);

    p.defaultFolder = settings::outputDefaultFolder();
    // A missing key leaves the name empty, which matches the first entry of the dialog's template
    // list.
    p.defaultTemplate = store.value(kDefaultTemplate, QString()).toString();

    // A stored text that is not a valid colour leaves the default grid colour in place.
    readColor(store, kGridColor, &p.gridColor);
    p.gridSpacing = readClamped(store, kGridSpacing, p.gridSpacing, 4, 2000);
    p.gridSubdivisions = readClamped(store, kGridSubdivisions, p.gridSubdivisions, 1, 32);
    readColor(store, kGuideColor, &p.guideColor);
    p.actionSafePercent = readClamped(store, kActionSafe, p.actionSafePercent, 0, 50);
    p.titleSafePercent = readClamped(store, kTitleSafe, p.titleSafePercent, 0, 50);

    // Auto-save, still duration, output folder and audio device come from the service settings as
    // they are. Nothing here clamps them.
    p.autosaveEnabled = settings::autosaveEnabled();
    p.autosaveIntervalMinutes = settings::autosaveIntervalMinutes();
    p.autosaveCopies = settings::autosaveCopies();

    // 0 is automatic, and 256 is the largest count kept.
    p.previewThreads = readClamped(store, kPreviewThreads, p.previewThreads, 0, 256);
    p.audioOutputDevice = settings::audioOutputDevice();

    p.expressionTimeBudgetMs = readClamped(store, kExpressionBudget, p.expressionTimeBudgetMs, 100, 10000);
    p.autoCheckUpdates = readBool(store, kAutoCheckUpdates, p.autoCheckUpdates);
    // Anything other than "beta", including a missing key, reads as "stable".
    p.updateChannel = store.value(kUpdateChannel, p.updateChannel).toString() == QLatin1String("beta")
                          ? QStringLiteral("beta")
                          : QStringLiteral("stable");
    return p;
}

void Preferences::save() const
{
    {
        // This QSettings object lives only inside this block. Its writes are handed over through
        // finishWrite before any service setter below runs.
        QSettings store;
        store.setValue(kTheme, theme);
        store.setValue(kShowTimecode, showTimecode);
        store.setValue(kUndoLevels, undoLevels);
        store.setValue(kMotionPathKeyframes, motionPathKeyframes);
        store.setValue(kThumbnails, thumbnails);
        // The comparison is with the defaults as Theme gives them now. Labels saved under another
        // theme or language can therefore count as custom and be written out.
        if (labelsCustomised()) {
            store.setValue(kLabelNames, labelNames);
            store.setValue(kLabelColors, colorNames(labelColors));
        } else {
            store.remove(kLabelNames);
            store.remove(kLabelColors);
        }
        store.setValue(kDefaultTemplate, defaultTemplate);
        // Colours are saved as #rrggbb names, which readColor parses back on load.
        store.setValue(kGridColor, gridColor.name());
        store.setValue(kGridSpacing, gridSpacing);
        store.setValue(kGridSubdivisions, gridSubdivisions);
        store.setValue(kGuideColor, guideColor.name());
        store.setValue(kActionSafe, actionSafePercent);
        store.setValue(kTitleSafe, titleSafePercent);
        store.setValue(kExpressionBudget, expressionTimeBudgetMs);
        store.setValue(kAutoCheckUpdates, autoCheckUpdates);
        store.setValue(kUpdateChannel, updateChannel);
        settings::finishWrite(store);
    }
    // These fields are kept by services::settings and are handed to its setters rather than
    // written as keys here.
    settings::setPreviewCacheMemoryMb(cacheMemoryMb);
    // The dialog's text is turned back into a Resolution, so "off" is stored as full resolution.
    settings::setAdaptiveResolution(adaptiveResolutionFromText(adaptiveResolution));
    settings::setImportStillDuration(stillDuration);
    settings::setImportSequenceFps(sequenceFps);
    settings::setOutputDefaultFolder(defaultFolder);
    settings::setAutosaveEnabled(autosaveEnabled);
    settings::setAutosaveIntervalMinutes(autosaveIntervalMinutes);
    settings::setAutosaveCopies(autosaveCopies);
    settings::setPreviewThreads(previewThreads);
    settings::setAudioOutputDevice(audioOutputDevice);
}

void Preferences::saveShowTimecode(bool timecode)
{
    // Writes through settings::writeValue and touches no other key, so the rest of the stored
    // preferences are left as they are.
    settings::writeValue(kShowTimecode, timecode);
}

bool Preferences::labelsCustomised() const
{
    // Whole lists are compared, so a list of another length also counts as custom. Each call
    // builds the defaults afresh from Theme.
    return labelNames != defaultLabelNames() || labelColors != defaultLabelColors();
}

} // namespace qv::ui

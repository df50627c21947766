// Preferences: the user's application preferences as one plain record, loaded from the settings with every value
// held to its range and saved back. Values that services read themselves go through the service settings.
#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

namespace qv::ui {

struct Preferences
{
    Preferences();

    // The defaults, then every stored value, clamped.
    static Preferences load();
    // Writes every field as it is; labels equal to the defaults are removed so that they follow theme and language.
    void save() const;
    // Stores the time display alone, as the project settings change it.
    static void saveShowTimecode(bool timecode);
    bool labelsCustomised() const;

    // Labels 1 to 16 as the current translation and theme give them.
    static QStringList defaultLabelNames();
    static QList<QColor> defaultLabelColors();

    QString theme = QStringLiteral("dark");
    bool showTimecode = true;
    int undoLevels = 200;
    // Megabytes; 0 is automatic.
    int cacheMemoryMb = 0;
    // "off", "half", "third" or "quarter".
    QString adaptiveResolution = QStringLiteral("quarter");
    int motionPathKeyframes = 5;
    bool thumbnails = true;
    QStringList labelNames;
    QList<QColor> labelColors;
    double stillDuration = 0.0;
    double sequenceFps = 30.0;
    QString defaultFolder;
    QString defaultTemplate;
    QColor gridColor;
    int gridSpacing = 100;
    int gridSubdivisions = 4;
    QColor guideColor;
    int actionSafePercent = 10;
    int titleSafePercent = 20;
    bool autosaveEnabled = true;
    int autosaveIntervalMinutes = 5;
    int autosaveCopies = 5;
    // 0 is automatic.
    int previewThreads = 0;
    // Empty is the system's default output.
    QString audioOutputDevice;
    int expressionTimeBudgetMs = 1000;
    bool autoCheckUpdates = true;
    // "stable" or "beta".
    QString updateChannel = QStringLiteral("stable");
};

} // namespace qv::ui

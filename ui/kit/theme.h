// Theme: the dark and light colour roles, label colours, interface fonts and the application style sheet.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QApplication;
class QWidget;

namespace qv::ui {

class ThemeNotifier;

namespace Theme {

enum Role : int {
    window,
    panel,
    panelHeader,
    canvas,
    input,
    text,
    textDim,
    textBright,
    textDisabled,
    accent,
    accentText,
    selection,
    selectionText,
    border,
    borderLight,
    hover,
    pressed,
    gridBackground,
    gridCell,
    gridCellSelected,
    gridCellActive,
    labelRed,
    labelYellow,
    labelAqua,
    labelPink,
    labelLavender,
    labelPeach,
    labelSeaFoam,
    labelBlue,
    labelGreen,
    labelPurple,
    labelOrange,
    labelBrown,
    labelFuchsia,
    labelCyan,
    labelSandstone,
    labelDarkGreen,
    histogramBackground,
    histogramRed,
    histogramGreen,
    histogramBlue,
    histogramLuma,
    sliderGroove,
    sliderHandle,
    warning,
    error,
    success,
    toastBackground,
    toastText,
    timelineRow,
    timelineRowAlt,
    timelineRuler,
    layerBar,
    workArea,
    cachedFrames,
    currentTime,
    keyframe,
    keyframeSelected,
    graphGrid,
    marker,
    expressionText,
    transparencyLight,
    transparencyDark,
};

inline constexpr int roleCount = 63;

// Fusion style, the interface font, the palette and the style sheet of a theme; then ThemeNotifier::changed().
void apply(QApplication* app, bool light);
bool isLight();

// Invalid for a value outside the table.
QColor color(Role role);
QColor color(Role role, bool light);
// The role's name, also its style-sheet placeholder; empty outside the table.
QString roleName(Role role);

// Labels 1 to 16; 0 means none (an invalid colour, "None").
QColor labelColor(int label);
QString labelName(int label);

QFont uiFont();
QFont smallFont();
QFont demiBoldFont();

ThemeNotifier* notifier();
// Repaints the widget whenever the theme changes.
void updateOnChange(QWidget* widget);

QString styleSheet(bool light);
// Path of a PNG of the icon drawn in the role's colour of that theme (with an @2x twin), written once per process.
QString themeImage(const QString& iconName, Role role, bool light, int size);

// Registers the embedded icons with Qt; later calls do nothing.
void initResources();

} // namespace Theme
} // namespace qv::ui

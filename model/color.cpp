/*
 * Turns colour text into QColor, writes colours back as hex, and blends two colours. parseColor
 * picks one reader by the text's shape: the two keywords give transparent black, a five-character
 * '#' string is expanded by colorFromShortArgb, text starting with "rgb" goes through
 * colorFromRgbFunction and readComponent, and anything else goes to QColor::fromString. Every
 * reader reports failure as an invalid QColor, which parseColor turns into false.
 */
#include "model/color.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace qv::model {

namespace {

// "#argb": each hex digit doubled, alpha first.
QColor colorFromShortArgb(const QString& text)
{
    QString expanded = QStringLiteral("#");
    // Starts at 1 to skip the '#': "#8f00" becomes "#88ff0000", which QColor reads as alpha 0x88
    // and red 0xff.
    for (qsizetype i = 1; i < text.size(); ++i)
        expanded.append(text.at(i)).append(text.at(i));
    return QColor::fromString(expanded);
}

// A number inside rgb(...): plain or a percentage of full. NaN is not a number here.
bool readComponent(QString part, double full, double* out)
{
    part = part.trimmed();
    double scale = 1.0;
    if (part.endsWith(QLatin1Char('%'))) {
        part.chop(1);
        // A percentage scales to the channel's full value: 50% of 255 is 127.5, which
        // roundAndClampByte later rounds to 128.
        scale = full / 100.0;
    }
    bool ok = false;
    const double value = part.toDouble(&ok); // always the C locale
    if (!ok || std::isnan(value))
        return false;
    *out = value * scale;
    return true;
}

int roundAndClampByte(double value)
{
    return int(std::clamp(std::round(value), 0.0, 255.0));
}

// Returns an invalid colour when the functional form does not hold together.
QColor colorFromRgbFunction(const QString& text)
{
    const qsizetype open = text.indexOf(QLatin1Char('('));
    const qsizetype close = text.indexOf(QLatin1Char(')'));
    if (open < 0 || close < 0 || close < open)
        return QColor();
    // Only the first '(' and ')' are used, and the word before '(' is not checked, so "rgb(" and
    // "rgba(" read alike. Empty parts are kept, so "rgb(1,,3)" fails in readComponent instead of
    // shifting the values.
    const QStringList parts = text.mid(open + 1, close - open - 1).split(QLatin1Char(','), Qt::KeepEmptyParts);
    if (parts.size() < 3)
        return QColor();

    double values[4] = {0.0, 0.0, 0.0, 1.0};
    // A fourth part is alpha in 0..1 and defaults to opaque; any parts after the fourth are
    // ignored.
    const qsizetype count = std::min<qsizetype>(parts.size(), 4);
    for (qsizetype i = 0; i < count; ++i) {
        if (!readComponent(parts.at(i), i < 3 ? 255.0 : 1.0, &values[i]))
            return QColor();
    }
    return QColor(roundAndClampByte(values[0]), roundAndClampByte(values[1]), roundAndClampByte(values[2]),
                  roundAndClampByte(values[3] * 255.0));
}

} // namespace

bool parseColor(const QString& text, QColor* out)
{
    const QString trimmed = text.trimmed();
    QColor color;
    if (trimmed.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0 ||
        trimmed.compare(QLatin1String("transparent"), Qt::CaseInsensitive) == 0) {
        color = QColor(0, 0, 0, 0);
    } else if (trimmed.startsWith(QLatin1Char('#')) && trimmed.size() == 5) {
        color = colorFromShortArgb(trimmed);
    } else if (trimmed.startsWith(QLatin1String("rgb"))) {
        color = colorFromRgbFunction(trimmed);
    } else {
        color = QColor::fromString(trimmed);
    }
    if (!color.isValid())
        return false;
    if (out)
        *out = color;
    return true;
}

QString formatColor(const QColor& color)
{
    // Opaque colours drop the alpha byte, so plain "#rrggbb" text comes back out unchanged.
    return color.name(color.alpha() == 255 ? QColor::HexRgb : QColor::HexArgb);
}

QColor interpolateColor(const QColor& from, const QColor& to, double t)
{
    // A NaN (t not finite) keeps the start component rather than reaching QColor.
    const auto mix = [t](float a, float b) {
        const double v = a + (b - a) * t;
        // The clamp bounds extrapolation: blending 0.2 to 0.6 at t = 3 gives 1.4, stored as 1.
        return std::isnan(v) ? a : float(std::clamp(v, 0.0, 1.0));
    };
    const QColor a = from.toRgb();
    const QColor b = to.toRgb();
    return QColor::fromRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()),
                            mix(a.alphaF(), b.alphaF()));
}

} // namespace qv::model

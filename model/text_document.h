// Text documents: the string with its character and paragraph styles.
#pragma once

#include "model/vocabulary.h"

#include <QColor>
#include <QList>
#include <QMetaType>
#include <QSizeF>
#include <QString>

namespace qv::model {

// Positions and lengths count UTF-16 code units (QString indexes).
struct CharacterStyle
{
    QString font = QStringLiteral("Arial");
    QString fontStyle = QStringLiteral("Regular");
    double fontSize = 72;
    QColor fill = QColor(Qt::white);
    bool fillEnabled = true;
    QColor stroke = QColor(Qt::black);
    bool strokeEnabled = false;
    double strokeWidth = 1;
    bool strokeOverFill = false;
    double tracking = 0;
    double leading = 0; // 0 is automatic: 120 % of the font size
    Kerning kerning = KerningMetrics;
    double baselineShift = 0;
    double verticalScale = 100;
    double horizontalScale = 100;
    bool fauxBold = false;
    bool fauxItalic = false;
    bool allCaps = false;
    bool smallCaps = false;
    bool superscript = false;
    bool subscript = false;

    // Doubles compare exactly, so a NaN field makes a style unequal to itself.
    friend bool operator==(const CharacterStyle&, const CharacterStyle&) = default;
};

struct ParagraphStyle
{
    ParagraphAlign align = ParagraphAlignLeft;
    double indentLeft = 0;
    double indentRight = 0;
    double indentFirstLine = 0;
    double spaceBefore = 0;
    double spaceAfter = 0;

    friend bool operator==(const ParagraphStyle&, const ParagraphStyle&) = default;
};

// A span of the text drawn in its own character style.
struct TextRun
{
    int start = 0;
    int length = 0;
    CharacterStyle style;

    friend bool operator==(const TextRun&, const TextRun&) = default;
};

// The value of a text layer's source text. Every run edit ends in normalizeRuns(), after which the runs are
// sorted, positive, inside the text, disjoint, never touching with equal styles and never in the document's style.
// Documents from elsewhere may break that; every operation accepts any run list.
struct TextDocument
{
    QString text;
    CharacterStyle style;
    QList<TextRun> runs;
    ParagraphStyle paragraph;
    QSizeF boxSize; // positive width and height make box text, anything else point text

    bool isBoxText() const;

    // The style of the first run, in list order, that covers the position; else the document's style.
    const CharacterStyle& styleAt(int position) const;

    // Runs covering every character of the range with the style in force there, equal neighbours merged.
    QList<TextRun> runsInRange(int position, int length) const;

    void normalizeRuns();
    void setText(const QString& newText);
    void replaceText(int position, int length, const QString& newText);
    void applyStyle(int position, int length, const CharacterStyle& newStyle);

    // Box sizes compare through QSizeF's fuzzy equality; everything else exactly.
    friend bool operator==(const TextDocument&, const TextDocument&) = default;
};

} // namespace qv::model

Q_DECLARE_METATYPE(qv::model::TextDocument)

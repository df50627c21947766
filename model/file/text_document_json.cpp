/*
 * Reads and writes the text document object of the project file: its text, a character style, a
 * paragraph style, styled runs and an optional box size. Each reading step puts an ObjectReader on
 * one JSON object, with its own location path and a shared Reporter, and ends with
 * checkUnknownKeys so stray keys are reported. The style readers start from the values already in
 * the target, so absent keys keep them. The writers leave out values that match a default, which
 * keeps files short. readTextDocument builds a local document, normalizes its runs and only then
 * assigns it to `out`.
 */
#include "model/file/text_document_json.h"

#include "model/file/json_reading.h"
#include "model/text_document.h"
#include "model/vocabulary.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <cmath>

namespace qv::model {

namespace {

// Upper bound handed to number for run start and length; together with the lower bound 0, it keeps
// the rounded value within int range.
constexpr double kMaxRunPosition = 1073741824.0; // 2^30

// Colours compare by value, whatever spec they were built in.
bool sameColor(const QColor& a, const QColor& b)
{
    return a.toRgb() == b.toRgb();
}

int roundedPosition(ObjectReader& reader, const QString& key)
{
    return int(std::round(reader.number(key, 0, 0, kMaxRunPosition)));
}

bool readRun(const QJsonObject& json, TextRun* run, Reporter* reporter, const QString& location)
{
    ObjectReader reader(&json, location, reporter);
    // Fractional positions round to the nearest integer, so 2.5 becomes 3.
    run->start = roundedPosition(reader, QStringLiteral("start"));
    run->length = roundedPosition(reader, QStringLiteral("length"));
    QJsonObject styleJson;
    if (reader.object(QStringLiteral("style"), &styleJson)) {
        ObjectReader styleReader(&styleJson, reader.location(QStringLiteral("style")), reporter);
        readCharacterStyle(styleReader, &run->style);
        styleReader.checkUnknownKeys(nullptr);
    }
    reader.checkUnknownKeys(nullptr);
    // The flag belongs to the whole reporter, so errors reported before this run also make the
    // result false.
    return !reporter->failed;
}

} // namespace

void readCharacterStyle(ObjectReader& reader, CharacterStyle* inout)
{
    // Each field's current value serves as the default, so an absent key leaves that field as it
    // was.
    CharacterStyle& s = *inout;
    s.font = reader.string(QStringLiteral("font"), s.font);
    s.fontStyle = reader.string(QStringLiteral("fontStyle"), s.fontStyle);
    s.fontSize = reader.number(QStringLiteral("fontSize"), s.fontSize, 0.1, 100000);
    s.fill = reader.color(QStringLiteral("fill"), s.fill);
    s.fillEnabled = reader.boolean(QStringLiteral("fillEnabled"), s.fillEnabled);
    s.stroke = reader.color(QStringLiteral("stroke"), s.stroke);
    // Giving a stroke colour or width switches the stroke on unless the object says otherwise.
    const bool strokeGiven =
        reader.json->contains(QStringLiteral("stroke")) || reader.json->contains(QStringLiteral("strokeWidth"));
    s.strokeEnabled = reader.boolean(QStringLiteral("strokeEnabled"), strokeGiven ? true : s.strokeEnabled);
    s.strokeWidth = reader.number(QStringLiteral("strokeWidth"), s.strokeWidth, 0, 10000);
    s.strokeOverFill = reader.boolean(QStringLiteral("strokeOverFill"), s.strokeOverFill);
    s.tracking = reader.number(QStringLiteral("tracking"), s.tracking, -10000, 10000);
    s.leading = reader.number(QStringLiteral("leading"), s.leading, 0, 100000);
    s.kerning = Kerning(reader.choice(QStringLiteral("kerning"), s.kerning, kerningNames()));
    s.baselineShift = reader.number(QStringLiteral("baselineShift"), s.baselineShift, -100000, 100000);
    s.verticalScale = reader.number(QStringLiteral("verticalScale"), s.verticalScale, 0, 100000);
    s.horizontalScale = reader.number(QStringLiteral("horizontalScale"), s.horizontalScale, 0, 100000);
    s.fauxBold = reader.boolean(QStringLiteral("fauxBold"), s.fauxBold);
    s.fauxItalic = reader.boolean(QStringLiteral("fauxItalic"), s.fauxItalic);
    s.allCaps = reader.boolean(QStringLiteral("allCaps"), s.allCaps);
    s.smallCaps = reader.boolean(QStringLiteral("smallCaps"), s.smallCaps);
    s.superscript = reader.boolean(QStringLiteral("superscript"), s.superscript);
    s.subscript = reader.boolean(QStringLiteral("subscript"), s.subscript);
}

// Numbers compare exactly, so a NaN field is written.
QJsonObject characterStyleToJson(const CharacterStyle& style)
{
    // The default CharacterStyle is the baseline: only fields that differ are written, and a
    // default style yields an empty object.
    const CharacterStyle d;
    QJsonObject json;
    if (style.font != d.font)
        json.insert(QStringLiteral("font"), style.font);
    if (style.fontStyle != d.fontStyle)
        json.insert(QStringLiteral("fontStyle"), style.fontStyle);
    if (style.fontSize != d.fontSize)
        json.insert(QStringLiteral("fontSize"), style.fontSize);
    // Compared as RGB, so the default colour held in another colour spec still counts as unchanged
    // and is not written.
    if (!sameColor(style.fill, d.fill))
        json.insert(QStringLiteral("fill"), colorToJson(style.fill));
    if (style.fillEnabled != d.fillEnabled)
        json.insert(QStringLiteral("fillEnabled"), style.fillEnabled);
    if (!sameColor(style.stroke, d.stroke))
        json.insert(QStringLiteral("stroke"), colorToJson(style.stroke));
    if (style.strokeEnabled != d.strokeEnabled)
        json.insert(QStringLiteral("strokeEnabled"), style.strokeEnabled);
    if (style.strokeWidth != d.strokeWidth)
        json.insert(QStringLiteral("strokeWidth"), style.strokeWidth);
    if (style.strokeOverFill != d.strokeOverFill)
        json.insert(QStringLiteral("strokeOverFill"), style.strokeOverFill);
    if (style.tracking != d.tracking)
        json.insert(QStringLiteral("tracking"), style.tracking);
    if (style.leading != d.leading)
        json.insert(QStringLiteral("leading"), style.leading);
    if (style.kerning != d.kerning)
        json.insert(QStringLiteral("kerning"), nameOf(kerningNames(), style.kerning));
    if (style.baselineShift != d.baselineShift)
        json.insert(QStringLiteral("baselineShift"), style.baselineShift);
    if (style.verticalScale != d.verticalScale)
        json.insert(QStringLiteral("verticalScale"), style.verticalScale);
    if (style.horizontalScale != d.horizontalScale)
        json.insert(QStringLiteral("horizontalScale"), style.horizontalScale);
    if (style.fauxBold != d.fauxBold)
        json.insert(QStringLiteral("fauxBold"), style.fauxBold);
    if (style.fauxItalic != d.fauxItalic)
        json.insert(QStringLiteral("fauxItalic"), style.fauxItalic);
    if (style.allCaps != d.allCaps)
        json.insert(QStringLiteral("allCaps"), style.allCaps);
    if (style.smallCaps != d.smallCaps)
        json.insert(QStringLiteral("smallCaps"), style.smallCaps);
    if (style.superscript != d.superscript)
        json.insert(QStringLiteral("superscript"), style.superscript);
    if (style.subscript != d.subscript)
        json.insert(QStringLiteral("subscript"), style.subscript);
    return json;
}

void readParagraphStyle(ObjectReader& reader, ParagraphStyle* inout)
{
    ParagraphStyle& p = *inout;
    p.align = ParagraphAlign(reader.choice(QStringLiteral("align"), p.align, paragraphAlignNames()));
    // No range is passed for the paragraph numbers, unlike those of the character style.
    p.indentLeft = reader.number(QStringLiteral("indentLeft"), p.indentLeft);
    p.indentRight = reader.number(QStringLiteral("indentRight"), p.indentRight);
    p.indentFirstLine = reader.number(QStringLiteral("indentFirstLine"), p.indentFirstLine);
    p.spaceBefore = reader.number(QStringLiteral("spaceBefore"), p.spaceBefore);
    p.spaceAfter = reader.number(QStringLiteral("spaceAfter"), p.spaceAfter);
}

QJsonObject paragraphStyleToJson(const ParagraphStyle& style)
{
    QJsonObject json;
    // Left alignment and zero numbers are never written; reading such an object leaves those
    // fields at whatever the target already held.
    if (style.align != ParagraphAlignLeft)
        json.insert(QStringLiteral("align"), nameOf(paragraphAlignNames(), style.align));
    const auto number = [&json](const QString& key, double value) {
        if (value != 0)
            json.insert(key, value);
    };
    number(QStringLiteral("indentLeft"), style.indentLeft);
    number(QStringLiteral("indentRight"), style.indentRight);
    number(QStringLiteral("indentFirstLine"), style.indentFirstLine);
    number(QStringLiteral("spaceBefore"), style.spaceBefore);
    number(QStringLiteral("spaceAfter"), style.spaceAfter);
    return json;
}

bool readTextDocument(const QJsonObject& json, TextDocument* out, Reporter* reporter, const QString& location)
{
    // Built locally, so `out` changes only once everything has been read.
    TextDocument document;
    ObjectReader reader(&json, location, reporter);
    document.text = reader.string(QStringLiteral("text"), QString());

    QJsonObject styleJson;
    if (reader.object(QStringLiteral("style"), &styleJson)) {
        ObjectReader styleReader(&styleJson, reader.location(QStringLiteral("style")), reporter);
        readCharacterStyle(styleReader, &document.style);
        styleReader.checkUnknownKeys(nullptr);
    }
    QJsonObject paragraphJson;
    if (reader.object(QStringLiteral("paragraph"), &paragraphJson)) {
        ObjectReader paragraphReader(&paragraphJson, reader.location(QStringLiteral("paragraph")), reporter);
        readParagraphStyle(paragraphReader, &document.paragraph);
        paragraphReader.checkUnknownKeys(nullptr);
    }

    QJsonArray runs;
    if (reader.array(QStringLiteral("runs"), &runs)) {
        const QString runsLocation = reader.location(QStringLiteral("runs"));
        for (qsizetype i = 0; i < runs.size(); ++i) {
            const QString runLocation = indexLocation(runsLocation, i);
            const QJsonValue element = runs.at(i);
            // A run that is not an object is skipped with a warning, and the other runs are still
            // read.
            if (!element.isObject()) {
                reporter->warning(runLocation, QStringLiteral("expected an object"));
                continue;
            }
            TextRun run;
            readRun(element.toObject(), &run, reporter, runLocation);
            // The run is kept even when reading it reported problems.
            document.runs.append(run);
        }
    }

    const QString boxKey = QStringLiteral("boxSize");
    // Marks the key as known, so the final checkUnknownKeys does not report it, because it is read
    // by hand below.
    reader.accept(boxKey);
    if (json.contains(boxKey)) {
        QPointF size;
        // An infinite box cannot come from JSON text, but values built in code may carry one.
        if (pointFromJson(json.value(boxKey), &size) && size.x() >= 0 && size.y() >= 0 && std::isfinite(size.x()) &&
            std::isfinite(size.y()))
            document.boxSize = QSizeF(size.x(), size.y());
        else
            reporter->warning(reader.location(boxKey), QStringLiteral("expected [width, height]"));
    }

    // After this check the document is fully read, and only then are the runs normalized.
    reader.checkUnknownKeys(nullptr);
    document.normalizeRuns();
    *out = std::move(document);
    // `out` has already been replaced even when this returns false.
    return !reporter->failed;
}

QJsonObject textDocumentToJson(const TextDocument& document)
{
    QJsonObject json;
    json.insert(QStringLiteral("text"), document.text);
    const QJsonObject style = characterStyleToJson(document.style);
    if (!style.isEmpty())
        json.insert(QStringLiteral("style"), style);
    const QJsonObject paragraph = paragraphStyleToJson(document.paragraph);
    if (!paragraph.isEmpty())
        json.insert(QStringLiteral("paragraph"), paragraph);
    if (!document.runs.isEmpty()) {
        QJsonArray runs;
        // Each run always writes its style, even as an empty object, while the document-level
        // style and paragraph are left out when empty.
        for (const TextRun& run : document.runs) {
            runs.append(QJsonObject{{QStringLiteral("start"), run.start},
                                    {QStringLiteral("length"), run.length},
                                    {QStringLiteral("style"), characterStyleToJson(run.style)}});
        }
        json.insert(QStringLiteral("runs"), runs);
    }
    // Written when either side is positive, so a box of width 0 and height 5 is still saved.
    if (document.boxSize.width() > 0 || document.boxSize.height() > 0)
        json.insert(QStringLiteral("boxSize"), QJsonArray{document.boxSize.width(), document.boxSize.height()});
    return json;
}

} // namespace qv::model

/*
 * Tests the JSON reading and writing of a text document. readTextDocument fills a TextDocument
 * from a QJsonObject and reports problems through a Reporter, which holds a message list and a
 * strictness. textDocumentToJson, characterStyleToJson and paragraphStyleToJson write the values
 * back and leave out keys that equal their defaults. The read helper wraps one reader call so each
 * test can check the success flag, the document and the messages together. The cases cover
 * defaults, round trips through JSON text, the rules that switch the stroke on, run normalisation,
 * box size, located warnings and partial recovery.
 */
#include "model/file/text_document_json.h"

#include "model/file/json_reading.h"
#include "model/text_document.h"
#include "support/model_json_fixtures.h"
#include "support/qt_printers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using qv::model::CharacterStyle;
using qv::model::ParagraphStyle;
using qv::model::readTextDocument;
using qv::model::Reporter;
using qv::model::Strictness;
using qv::model::TextDocument;
using qv::model::textDocumentToJson;
using qv::model::TextRun;
using qv::test::compactJsonText;
using qv::test::parseJsonObject;

namespace {

// Holds everything one read produces, so a test can check the flag, the document and each message
// line together.
struct ReadResult
{
    bool ok = false;
    TextDocument document;
    QStringList messages;
};

// Builds a fresh Reporter whose message list is this result's list, so every warning or error
// lands in the returned value. The location becomes the prefix of each message path: with "value"
// a message reads "value.text: ...", while with the default empty location top-level keys stand
// bare, as in "runs[0]: ...".
ReadResult read(const QJsonObject& json, Strictness strictness = Strictness::Lenient,
                const QString& location = QString())
{
    ReadResult result;
    Reporter reporter;
    // The reporter keeps a pointer to result.messages, and result is only returned after the
    // reader call, so the pointer is never used once result has been copied out.
    reporter.messages = &result.messages;
    reporter.strictness = strictness;
    result.ok = readTextDocument(json, &result.document, &reporter, location);
    return result;
}

// With only "text" present, everything else stays at its default, and the writer leaves every
// default key out, so the written object is exactly the input.
TEST(TextDocumentJson, TextAloneReadsDefaultsAndWritesBackAlone)
{
    const ReadResult r = read(parseJsonObject(R"({"text": "Hello"})"));
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.messages.isEmpty()) << r.messages.join('\n').toStdString();
    EXPECT_EQ(r.document.text, QStringLiteral("Hello"));
    EXPECT_EQ(r.document.style, CharacterStyle());
    EXPECT_EQ(r.document.paragraph, ParagraphStyle());
    EXPECT_TRUE(r.document.runs.isEmpty());
    EXPECT_FALSE(r.document.isBoxText());
    EXPECT_EQ(textDocumentToJson(r.document), parseJsonObject(R"({"text": "Hello"})"));
    // The default document still writes its (empty) text.
    EXPECT_EQ(textDocumentToJson(TextDocument()), parseJsonObject(R"({"text": ""})"));
}

TEST(TextDocumentJson, FullDocumentRoundTrips)
{
    // Every style and paragraph field is set away from its default, so the writer must emit each
    // key and the reader must restore each one.
    TextDocument document;
    document.text = QStringLiteral("Hello world");
    document.style.font = QStringLiteral("DejaVu Sans");
    document.style.fontStyle = QStringLiteral("Bold");
    document.style.fontSize = 40;
    document.style.fill = QColor(255, 0, 0);
    document.style.fillEnabled = false;
    document.style.stroke = QColor(0, 0, 255, 128);
    document.style.strokeEnabled = true;
    document.style.strokeWidth = 3;
    document.style.strokeOverFill = true;
    document.style.tracking = -20;
    document.style.leading = 50;
    document.style.kerning = qv::model::KerningOptical;
    document.style.baselineShift = 4;
    document.style.verticalScale = 90;
    document.style.horizontalScale = 110;
    document.style.fauxBold = true;
    document.style.fauxItalic = true;
    document.style.allCaps = true;
    document.style.smallCaps = true;
    document.style.superscript = true;
    document.style.subscript = true;
    document.paragraph.align = qv::model::ParagraphAlignJustifyLastCenter;
    document.paragraph.indentLeft = 5;
    document.paragraph.indentRight = -6;
    document.paragraph.indentFirstLine = 7;
    document.paragraph.spaceBefore = 8;
    document.paragraph.spaceAfter = 9;
    CharacterStyle small;
    small.fontSize = 20;
    // A colour finer than 8 bits per channel survives too.
    small.fill = QColor::fromRgbF(0.1f, 0.2f, 0.3f);
    // For "Hello world" (11 characters) the runs cover "Hello" (0 to 5) and "world" (6 to 11). The
    // second run has the default CharacterStyle, which differs from this document's non-default
    // style, so normalisation keeps it rather than dropping it.
    document.runs = {TextRun{0, 5, small}, TextRun{6, 5, CharacterStyle()}};
    document.boxSize = QSizeF(400, 200);

    const QJsonObject json = textDocumentToJson(document);
    // 21 is the number of accepted style keys listed in the unknown-key case below, so every style
    // field was written.
    EXPECT_EQ(json.value(QStringLiteral("style")).toObject().size(), 21) << compactJsonText(json);
    EXPECT_EQ(json.value(QStringLiteral("paragraph")).toObject().value(QStringLiteral("align")).toString(),
              QStringLiteral("justifyLastCenter"));
    EXPECT_EQ(json.value(QStringLiteral("style")).toObject().value(QStringLiteral("kerning")).toString(),
              QStringLiteral("optical"));
    // A run in the default style writes an empty style object.
    EXPECT_EQ(json.value(QStringLiteral("runs")).toArray().at(1).toObject(),
              parseJsonObject(R"({"start": 6, "length": 5, "style": {}})"));
    // Box size is written as a two-element [width, height] array.
    EXPECT_EQ(json.value(QStringLiteral("boxSize")).toArray(), (QJsonArray{400, 200}));

    // Through text as a file would carry it.
    const QJsonObject reparsed = QJsonDocument::fromJson(QJsonDocument(json).toJson()).object();
    // Both strictness levels must accept the written form without a single message, give back an
    // equal document, and write the same JSON again.
    for (Strictness strictness : {Strictness::Lenient, Strictness::Strict}) {
        const ReadResult r = read(reparsed, strictness);
        EXPECT_TRUE(r.ok);
        EXPECT_TRUE(r.messages.isEmpty()) << r.messages.join('\n').toStdString();
        EXPECT_EQ(r.document, document);
        EXPECT_EQ(textDocumentToJson(r.document), json);
    }
}

TEST(TextDocumentJson, StrokeColourOrWidthSwitchesTheStrokeOn)
{
    // A stroke colour alone turns strokeEnabled on. Because the flag's default is off, the writer
    // then emits "strokeEnabled": true explicitly.
    const ReadResult colour = read(parseJsonObject(R"({"text": "a", "style": {"stroke": "#ff0000"}})"));
    EXPECT_TRUE(colour.ok);
    EXPECT_EQ(colour.document.style.stroke, QColor(255, 0, 0));
    EXPECT_TRUE(colour.document.style.strokeEnabled);
    EXPECT_EQ(textDocumentToJson(colour.document),
              parseJsonObject(R"({"text": "a", "style": {"stroke": "#ff0000", "strokeEnabled": true}})"));

    // A stroke width alone also turns the stroke on.
    const ReadResult width = read(parseJsonObject(R"({"text": "a", "style": {"strokeWidth": 4}})"));
    EXPECT_TRUE(width.document.style.strokeEnabled);
    EXPECT_EQ(width.document.style.strokeWidth, 4);

    // An explicit false wins over the colour: the colour is kept, but the stroke stays off.
    const ReadResult off =
        read(parseJsonObject(R"({"text": "a", "style": {"stroke": "#ff0000", "strokeEnabled": false}})"));
    EXPECT_EQ(off.document.style.stroke, QColor(255, 0, 0));
    EXPECT_FALSE(off.document.style.strokeEnabled);

    // Other keys leave the stroke as it was.
    const ReadResult untouched = read(parseJsonObject(R"({"text": "a", "style": {"fill": "#00ff00"}})"));
    EXPECT_FALSE(untouched.document.style.strokeEnabled);
}

TEST(TextDocumentJson, RunsStartFromTheDefaultStyleAndAreNormalized)
{
    // Each run's style starts from the default CharacterStyle, not from the document's style. The
    // run at 4 with font Georgia therefore equals the document style and is dropped. The runs 0+2
    // and 2+1, both with fontSize 20, touch and are equal, so they merge into 0+3. The first two
    // runs also arrive out of order.
    const ReadResult r = read(parseJsonObject(R"({
        "text": "abcdef",
        "style": {"font": "Georgia"},
        "runs": [
            {"start": 4, "length": 10, "style": {"font": "Georgia"}},
            {"start": 0, "length": 2, "style": {"fontSize": 20}},
            {"start": 2, "length": 1, "style": {"fontSize": 20}}
        ]
    })"));
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.messages.isEmpty()) << r.messages.join('\n').toStdString();
    CharacterStyle expected;
    expected.fontSize = 20;
    // Sorted, touching equal runs merged; the run equal to the document style is dropped.
    ASSERT_EQ(r.document.runs.size(), 1);
    EXPECT_EQ(r.document.runs.first(), (TextRun{0, 3, expected}));
    // The run's font is the default "Arial", not the document's "Georgia", which confirms that a
    // run does not inherit the document style.
    EXPECT_EQ(r.document.runs.first().style.font, QStringLiteral("Arial"));
    EXPECT_EQ(textDocumentToJson(r.document).value(QStringLiteral("runs")).toArray(),
              (QJsonArray{parseJsonObject(R"({"start": 0, "length": 3, "style": {"fontSize": 20}})")}));

    // Positions are rounded halves away from zero; a run without style or length keys is empty and goes.
    const ReadResult rounded = read(parseJsonObject(
        R"({"text": "abcdef", "runs": [{"start": 2.5, "length": 1.5, "style": {"allCaps": true}}, {"start": 1}]})"));
    ASSERT_EQ(rounded.document.runs.size(), 1);
    EXPECT_EQ(rounded.document.runs.first().start, 3);
    EXPECT_EQ(rounded.document.runs.first().length, 2);
}

TEST(TextDocumentJson, BoxSize)
{
    // A box with zero height still counts as a box and is written back unchanged.
    const ReadResult box = read(parseJsonObject(R"({"text": "a", "boxSize": [400, 0]})"));
    EXPECT_TRUE(box.messages.isEmpty());
    EXPECT_EQ(box.document.boxSize, QSizeF(400, 0));
    EXPECT_EQ(textDocumentToJson(box.document).value(QStringLiteral("boxSize")).toArray(), (QJsonArray{400, 0}));

    // A [0, 0] box is treated as no box at all: it gives no warning, it is omitted on writing, and
    // rereading that output gives non-box text.
    const ReadResult zero = read(parseJsonObject(R"({"text": "a", "boxSize": [0, 0]})"));
    EXPECT_TRUE(zero.messages.isEmpty());
    EXPECT_FALSE(textDocumentToJson(zero.document).contains(QStringLiteral("boxSize")));
    EXPECT_FALSE(read(textDocumentToJson(zero.document)).document.isBoxText());
}

// One malformed input paired with the single message line it must produce.
struct WrongForm
{
    const char* json;
    const char* line; // without the "warning: " prefix
};

// Every wrong form is a warning: Lenient reads on, Strict fails with the same line unprefixed.
TEST(TextDocumentJson, WrongFormsAreLocatedWarnings)
{
    // Each case yields exactly one message, so one bad value must not cause further warnings about
    // its neighbours. Ranges print their bounds, for example 2e9 appears as 2e+09. Unknown-key
    // messages list the accepted keys in alphabetical order. Enum names are matched
    // case-sensitively, so "Optical" is refused. An empty run object such as {} produces no
    // message.
    const WrongForm cases[] = {
        {R"({"text": 5})", "value.text: expected a string, got a number"},
        {R"({"style": 5})", "value.style: expected an object, got a number"},
        {R"({"paragraph": []})", "value.paragraph: expected an object, got an array"},
        {R"({"runs": {}})", "value.runs: expected an array, got an object"},
        {R"({"runs": [3]})", "value.runs[0]: expected an object"},
        {R"({"runs": [{}, {"style": "bold"}]})", "value.runs[1].style: expected an object, got a string"},
        {R"({"runs": [{"start": -5, "length": 1}]})", "value.runs[0].start: -5 is out of range (0 to 1073741824)"},
        {R"({"runs": [{"start": 0, "length": 2e9}]})", "value.runs[0].length: 2e+09 is out of range (0 to 1073741824)"},
        {R"({"runs": [{"start": 0, "style": {"fontSize": 0}}]})",
         "value.runs[0].style.fontSize: 0 is out of range (0.1 to 1e+05)"},
        {R"({"style": {"fontSize": 0}})", "value.style.fontSize: 0 is out of range (0.1 to 1e+05)"},
        {R"({"style": {"strokeWidth": null}})", "value.style.strokeWidth: expected a number, got null"},
        {R"({"style": {"fauxBold": 1}})", "value.style.fauxBold: expected true or false, got a number"},
        {R"({"style": {"kerning": "Optical"}})", "value.style.kerning: expected one of: metrics, optical"},
        {R"({"paragraph": {"align": 1}})", "value.paragraph.align: expected one of: left, center, right, "
                                           "justifyLastLeft, justifyLastCenter, justifyLastRight, justifyAll"},
        {R"({"paragraph": {"indentLeft": "5"}})", "value.paragraph.indentLeft: expected a number, got a string"},
        {R"({"boxSize": [-1, 100]})", "value.boxSize: expected [width, height]"},
        {R"({"boxSize": [100]})", "value.boxSize: expected [width, height]"},
        {R"({"boxSize": "big"})", "value.boxSize: expected [width, height]"},
        {R"({"colour": "red"})", "value.colour: unknown key; accepted keys: boxSize, paragraph, runs, style, text"},
        {R"({"runs": [{"end": 3}]})", "value.runs[0].end: unknown key; accepted keys: length, start, style"},
        {R"({"paragraph": {"justify": true}})",
         "value.paragraph.justify: unknown key; accepted keys: align, indentFirstLine, indentLeft, indentRight, "
         "spaceAfter, spaceBefore"},
        {R"({"style": {"size": 3}})",
         "value.style.size: unknown key; accepted keys: allCaps, baselineShift, fauxBold, fauxItalic, fill, "
         "fillEnabled, font, fontSize, fontStyle, horizontalScale, kerning, leading, smallCaps, stroke, strokeEnabled, "
         "strokeOverFill, strokeWidth, subscript, superscript, tracking, verticalScale"},
    };
    for (const WrongForm& c : cases) {
        SCOPED_TRACE(c.json);
        const QJsonObject json = parseJsonObject(c.json);
        const QString line = QString::fromUtf8(c.line);

        // The location "value" is passed so every expected line can start with "value.".
        const ReadResult lenient = read(json, Strictness::Lenient, QStringLiteral("value"));
        EXPECT_TRUE(lenient.ok);
        EXPECT_EQ(lenient.messages, QStringList{QStringLiteral("warning: ") + line});

        const ReadResult strict = read(json, Strictness::Strict, QStringLiteral("value"));
        EXPECT_FALSE(strict.ok);
        EXPECT_EQ(strict.messages, QStringList{line});
    }
}

TEST(TextDocumentJson, LenientReadLosesOnlyTheBadPieces)
{
    // There are seven warnings here: the unknown "note", the non-object runs[0], start -5, the
    // unknown "weight", boxSize [-1, 100], fontSize 0 and the unknown align "centre". Each bad
    // piece is repaired or dropped while the good keys next to it are still read.
    const ReadResult r = read(parseJsonObject(R"({
        "text": "abcdef",
        "note": "kept nowhere",
        "runs": [3, {"start": -5, "length": 2, "style": {"fontSize": 20, "weight": 700}}],
        "boxSize": [-1, 100],
        "style": {"fontSize": 0, "font": "Georgia"},
        "paragraph": {"align": "centre", "spaceAfter": 4}
    })"));
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.messages.size(), 7) << r.messages.join('\n').toStdString();
    EXPECT_EQ(r.document.text, QStringLiteral("abcdef"));
    EXPECT_EQ(r.document.style.font, QStringLiteral("Georgia"));
    // An out-of-range fontSize is clamped to its lower bound, 0.1, rather than being left at the
    // default.
    EXPECT_EQ(r.document.style.fontSize, 0.1);
    EXPECT_EQ(r.document.paragraph.align, qv::model::ParagraphAlignLeft);
    EXPECT_EQ(r.document.paragraph.spaceAfter, 4);
    // The non-object entry is skipped. The run object that follows keeps its length and fontSize,
    // and its start of -5 is clamped to 0.
    ASSERT_EQ(r.document.runs.size(), 1);
    EXPECT_EQ(r.document.runs.first().start, 0);
    EXPECT_EQ(r.document.runs.first().length, 2);
    EXPECT_EQ(r.document.runs.first().style.fontSize, 20);
    EXPECT_FALSE(r.document.isBoxText());
    // Unknown keys are reported, never kept.
    const QJsonObject written = textDocumentToJson(r.document);
    EXPECT_FALSE(written.contains(QStringLiteral("note")));
    EXPECT_FALSE(written.value(QStringLiteral("runs"))
                     .toArray()
                     .at(0)
                     .toObject()
                     .value(QStringLiteral("style"))
                     .toObject()
                     .contains(QStringLiteral("weight")));
    // Top-level keys are located by themselves.
    EXPECT_TRUE(r.messages.contains(QStringLiteral("warning: runs[0]: expected an object")))
        << r.messages.join('\n').toStdString();
}

// A reporter that has already failed makes the reader return false even on valid input, yet the
// document is still filled and no message is added.
TEST(TextDocumentJson, EarlierFailureStillFillsTheOutput)
{
    QStringList messages;
    Reporter reporter;
    reporter.messages = &messages;
    // failed is set before the call, as a failure from some earlier read would leave it.
    reporter.failed = true;
    TextDocument document;
    EXPECT_FALSE(readTextDocument(parseJsonObject(R"({"text": "late"})"), &document, &reporter, QString()));
    EXPECT_EQ(document.text, QStringLiteral("late"));
    EXPECT_TRUE(messages.isEmpty());
}

TEST(TextDocumentJson, WriterComparesByValue)
{
    // The writer compares values rather than how they were built: a white built from HSV equals
    // the default fill, so no "fill" key is written.
    CharacterStyle style;
    style.fill = QColor::fromHsv(0, 0, 255); // white, built another way
    // A kerning value with no name is written as an empty string rather than being omitted.
    style.kerning = qv::model::Kerning(7);
    EXPECT_EQ(qv::model::characterStyleToJson(style), parseJsonObject(R"({"kerning": ""})"));

    // Only the two changed paragraph fields appear in the output. A negative fractional indent is
    // written as it stands.
    ParagraphStyle paragraph;
    paragraph.align = qv::model::ParagraphAlignRight;
    paragraph.indentFirstLine = -0.5;
    EXPECT_EQ(qv::model::paragraphStyleToJson(paragraph),
              parseJsonObject(R"({"align": "right", "indentFirstLine": -0.5})"));
}

} // namespace

/*
 * Checks the text defaults stored as one JSON string in QSettings, and the functions that read,
 * save, update and publish them. The tests write stored values themselves with valueToJson against
 * sourceTextMeta and decode saved ones with valueFromJson. They then compare these with
 * textDefaults, the separate character and paragraph accessors, and the UiState property that
 * publishTextDefaults sets. The fixture's InProcessEnvironment must be valid before any test runs.
 */
#include "ui/panels/text_defaults.h"

#include "model/file/value_json.h"
#include "model/property_meta.h"
#include "model/text_document.h"
#include "support/temp_environment.h"
#include "ui/kit/ui_state.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QVariant>
#include <gtest/gtest.h>

namespace {

using qv::model::TextDocument;

// The whole stored document is held as a single JSON string under this key.
const QString key = QStringLiteral("textDefaults/document");

class TextDefaultsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // ASSERT in SetUp stops the test when the environment or the source text metadata is
        // missing.
        ASSERT_TRUE(environment.isValid());
        ASSERT_NE(qv::ui::sourceTextMeta(), nullptr);
    }

    static QString stored() { return QSettings().value(key).toString(); }

    static TextDocument storedDocument()
    {
        QVariant value;
        const QJsonDocument json = QJsonDocument::fromJson(stored().toUtf8());
        // EXPECT_TRUE rather than ASSERT, so a parse failure is reported and a default
        // TextDocument is returned.
        EXPECT_TRUE(qv::model::valueFromJson(json.object(), *qv::ui::sourceTextMeta(), &value, nullptr));
        return value.value<TextDocument>();
    }

    qv::test::InProcessEnvironment environment;
};

TEST_F(TextDefaultsTest, NothingStoredGivesTheBuiltInDefaults)
{
    const TextDocument defaults = qv::ui::textDefaults();
    EXPECT_EQ(defaults.style.font, QStringLiteral("Arial"));
    EXPECT_EQ(defaults.style.fontStyle, QStringLiteral("Regular"));
    EXPECT_EQ(defaults.style.fontSize, 72);
    EXPECT_EQ(defaults.style.fill, QColor(Qt::white));
    EXPECT_TRUE(defaults.style.fillEnabled);
    EXPECT_FALSE(defaults.style.strokeEnabled);
    // The built-in defaults are exactly a default-constructed TextDocument.
    EXPECT_EQ(defaults, TextDocument());
}

TEST_F(TextDefaultsTest, StoredTextAndRunsAreDroppedAndTheBoxOnlyLastsUntilTheNextSave)
{
    TextDocument document;
    document.text = QStringLiteral("Hello");
    document.style.font = QStringLiteral("DejaVu Sans");
    document.style.fontSize = 30;
    document.style.fill = QColor(200, 10, 10);
    document.paragraph.align = qv::model::ParagraphAlignRight;
    document.paragraph.spaceAfter = 4;
    qv::model::CharacterStyle bold = document.style;
    bold.fauxBold = true;
    document.runs = {{1, 2, bold}};
    document.boxSize = QSizeF(300, 120);
    const QJsonValue json = qv::model::valueToJson(QVariant::fromValue(document), *qv::ui::sourceTextMeta());
    // Stored as the JSON object encoded as UTF-8 text, the form that stored() reads back.
    QSettings().setValue(key, QString::fromUtf8(QJsonDocument(json.toObject()).toJson()));

    TextDocument read = qv::ui::textDefaults();
    EXPECT_TRUE(read.text.isEmpty());
    EXPECT_TRUE(read.runs.isEmpty());
    EXPECT_EQ(read.style, document.style);
    EXPECT_EQ(read.paragraph, document.paragraph);
    // Reading drops the text and runs but keeps style, paragraph and box size.
    EXPECT_EQ(read.boxSize, QSizeF(300, 120));

    qv::ui::saveTextDefaults(read, nullptr);
    // No newline means compact JSON, not the indented output that QJsonDocument::toJson gives by
    // default.
    EXPECT_FALSE(stored().contains(QLatin1Char('\n'))) << qPrintable(stored());
    // The saved document is no longer box text, so a stored box lasts only until the next save.
    EXPECT_FALSE(storedDocument().isBoxText());
    EXPECT_EQ(storedDocument().style, document.style);
}

TEST_F(TextDefaultsTest, CharacterAndParagraphChangesKeepEachOther)
{
    qv::model::ParagraphStyle paragraph;
    paragraph.align = qv::model::ParagraphAlignCenter;
    qv::ui::setTextDefaultsParagraphStyle(paragraph, nullptr);
    qv::model::CharacterStyle style;
    style.fontSize = 18;
    // Setting the character style after the paragraph style must not reset the centred alignment,
    // and the reverse holds below.
    qv::ui::setTextDefaultsCharacterStyle(style, nullptr);
    EXPECT_EQ(qv::ui::textDefaultsParagraphStyle().align, qv::model::ParagraphAlignCenter);

    paragraph.align = qv::model::ParagraphAlignRight;
    qv::ui::setTextDefaultsParagraphStyle(paragraph, nullptr);
    EXPECT_EQ(qv::ui::textDefaultsCharacterStyle().fontSize, 18);
    EXPECT_EQ(qv::ui::textDefaultsParagraphStyle().align, qv::model::ParagraphAlignRight);
}

TEST_F(TextDefaultsTest, UnreadableValuesGiveTheBuiltInDefaults)
{
    // Not JSON, an array, a bare string, a wrong type for style and a truncated object all fall
    // back to the defaults.
    for (const char* value : {"not json", "[1, 2]", "\"text\"", "{\"style\": 5}", "{"}) {
        QSettings().setValue(key, QString::fromLatin1(value));
        EXPECT_EQ(qv::ui::textDefaults(), TextDocument()) << value;
    }
}

TEST_F(TextDefaultsTest, PublishingPutsTheStoredDefaultsOnTheTarget)
{
    // Publishing to no target does nothing.
    qv::ui::publishTextDefaults(nullptr);
    qv::ui::UiState state;
    qv::model::CharacterStyle style;
    style.fontSize = 40;
    qv::ui::setTextDefaultsCharacterStyle(style, nullptr);
    // A setter given a null target does not publish to the state.
    EXPECT_FALSE(state.property(qv::ui::UiState::textDefaultsProperty).isValid()) << "no target, nothing published";

    qv::ui::publishTextDefaults(&state);
    const QVariant published = state.property(qv::ui::UiState::textDefaultsProperty);
    ASSERT_TRUE(published.canConvert<TextDocument>());
    EXPECT_EQ(published.value<TextDocument>().style.fontSize, 40);

    style.fontSize = 12;
    // Passing the state to the setter republishes at once.
    qv::ui::setTextDefaultsCharacterStyle(style, &state);
    EXPECT_EQ(state.property(qv::ui::UiState::textDefaultsProperty).value<TextDocument>().style.fontSize, 12);
}

} // namespace

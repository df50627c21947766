/*
 * Tests for the vocabulary tables. Each name list maps enumerator values, or plain indexes for
 * choice-only lists, to words, and nameOf and indexOf convert between the two. The blend mode
 * display names are checked against the words, and the default label names are checked along with
 * their colours.
 */
#include "model/color.h"
#include "model/property_meta.h"
#include "model/vocabulary.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <limits>

namespace qv::model {
namespace {

// One list to check: its expected size and one value together with the word it must map to.
struct ListCase
{
    const char* name;
    const QStringList& list;
    qsizetype size;
    // Holds an enumerator for enum-backed lists and a raw index for the choice-only lists.
    int value; // an enumerator, or an index for the choice-only lists
    const char* word;
};

// The last word of every list pins its length and ordering; a few inner words catch shifts.
TEST(VocabularyTest, ListsHoldTheirWordsAtTheEnumeratorIndexes)
{
    // Blend modes appear four times so that a shift anywhere in the long list changes some checked
    // word.
    const ListCase cases[] = {
        {"itemType", itemTypeNames(), 4, ItemTypeComposition, "composition"},
        {"footageKind", footageKindNames(), 4, FootageKindAudio, "audio"},
        {"alphaMode", alphaModeNames(), 3, AlphaModePremultiplied, "premultiplied"},
        {"layerType", layerTypeNames(), 6, LayerTypeAudio, "audio"},
        {"layerType", layerTypeNames(), 6, LayerTypeNull, "null"},
        {"blendMode", blendModeNames(), 33, BlendModeAlphaAdd, "alphaAdd"},
        {"blendMode", blendModeNames(), 33, BlendModeLinearLight, "linearLight"},
        {"blendMode", blendModeNames(), 33, BlendModeVividLight, "vividLight"},
        {"blendMode", blendModeNames(), 33, BlendModeColor, "color"},
        {"trackMatteType", trackMatteTypeNames(), 5, TrackMatteTypeLumaInverted, "lumaInverted"},
        {"quality", qualityNames(), 2, QualityBest, "best"},
        {"autoOrient", autoOrientNames(), 2, AutoOrientAlongPath, "alongPath"},
        {"maskMode", maskModeNames(), 7, MaskModeDifference, "difference"},
        {"shapeType", shapeTypeNames(), 14, ShapeTypeMergePaths, "mergePaths"},
        {"shapeType", shapeTypeNames(), 14, ShapeTypeGradientStroke, "gradientStroke"},
        {"valueType", valueTypeNames(), 14, ValueTypeCustom, "custom"},
        {"valueType", valueTypeNames(), 14, ValueTypeEnum, "enum"},
        {"interpolation", interpolationNames(), 3, InterpolationHold, "hold"},
        {"kerning", kerningNames(), 2, KerningOptical, "optical"},
        {"paragraphAlign", paragraphAlignNames(), 7, ParagraphAlignJustifyAll, "justifyAll"},
        {"anchorPointGrouping", anchorPointGroupingNames(), 4, 3, "all"},
        {"fillRule", fillRuleNames(), 2, 1, "evenOdd"},
        {"gradientType", gradientTypeNames(), 2, 1, "radial"},
        {"lineCap", lineCapNames(), 3, 2, "projecting"},
        {"lineJoin", lineJoinNames(), 3, 2, "bevel"},
        {"mergePathsMode", mergePathsModeNames(), 5, 4, "excludeIntersections"},
        {"starType", starTypeNames(), 2, 1, "polygon"},
        {"repeaterComposite", repeaterCompositeNames(), 2, 1, "above"},
        {"pathDirection", pathDirectionNames(), 2, 1, "reversed"},
        {"trimMultipleShapes", trimMultipleShapesNames(), 2, 1, "individually"},
        {"basedOn", basedOnNames(), 4, 3, "lines"},
        {"selectorShape", selectorShapeNames(), 6, 5, "smooth"},
        {"selectorUnits", selectorUnitsNames(), 2, 1, "index"},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.list.size(), c.size);
        // nameOf and indexOf must invert each other at the checked position.
        EXPECT_EQ(nameOf(c.list, c.value), QString::fromLatin1(c.word));
        EXPECT_EQ(indexOf(c.list, QString::fromLatin1(c.word)), c.value);
        // removeDuplicates works on a copy and returns the number of words removed, so zero means
        // every word in the list is distinct.
        QStringList unique = c.list;
        EXPECT_EQ(unique.removeDuplicates(), 0) << "a word appears twice";
    }
}

TEST(VocabularyTest, ListsAreBuiltOnce)
{
    // Each call returns the same address, so the lists are built once and returned by reference.
    EXPECT_EQ(&blendModeNames(), &blendModeNames());
    EXPECT_EQ(&defaultLabelColors(), &defaultLabelColors());
}

TEST(VocabularyTest, WordsAndValuesOutsideAListGiveEmptyOrMinusOne)
{
    const QStringList& list = qualityNames();
    // Any value outside [0, size) gives an empty string, including the most negative int, and so
    // does any value in an empty list.
    EXPECT_EQ(nameOf(list, -1), QString());
    EXPECT_EQ(nameOf(list, 2), QString());
    EXPECT_EQ(nameOf(list, std::numeric_limits<int>::min()), QString());
    EXPECT_EQ(nameOf(QStringList(), 0), QString());
    // indexOf needs an exact match, so changed case, a trailing space or an empty word all give
    // -1.
    EXPECT_EQ(indexOf(list, QStringLiteral("Best")), -1) << "words match case-sensitively";
    EXPECT_EQ(indexOf(list, QStringLiteral("best ")), -1);
    EXPECT_EQ(indexOf(list, QString()), -1);
}

TEST(VocabularyTest, BlendModeDisplayNamesAreTheWordsSpelledOut)
{
    EXPECT_EQ(blendModeDisplayName(BlendModeNormal), QStringLiteral("Normal"));
    EXPECT_EQ(blendModeDisplayName(BlendModeAlphaAdd), QStringLiteral("Alpha Add"));
    // The list holds 33 blend modes, so 33 is one past the end and, like -1, has no display name.
    EXPECT_EQ(blendModeDisplayName(33), QString());
    EXPECT_EQ(blendModeDisplayName(-1), QString());
    // Every display name is its file word turned into words, so the two tables stay in step.
    for (int i = 0; i < blendModeNames().size(); ++i)
        EXPECT_EQ(blendModeDisplayName(i), schema::idToDisplayName(blendModeNames().at(i))) << i;
}

TEST(VocabularyTest, DefaultLabelsAreSeventeenOpaqueColoursWithNames)
{
    // Expected colours in formatColor's lowercase hex form, in label order.
    const char* const hex[] = {"#666666", "#b53838", "#e4d84c", "#a9cbc7", "#e5bcc9", "#a9a9ca",
                               "#e7c19e", "#b3c7b3", "#677de0", "#4aa44c", "#8e2c9a", "#e8920d",
                               "#7f452a", "#f46dd6", "#3da2a5", "#a89677", "#1e401e"};
    const QStringList& names = defaultLabelNames();
    const QList<QColor>& colors = defaultLabelColors();
    // Names and colours are parallel lists of 17 entries.
    ASSERT_EQ(names.size(), 17);
    ASSERT_EQ(colors.size(), 17);
    for (int i = 0; i < 17; ++i) {
        EXPECT_EQ(colors.at(i).alpha(), 255) << i;
        EXPECT_EQ(formatColor(colors.at(i)), QString::fromLatin1(hex[i])) << i;
    }
    EXPECT_EQ(names.at(0), QStringLiteral("None"));
    EXPECT_EQ(names.at(7), QStringLiteral("Sea Foam"));
    EXPECT_EQ(names.at(16), QStringLiteral("Dark Green"));
}

} // namespace
} // namespace qv::model

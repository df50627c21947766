/*
 * Fixed word lists map enum values to the names used in stored data and back, along with blend
 * mode display names and default label names and colors. Each list is a function-local static
 * built once through words and returned by reference. Position i in a list is the name of value i,
 * so inserting or reordering words changes which value every later name maps to. nameOf and
 * indexOf convert between the two and give empty text or -1 outside a list.
 */
#include "model/vocabulary.h"

#include <QColor>

#include <initializer_list>

namespace qv::model {

namespace {

// The words are converted as Latin-1, and the size is reserved so that the list allocates once.
QStringList words(std::initializer_list<const char*> list)
{
    QStringList result;
    result.reserve(qsizetype(list.size()));
    for (const char* word : list)
        result.append(QString::fromLatin1(word));
    return result;
}

} // namespace

const QStringList& itemTypeNames()
{
    // Like every list here, this one is built on the first call only.
    static const QStringList list = words({"folder", "footage", "solid", "composition"});
    return list;
}

const QStringList& footageKindNames()
{
    static const QStringList list = words({"video", "still", "sequence", "audio"});
    return list;
}

const QStringList& alphaModeNames()
{
    static const QStringList list = words({"ignore", "straight", "premultiplied"});
    return list;
}

const QStringList& layerTypeNames()
{
    // Position i names the layer type of value i.
    static const QStringList list = words({"footage", "solid", "text", "shape", "null", "audio"});
    return list;
}

const QStringList& blendModeNames()
{
    // There are 33 names, and blendModeDisplayName keeps the same order.
    static const QStringList list = words({
        "normal",          "dissolve",       "darken",       "multiply",     "colorBurn",
        "linearBurn",      "darkerColor",    "add",          "lighten",      "screen",
        "colorDodge",      "linearDodge",    "lighterColor", "overlay",      "softLight",
        "hardLight",       "linearLight",    "vividLight",   "pinLight",     "hardMix",
        "difference",      "exclusion",      "subtract",     "divide",       "hue",
        "saturation",      "color",          "luminosity",   "stencilAlpha", "stencilLuma",
        "silhouetteAlpha", "silhouetteLuma", "alphaAdd",
    });
    return list;
}

const QStringList& trackMatteTypeNames()
{
    // The first word is index 0, which is the value that stands for no matte.
    static const QStringList list = words({"none", "alpha", "alphaInverted", "luma", "lumaInverted"});
    return list;
}

const QStringList& qualityNames()
{
    static const QStringList list = words({"draft", "best"});
    return list;
}

const QStringList& autoOrientNames()
{
    static const QStringList list = words({"off", "alongPath"});
    return list;
}

const QStringList& maskModeNames()
{
    // maskModeNames also serves as the names of the range selector's mode entry.
    static const QStringList list = words({"none", "add", "subtract", "intersect", "lighten", "darken", "difference"});
    return list;
}

const QStringList& shapeTypeNames()
{
    // There are 14 words, one per shape kind in index order.
    static const QStringList list =
        words({"group", "rectangle", "ellipse", "polystar", "path", "fill", "stroke", "gradientFill", "gradientStroke",
               "trimPaths", "repeater", "roundCorners", "offsetPaths", "mergePaths"});
    return list;
}

const QStringList& valueTypeNames()
{
    // There are 14 words, one per value type in index order.
    static const QStringList list = words({"scalar", "angle", "percent", "vec2", "vec3", "color", "bool", "enum",
                                           "path", "text", "gradient", "marker", "layer", "custom"});
    return list;
}

const QStringList& interpolationNames()
{
    static const QStringList list = words({"linear", "bezier", "hold"});
    return list;
}

const QStringList& kerningNames()
{
    static const QStringList list = words({"metrics", "optical"});
    return list;
}

const QStringList& paragraphAlignNames()
{
    static const QStringList list =
        words({"left", "center", "right", "justifyLastLeft", "justifyLastCenter", "justifyLastRight", "justifyAll"});
    return list;
}

const QStringList& anchorPointGroupingNames()
{
    static const QStringList list = words({"character", "word", "line", "all"});
    return list;
}

const QStringList& fillRuleNames()
{
    static const QStringList list = words({"nonZero", "evenOdd"});
    return list;
}

const QStringList& gradientTypeNames()
{
    static const QStringList list = words({"linear", "radial"});
    return list;
}

const QStringList& lineCapNames()
{
    static const QStringList list = words({"butt", "round", "projecting"});
    return list;
}

const QStringList& lineJoinNames()
{
    static const QStringList list = words({"miter", "round", "bevel"});
    return list;
}

const QStringList& mergePathsModeNames()
{
    // There are 5 merge modes in index order.
    static const QStringList list = words({"merge", "add", "subtract", "intersect", "excludeIntersections"});
    return list;
}

const QStringList& starTypeNames()
{
    static const QStringList list = words({"star", "polygon"});
    return list;
}

const QStringList& repeaterCompositeNames()
{
    static const QStringList list = words({"below", "above"});
    return list;
}

const QStringList& pathDirectionNames()
{
    static const QStringList list = words({"normal", "reversed"});
    return list;
}

const QStringList& trimMultipleShapesNames()
{
    static const QStringList list = words({"simultaneously", "individually"});
    return list;
}

const QStringList& basedOnNames()
{
    // Position i names the range selector basedOn value i.
    static const QStringList list = words({"characters", "charactersExcludingSpaces", "words", "lines"});
    return list;
}

const QStringList& selectorShapeNames()
{
    // Position i names the range selector shape value i.
    static const QStringList list = words({"square", "rampUp", "rampDown", "triangle", "round", "smooth"});
    return list;
}

const QStringList& selectorUnitsNames()
{
    static const QStringList list = words({"percentage", "index"});
    return list;
}

QString nameOf(const QStringList& list, int value)
{
    // Negative values and values past the end both give empty text, so callers never index out of
    // range.
    if (value < 0 || value >= list.size())
        return QString();
    return list.at(value);
}

int indexOf(const QStringList& list, const QString& word)
{
    // QList::indexOf returns -1 for a word not in the list. The match is exact and case-sensitive,
    // and the qsizetype result is narrowed to int.
    return int(list.indexOf(word));
}

QString blendModeDisplayName(int value)
{
    // These line up position for position with blendModeNames, so a value outside 0..32 gives
    // empty text through nameOf.
    static const QStringList names = words({
        "Normal",           "Dissolve",        "Darken",        "Multiply",      "Color Burn",
        "Linear Burn",      "Darker Color",    "Add",           "Lighten",       "Screen",
        "Color Dodge",      "Linear Dodge",    "Lighter Color", "Overlay",       "Soft Light",
        "Hard Light",       "Linear Light",    "Vivid Light",   "Pin Light",     "Hard Mix",
        "Difference",       "Exclusion",       "Subtract",      "Divide",        "Hue",
        "Saturation",       "Color",           "Luminosity",    "Stencil Alpha", "Stencil Luma",
        "Silhouette Alpha", "Silhouette Luma", "Alpha Add",
    });
    return nameOf(names, value);
}

const QStringList& defaultLabelNames()
{
    // There are 17 label names, and index i pairs with color i of defaultLabelColors.
    static const QStringList list =
        words({"None", "Red", "Yellow", "Aqua", "Pink", "Lavender", "Peach", "Sea Foam", "Blue", "Green", "Purple",
               "Orange", "Brown", "Fuchsia", "Cyan", "Sandstone", "Dark Green"});
    return list;
}

const QList<QColor>& defaultLabelColors()
{
    // There are 17 colors, in the same positions as defaultLabelNames.
    static const QList<QColor> list = {
        QColor(102, 102, 102), QColor(181, 56, 56),   QColor(228, 216, 76),  QColor(169, 203, 199),
        QColor(229, 188, 201), QColor(169, 169, 202), QColor(231, 193, 158), QColor(179, 199, 179),
        QColor(103, 125, 224), QColor(74, 164, 76),   QColor(142, 44, 154),  QColor(232, 146, 13),
        QColor(127, 69, 42),   QColor(244, 109, 214), QColor(61, 162, 165),  QColor(168, 150, 119),
        QColor(30, 64, 30),
    };
    return list;
}

} // namespace qv::model

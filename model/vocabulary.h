// The model's fixed word lists. Every enumeration of the model is an int whose value is the
// index of its word; files and console tools spell values with these words, case-sensitively.
// Enumerators are named after their enumeration followed by the word (BlendModeAlphaAdd).
#pragma once

#include <QStringList>

class QColor;

namespace qv::model {

enum ItemType : int {
    ItemTypeFolder,
    ItemTypeFootage,
    ItemTypeSolid,
    ItemTypeComposition,
};

enum FootageKind : int {
    FootageKindVideo,
    FootageKindStill,
    FootageKindSequence,
    FootageKindAudio,
};

enum AlphaMode : int {
    AlphaModeIgnore,
    AlphaModeStraight,
    AlphaModePremultiplied,
};

enum LayerType : int {
    LayerTypeFootage,
    LayerTypeSolid,
    LayerTypeText,
    LayerTypeShape,
    LayerTypeNull,
    LayerTypeAudio,
};

enum BlendMode : int {
    BlendModeNormal,
    BlendModeDissolve,
    BlendModeDarken,
    BlendModeMultiply,
    BlendModeColorBurn,
    BlendModeLinearBurn,
    BlendModeDarkerColor,
    BlendModeAdd,
    BlendModeLighten,
    BlendModeScreen,
    BlendModeColorDodge,
    BlendModeLinearDodge,
    BlendModeLighterColor,
    BlendModeOverlay,
    BlendModeSoftLight,
    BlendModeHardLight,
    BlendModeLinearLight,
    BlendModeVividLight,
    BlendModePinLight,
    BlendModeHardMix,
    BlendModeDifference,
    BlendModeExclusion,
    BlendModeSubtract,
    BlendModeDivide,
    BlendModeHue,
    BlendModeSaturation,
    BlendModeColor,
    BlendModeLuminosity,
    BlendModeStencilAlpha,
    BlendModeStencilLuma,
    BlendModeSilhouetteAlpha,
    BlendModeSilhouetteLuma,
    BlendModeAlphaAdd,
};

enum TrackMatteType : int {
    TrackMatteTypeNone,
    TrackMatteTypeAlpha,
    TrackMatteTypeAlphaInverted,
    TrackMatteTypeLuma,
    TrackMatteTypeLumaInverted,
};

enum Quality : int {
    QualityDraft,
    QualityBest,
};

enum AutoOrient : int {
    AutoOrientOff,
    AutoOrientAlongPath,
};

enum MaskMode : int {
    MaskModeNone,
    MaskModeAdd,
    MaskModeSubtract,
    MaskModeIntersect,
    MaskModeLighten,
    MaskModeDarken,
    MaskModeDifference,
};

enum ShapeType : int {
    ShapeTypeGroup,
    ShapeTypeRectangle,
    ShapeTypeEllipse,
    ShapeTypePolystar,
    ShapeTypePath,
    ShapeTypeFill,
    ShapeTypeStroke,
    ShapeTypeGradientFill,
    ShapeTypeGradientStroke,
    ShapeTypeTrimPaths,
    ShapeTypeRepeater,
    ShapeTypeRoundCorners,
    ShapeTypeOffsetPaths,
    ShapeTypeMergePaths,
};

enum ValueType : int {
    ValueTypeScalar,
    ValueTypeAngle,
    ValueTypePercent,
    ValueTypeVec2,
    ValueTypeVec3,
    ValueTypeColor,
    ValueTypeBool,
    ValueTypeEnum,
    ValueTypePath,
    ValueTypeText,
    ValueTypeGradient,
    ValueTypeMarker,
    ValueTypeLayer,
    ValueTypeCustom,
};

enum Interpolation : int {
    InterpolationLinear,
    InterpolationBezier,
    InterpolationHold,
};

enum Kerning : int {
    KerningMetrics,
    KerningOptical,
};

enum ParagraphAlign : int {
    ParagraphAlignLeft,
    ParagraphAlignCenter,
    ParagraphAlignRight,
    ParagraphAlignJustifyLastLeft,
    ParagraphAlignJustifyLastCenter,
    ParagraphAlignJustifyLastRight,
    ParagraphAlignJustifyAll,
};

// Lists of the enumerations above.
const QStringList& itemTypeNames();
const QStringList& footageKindNames();
const QStringList& alphaModeNames();
const QStringList& layerTypeNames();
const QStringList& blendModeNames();
const QStringList& trackMatteTypeNames();
const QStringList& qualityNames();
const QStringList& autoOrientNames();
const QStringList& maskModeNames();
const QStringList& shapeTypeNames();
const QStringList& valueTypeNames();
const QStringList& interpolationNames();
const QStringList& kerningNames();
const QStringList& paragraphAlignNames();

// Lists that are only the choices of enumeration properties.
const QStringList& anchorPointGroupingNames();
const QStringList& fillRuleNames();
const QStringList& gradientTypeNames();
const QStringList& lineCapNames();
const QStringList& lineJoinNames();
const QStringList& mergePathsModeNames();
const QStringList& starTypeNames();
const QStringList& repeaterCompositeNames();
const QStringList& pathDirectionNames();
const QStringList& trimMultipleShapesNames();
const QStringList& basedOnNames();
const QStringList& selectorShapeNames();
const QStringList& selectorUnitsNames();

// The word of a value, or empty text when the value lies outside the list.
QString nameOf(const QStringList& list, int value);
// The value of a word, or -1 when the list does not hold it exactly.
int indexOf(const QStringList& list, const QString& word);

// "Normal", "Color Burn", …: plain untranslated names; empty text outside the list.
QString blendModeDisplayName(int value);

// The label table of a new project: names and opaque colours, same index.
const QStringList& defaultLabelNames();
const QList<QColor>& defaultLabelColors();

} // namespace qv::model

// The live document of one open project: immutable published states, copy-on-write edits, undo history.
#pragma once

#include "model/document/change_set.h"
#include "model/id.h"
#include "model/property_ref.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QColor;
class QJsonValue;
class QPointF;
class QVariant;
class QSize;

namespace qv::model {

class ProjectSnapshot;
struct CompSettings;
struct DeleteItemsResult;
struct Ease;
struct Guide;
struct Keyframe;
struct ItemFootage;
struct Layer;
struct LayerSwitches;
struct ProjectSettings;
struct LayerPlacement;
struct Marker;
struct Mask;
struct MaskAttributes;
struct ParagraphStyle;
struct PathShape;
struct ShapeNode;
struct TextDocument;
enum AutoOrient : int;
enum BlendMode : int;
enum EaseSide : int;
enum LayerSwitch : int;
enum MaskMode : int;
enum Quality : int;
enum TrackMatteType : int;

class Project : public QObject
{
    Q_OBJECT

public:
    // How an open batch reports its edits: every step as it commits, or the whole batch once at its end.
    enum BatchMode : int { NotifyEachEdit = 0, NotifyAtEnd = 1 };

    explicit Project(QObject* parent = nullptr);
    ~Project() override;

    // The published state; cheap, and safe to hand to any thread.
    ProjectSnapshot snapshot() const;
    // The message of the last refused edit; empty after a successful one.
    QString lastError() const;

    // Runs fn on a writable copy of the layer; the layer keeps its id and its new owned parts get fresh ids.
    bool editLayer(Id comp, Id layer, const QString& label, const std::function<bool(Layer&)>& fn);

    bool undo();
    bool redo();
    bool jumpToHistory(int index);
    bool canUndo() const;
    bool canRedo() const;
    QString undoText() const;
    QString redoText() const;
    QStringList historyLabels() const;
    int historyIndex() const;
    void setUndoLimit(int limit);

    // Batches nest; the outermost one's label and mode hold.
    void beginBatch(const QString& label, int mode = NotifyEachEdit);
    bool endBatch();
    void cancelBatch();
    bool isInBatch() const;

    void markClean();
    bool isClean() const;
    void clearUndoHistory();

    // Replaces the whole project and starts a fresh history; the id counter never goes down.
    void reset(const ProjectSnapshot& snapshot);
    bool loadFromJson(const QByteArray& json, QStringList* warnings = nullptr, const QString& baseFolder = QString());
    QByteArray saveToJson(const QString& baseFolder = QString()) const;

    QString expressionError(const PropertyRef& ref) const;
    // An empty message removes the stored text.
    void setExpressionError(const PropertyRef& ref, const QString& message);

    // Project items: folders, footage, solids, compositions; move, rename, delete, set.
    // Folder 0 is the top level; any other folder id must name a folder.
    Id newFolder(const QString& name, Id parentFolder = 0);
    Id newComposition(const CompSettings& settings, Id folder = 0);
    // A composition matching the footage or solid, holding one layer of it; one undo step.
    Id newCompositionFromFootage(Id item, Id folder = 0);
    Id newSolid(const QString& name, const QSize& size, const QColor& color, Id folder = 0);
    Id importFootage(const ItemFootage& footage, const QString& name, Id folder = 0);
    // Without force, items in use (and the folders holding them) stay; with force, the layers using them go too.
    DeleteItemsResult deleteItems(const QList<Id>& items, bool force);
    // All listed items move or none does.
    bool moveItems(const QList<Id>& items, Id folder);
    bool setItemName(Id item, const QString& name);
    bool setItemComment(Id item, const QString& comment);
    bool setItemLabel(Id item, int label);
    bool interpretFootage(Id item, const ItemFootage& footage);
    // A file found, gone, moved, unreadable or replaced is a fact about the disk, not an edit: each listed item takes
    // the record's path, missing flag, unreadable reason and file identity without an undo step, and so does every
    // stored state that names the item's current file, so neither undo nor redo brings a stale status back. With
    // probedFacts, what a new probe of the file told (size, length, rates, streams) is taken the same way. A clean
    // project stays clean.
    bool updateFootageFiles(const QHash<Id, ItemFootage>& records, bool probedFacts = false);
    bool setProjectSettings(const ProjectSettings& settings);
    bool setSolidSettings(Id item, const QSize& size, const QColor& color);
    // (items: end)

    // Layers: creation, deletion, duplication and order.
    // Add operations return the new layer's id, 0 when refused.
    Id addLayerFromItem(Id comp, Id item, const LayerPlacement& placement);
    // name names the solid item the layer shows; the layer itself keeps an empty name.
    Id addSolidLayer(Id comp, const QString& name, const QSize& size, const QColor& color,
                     const LayerPlacement& placement);
    Id addNullLayer(Id comp, const LayerPlacement& placement);
    Id addShapeLayer(Id comp, const QList<ShapeNode>& contents, const QString& name, const LayerPlacement& placement);
    Id addTextLayer(Id comp, const TextDocument& document, const LayerPlacement& placement);
    Id addAdjustmentLayer(Id comp, const LayerPlacement& placement);
    bool deleteLayers(Id comp, const QList<Id>& layers);
    // The new layers' ids in list order, each copy directly above its source; empty when refused.
    QList<Id> duplicateLayers(Id comp, const QList<Id>& layers);
    // Moves the listed layers, in their stack order, as one block to position index among the other layers.
    bool reorderLayers(Id comp, const QList<Id>& layers, int index);
    // (layers: end)

    // Layer attributes: names, labels, switches, blend modes, quality, parenting, mattes.
    bool setLayerName(Id comp, Id layer, const QString& name);
    bool setLayerLabel(Id comp, Id layer, int label);
    bool setLayerBlendMode(Id comp, Id layer, BlendMode mode);
    bool setLayerQuality(Id comp, Id layer, Quality quality);
    // A value outside the list changes nothing.
    bool setLayerSwitch(Id comp, Id layer, LayerSwitch which, bool on);
    bool setLayerAutoOrient(Id comp, Id layer, AutoOrient mode);
    // parent 0 removes the parent. keepPlace keeps the layer where it is on screen at composition time `time`.
    bool setLayerParent(Id comp, Id layer, Id parent, bool keepPlace, double time);
    // type none or matte 0 removes the track matte.
    bool setLayerTrackMatte(Id comp, Id layer, TrackMatteType type, Id matte);
    // Splits the position into "xPosition" and "yPosition" or joins them back, keys included.
    bool setPositionSeparated(Id comp, Id layer, bool separated);
    // Console-only attribute edits.
    bool setLayerComment(Id comp, Id layer, const QString& comment);
    bool setLayerPreserveTransparency(Id comp, Id layer, bool on);
    // Replaces the layer's whole switch block.
    bool setLayerSwitches(Id comp, Id layer, const LayerSwitches& switches);
    // (attributes: end)

    // Layer timing: in, out, start, stretch, slide, slip, split, reverse, time remap, freeze.
    // Times are composition seconds; keys and layer markers move and scale with the layer.
    bool setLayerInPoint(Id comp, Id layer, double time);
    bool setLayerOutPoint(Id comp, Id layer, double time);
    bool setLayerStartTime(Id comp, Id layer, double time);
    // stretch in percent, negative plays backwards; the layer scales in time about pivot.
    bool setLayerStretch(Id comp, Id layer, double stretch, double pivot);
    bool slideLayer(Id comp, Id layer, double delta);
    // Moves the source under the layer; with moveKeys the animation stays with the source.
    bool slipLayer(Id comp, Id layer, double delta, bool moveKeys);
    // The new layer covers [time, out) directly above the split one; 0 when refused.
    Id splitLayer(Id comp, Id layer, double time);
    bool reverseLayer(Id comp, Id layer);
    bool setTimeRemapEnabled(Id comp, Id layer, bool enabled);
    // Holds the source frame showing at `time` through one time-remap key.
    bool freezeFrame(Id comp, Id layer, double time);
    // (timing: end)

    // Composition settings, switches, markers, guides and work area.
    bool setCompositionSettings(Id comp, const CompSettings& settings);
    bool setCompositionSwitches(Id comp, bool hideShy, bool enableMotionBlur, bool draft);
    // Replaces the guides as given: no sorting, no checks.
    bool setGuides(Id comp, const QList<Guide>& guides);
    // Both ends are clamped to the composition's duration first.
    bool setWorkArea(Id comp, double begin, double end);
    bool addCompMarker(Id comp, const Marker& marker);
    bool addLayerMarker(Id comp, Id layer, const Marker& marker);
    bool removeCompMarker(Id comp, double time);
    bool removeLayerMarker(Id comp, Id layer, double time);
    // Sorted by time; markers at equal times are all kept, unlike addCompMarker, which replaces the one there.
    bool setCompMarkers(Id comp, const QList<Marker>& markers);
    bool setLayerMarkers(Id comp, Id layer, const QList<Marker>& markers);
    // (composition: end)

    // Keyframe edits.
    bool addKeyframe(const PropertyRef& ref, double time);
    bool removeKeyframes(const QList<KeyRef>& keys);
    // A moved key replaces an unlisted key it lands on.
    bool moveKeyframes(const QList<KeyRef>& keys, double delta);
    // A negative factor swaps each key's incoming and outgoing sides.
    bool scaleKeyframes(const QList<KeyRef>& keys, double pivot, double factor);
    bool reverseKeyframes(const QList<KeyRef>& keys);
    bool convertKeysToLinear(const QList<KeyRef>& keys);
    // Sets hold; a key that is already hold stays hold.
    bool convertKeysToHold(const QList<KeyRef>& keys);
    bool convertKeysToAutoBezier(const QList<KeyRef>& keys);
    bool easyEase(const QList<KeyRef>& keys, EaseSide side);
    // An empty list leaves its side unchanged.
    bool setKeyEase(const KeyRef& key, const QList<Ease>& in, const QList<Ease>& out);
    // The handles of the segment from key to the next key, as (time, value of dimension) points.
    bool setGraphHandles(const KeyRef& key, int dimension, const QPointF& outHandle, const QPointF& inHandle);
    bool setKeySpatialTangents(const KeyRef& key, const QPointF& in, const QPointF& out, bool spatialAuto);
    bool setAnimated(const PropertyRef& ref, bool on, double time);
    bool setValueAtTime(const PropertyRef& ref, double time, const QVariant& value);
    // (keyframes: end)

    // Effect edits.
    // Adds the registered effect at index (out of range: last) with its points scaled to the layer; 0 when refused.
    Id addEffect(Id comp, Id layer, const QString& matchName, int index);
    // All or nothing: an id that is missing (or listed twice) refuses the whole edit.
    bool removeEffects(Id comp, Id layer, const QList<Id>& effects);
    // index counts positions without the moved effect; out of range means last.
    bool reorderEffect(Id comp, Id layer, Id effect, int index);
    bool resetEffect(Id comp, Id layer, Id effect);
    // The copy goes directly below the original; 0 when refused.
    Id duplicateEffect(Id comp, Id layer, Id effect);
    bool setEffectName(Id comp, Id layer, Id effect, const QString& name);
    bool setEffectEnabled(Id comp, Id layer, Id effect, bool enabled);
    // (effects: end)

    // Mask, shape and text edits.
    // Masks. A mask without a name is named "Mask n", n counting the masks already there plus one.
    // index out of range appends.
    Id addMask(Id comp, Id layer, const Mask& mask, int index);
    Id addMaskFromPath(Id comp, Id layer, const PathShape& path, const QString& name, MaskMode mode);
    // All or nothing; removing the text's path mask clears the path option.
    bool removeMasks(Id comp, Id layer, const QList<Id>& masks);
    // An empty name or an invalid colour keeps the mask's own; mode, inverted and locked are always set.
    bool setMaskAttributes(Id comp, Id layer, Id mask, const MaskAttributes& attributes);
    // Shape contents. parentGroup 0 is the top level; the node and its subtree get fresh ids.
    Id addShapeNode(Id comp, Id layer, const ShapeNode& node, Id parentGroup, int index);
    // All or nothing; a node already gone with a removed group is skipped.
    bool removeShapeNodes(Id comp, Id layer, const QList<Id>& nodes);
    bool setShapeNodeEnabled(Id comp, Id layer, Id node, bool enabled);
    bool setShapeNodeName(Id comp, Id layer, Id node, const QString& name);
    // Text animators and range selectors.
    Id addTextAnimator(Id comp, Id layer, const QStringList& propertyIds, const QString& name);
    bool addTextAnimatorProperty(Id comp, Id layer, Id animator, const QString& propertyId);
    bool removeTextAnimator(Id comp, Id layer, Id animator);
    // An empty name keeps the animator's own.
    bool setTextAnimatorAttributes(Id comp, Id layer, Id animator, const QString& name, bool enabled);
    Id addRangeSelector(Id comp, Id layer, Id animator);
    bool removeRangeSelector(Id comp, Id layer, Id animator, Id selector);
    // Text document, as keyed at `time`: stored back there, adding a key when the source text is animated.
    bool setTextString(Id comp, Id layer, const QString& text, double time);
    bool setParagraphStyle(Id comp, Id layer, const ParagraphStyle& style, double time);
    // (masks: end)

    // Expression edits.
    // Stores the text as given, without a syntax check; an empty text removes the expression and re-enables it.
    // Both clear the property's stored expression error on success.
    bool setExpression(const PropertyRef& ref, const QString& text);
    bool setExpressionEnabled(const PropertyRef& ref, bool enabled);
    // (expressions: end)

    // Clipboard copy and paste.
    // Copies list the layers in stacking order and the effects in the layer's order; unknown ids are ignored.
    QJsonObject copyLayers(Id comp, const QList<Id>& layers) const;
    QJsonObject copyEffects(Id comp, Id layer, const QList<Id>& effects) const;
    // Key times come out relative to the earliest key copied.
    QJsonObject copyKeyframes(const QList<KeyRef>& keys) const;
    // Pastes give every object a fresh id and are all or nothing; warnings (may be null) collects the messages.
    // The pasted layers land on top in fragment order; the new ids come back in that order, empty when refused.
    QList<Id> pasteLayers(Id comp, const QJsonObject& fragment, QList<QString>* warnings = nullptr);
    QList<Id> pasteEffects(Id comp, Id layer, const QJsonObject& fragment, QList<QString>* warnings = nullptr);
    // With one group and a non-empty path the keys go onto that property instead of their own.
    bool pasteKeyframes(Id comp, Id layer, double time, const QJsonObject& fragment, const QString& path,
                        QList<QString>* warnings = nullptr);
    // (clipboard: end)

    // Precompose.
    // Replaces the layers by one layer showing a new composition and returns the new item's id, 0 when refused.
    // moveAll moves the layers themselves; otherwise the one layer stays and only its source moves.
    Id precompose(Id comp, const QList<Id>& layers, const QString& name, bool moveAll);
    // (precompose: end)

    // Edits from JSON specifications, as the console program's tools send them; the forms are the project file's.
    // messages (may be null) collects one "context: message" line per problem; a refusal changes nothing.
    bool setPropertiesFromSpec(Id comp, Id layer, const QJsonObject& spec, QList<QString>* messages = nullptr);
    bool setKeyframes(const PropertyRef& ref, const QList<Keyframe>& keyframes);
    bool setValue(const PropertyRef& ref, const QVariant& value);
    // The ids of the added effects or masks in spec order; empty when refused.
    QList<Id> addEffectsFromSpec(Id comp, Id layer, const QJsonValue& spec, QList<QString>* messages = nullptr);
    QList<Id> addMasksFromSpec(Id comp, Id layer, const QJsonValue& spec, QList<QString>* messages = nullptr);
    // New layers from one spec object or a list of them, in one edit; all or nothing. Parents and track mattes may
    // name layers of the same list. The new ids in spec order; empty when refused.
    QList<Id> addLayersFromSpec(Id comp, const QJsonValue& layers, QList<QString>* errors = nullptr);
    // (specs: end)

    class Private;

signals:
    void changed(const qv::model::ChangeSet& change);
    void projectReset();
    void undoStateChanged();
    void cleanChanged(bool clean);
    void expressionErrorChanged(const qv::model::PropertyRef& ref, const QString& message);

private:
    std::unique_ptr<Private> d;
};

} // namespace qv::model

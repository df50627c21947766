// The console program's session: one project without windows, driven by named JSON tools.
#pragma once

#include "model/id.h"

#include <QJsonObject>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class QJsonValue;

namespace qv::model {
class Project;
struct Composition;
struct Item;
struct Layer;
} // namespace qv::model

namespace qv::services {
class Session;
struct OpResult;
} // namespace qv::services

namespace qv::headless {

// Lives on the main thread; tool calls never overlap.
class Session
{
public:
    struct Result
    {
        // The answer; empty when the tool failed.
        QJsonObject value;
        // Empty on success, else the complete message for the caller.
        QString error;

        bool ok() const { return error.isEmpty(); }
        // An empty message becomes "Failed.".
        static Result failure(const QString& message);
    };

    using ToolBody = std::function<Result()>;
    // Empty text when every step succeeded, else why the batch failed.
    using BatchBody = std::function<QString()>;
    using ProgressHandler = std::function<void(double fraction, const QString& message)>;

    enum class UndoDirection { Back, Forward };

    // Turns auto-save off in this program's settings before the service session exists.
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    services::Session* services() const;
    model::Project* project() const;

    // Every tool goes through here: the argument check, then the tool. render_frame, render_contact_sheet and
    // batch are answered by the MCP server.
    Result call(const QString& tool, const QJsonObject& arguments);

    // Project tools.
    Result projectInfo();
    Result newProject();
    Result openProject(const QJsonObject& arguments);
    Result saveProject(const QJsonObject& arguments);
    Result listItems(const QJsonObject& arguments);
    Result undoRedo(const QJsonObject& arguments, UndoDirection direction);
    Result importFootage(const QJsonObject& arguments);
    // Composition, marker and work-area tools.
    Result createComposition(const QJsonObject& arguments);
    Result modifyComposition(const QJsonObject& arguments);
    Result addMarkers(const QJsonObject& arguments);
    Result setWorkArea(const QJsonObject& arguments);
    // Layer tools.
    Result addLayers(const QJsonObject& arguments);
    Result modifyLayers(const QJsonObject& arguments);
    Result deleteLayers(const QJsonObject& arguments);
    Result duplicateLayers(const QJsonObject& arguments);
    Result arrangeLayers(const QJsonObject& arguments);
    Result precompose(const QJsonObject& arguments);
    // Property, effect and mask tools.
    Result getProperties(const QJsonObject& arguments);
    Result setProperties(const QJsonObject& arguments);
    Result addEffects(const QJsonObject& arguments);
    Result modifyEffects(const QJsonObject& arguments);
    Result listEffects(const QJsonObject& arguments);
    Result addMasks(const QJsonObject& arguments);
    // Rendering.
    Result renderVideo(const QJsonObject& arguments);

    // Pictures for the MCP server: render_frame and render_contact_sheet.
    // PictureResult (headless/picture_result.h) is named here without its definition, which needs QImage.
    struct PictureResult renderFrame(const QJsonObject& arguments);
    struct PictureResult renderContactSheet(const QJsonObject& arguments);

    // Layer bounds and moves of arrange_layers.
    // What the layer alone paints at `time`, in composition pixels; an invalid rectangle and the reason when nothing.
    QRectF layerBounds(model::Id comp, model::Id layer, double time, QString* error);
    // Shifts the layer's position (every key of it when animated); false with the project's last error on refusal.
    bool moveLayerBy(model::Id comp, model::Id layer, QPointF offset, double time);

    // Item descriptions of list_items and import_footage.
    QJsonObject describeItem(const model::Item& item) const;
    // Descriptions of the items with these ids, from one snapshot; ids no longer in the project are skipped.
    void appendItemDescriptions(const QList<model::Id>& itemIds, QJsonArray& target, bool alreadyInProject) const;

    // Lookups over the current project; see headless/lookups.h.
    model::Id resolveComposition(const QJsonValue& value, QString* error) const;
    model::Id resolveItem(const QJsonValue& value, QString* error, const char* key = "item") const;
    model::Id resolveLayer(model::Id comp, const QJsonValue& value, QString* error, const char* key = "layer") const;
    QList<model::Id> resolveLayers(model::Id comp, const QJsonValue& value, QString* error) const;

    // Descriptions over the current project; see headless/descriptions.h.
    QJsonObject describeComposition(const model::Item& item, bool detailed) const;
    QJsonObject describeLayer(const model::Composition& composition, const model::Layer& layer, bool detailed) const;

    // One history entry under the label when the body changed something and succeeded; nothing when it failed.
    // A success that changed nothing answers "changed": false with a note. Inside an open batch it only deepens it.
    Result runUndoStep(const QString& label, const ToolBody& body);
    // Runs the body as one undo step, then the work it deferred; "after_commit" holds the deferred answers, and
    // "changed": false with a note says the batch changed nothing.
    Result batch(const QString& label, const BatchBody& body);
    // 1 while a batch body runs.
    int batchDepth() const { return m_batchDepth; }
    // A batch body runs, or the project has an edit open: the tools that cannot be part of one refuse.
    bool isInBatch() const;
    // Work to run once the running batch has committed its edits.
    void deferAfterCommit(ToolBody body);

    // An empty handler clears it.
    void setProgressHandler(ProgressHandler handler);
    void reportProgress(double fraction, const QString& message) const;

    // The caller of the running tool call gave up on it: a render under way stops as a render-queue stop does (its
    // output goes) and answers that it was cancelled; a render not yet started refuses to start. Holds until
    // clearCancel, so the deferred renders of a batch stop too.
    void requestCancel();
    // Also true once the stop flag is up.
    bool cancelRequested() const { return m_cancelRequested || (m_stopFlag && m_stopFlag->load()); }
    void clearCancel() { m_cancelRequested = false; }
    // A flag raised from outside, a signal handler included, that no clearCancel lowers: it counts as a cancel, and
    // the pictures that render on this thread without an event loop read it between their steps. Null for none.
    void setStopFlag(const std::atomic<bool>* flag) { m_stopFlag = flag; }
    const std::atomic<bool>* stopFlag() const { return m_stopFlag; }

    // The project file named on the command line that does not exist yet; save_project writes there.
    QString pendingPath() const { return m_pendingPath; }
    void setPendingPath(const QString& path) { m_pendingPath = path; }
    // How long render_video waits for the render queue.
    int renderWaitLimitMs() const { return m_renderWaitLimitMs; }
    void setRenderWaitLimitMs(int milliseconds) { m_renderWaitLimitMs = milliseconds; }

private:
    // Project and import tool helpers.
    // project_info's answer for the project as it is now.
    QJsonObject projectSummary() const;
    // Absolute, from native separators and cleaned, as the services expect file paths.
    static QString absoluteToolPath(const QString& path);
    // Runs the operation that replaces the project and answers with its summary, noting unsaved changes it dropped.
    Result replaceProject(const std::function<services::OpResult()>& operation);

    // Composition, marker and work-area tool helpers.
    // "Comp %1" with the smallest number no composition is named after yet.
    QString nextCompositionName() const;
    // create_composition with "from_item", once the preset has been read.
    Result createCompositionFromItem(const QJsonObject& arguments);

    // Property tool steps.
    // One checked set_properties entry; every message about it starts with its label, "properties[%1]".
    struct PropertyEdit
    {
        model::Id layer = 0;
        QString path;
        QJsonObject spec;
        QString label;
    };
    // Applies the entries in order, each read again from a fresh snapshot; the first failure ends the step. Times
    // are read at the composition's frame rate.
    Result setPropertiesStep(model::Id comp, const model::Composition& composition, const QList<PropertyEdit>& edits);

    // Effect and mask tool steps.
    // Each adds the specs to every layer in turn; the first layer that takes nothing fails the step.
    Result addEffectsStep(model::Id comp, const QList<model::Id>& layers, const QJsonValue& specs);
    Result addMasksStep(model::Id comp, const QList<model::Id>& layers, const QJsonValue& specs);
    // The checked entries in order; each reads the layer afresh, so later entries see what earlier ones did.
    Result modifyEffectsStep(model::Id comp, model::Id layer, const model::Composition& composition,
                             const QList<struct EditEntry>& entries);

    // render_video helpers.
    // The prepared render: one render-queue item and its composition's name.
    struct RenderVideoJob;
    bool prepareRenderVideo(const QJsonObject& arguments, RenderVideoJob& job, Result& failure);
    Result runRenderVideo(const RenderVideoJob& job);

    // Picture helpers.

    // add_layers helpers.
    // The drawing of an add_layers call, its file read before the undo step opens.
    struct SvgRequest;
    // Adds the prepared specs (when given), then the drawing's layers (when given), inside the tool's undo step.
    Result addLayersStep(model::Id comp, const QJsonValue& specs, const SvgRequest& svg);

    // modify_layers, delete_layers, duplicate_layers and precompose helpers.

    // arrange_layers helpers.

    std::unique_ptr<services::Session> m_services;
    ProgressHandler m_progress;
    QString m_pendingPath;
    int m_renderWaitLimitMs = 7200000;
    int m_batchDepth = 0;
    QList<ToolBody> m_afterCommit;
    bool m_cancelRequested = false;
    const std::atomic<bool>* m_stopFlag = nullptr;
    // True while render_video waits for the queue it started; only that render is stopped by a cancel.
    bool m_renderWaiting = false;
};

// The failure of one element of a list-shaped tool: "place: message", or "place: refused" for an empty message.
Session::Result entryFailure(const QString& place, const QString& message);

} // namespace qv::headless

#pragma once

// The live document of one open project: immutable published states, copy-on-write edits, undo history.

#include "model/change_set.h"
#include "model/id.h"
#include "model/property_ref.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace qv::model {

class ProjectSnapshot;
struct Layer;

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
    // (items: end)

    // Layers: creation, deletion, duplication and order.
    // (layers: end)

    // Layer attributes: names, labels, switches, blend modes, quality, parenting, mattes.
    // (attributes: end)

    // Layer timing: in, out, start, stretch, slide, slip, split, reverse, time remap, freeze.
    // (timing: end)

    // Composition settings, switches, markers, guides and work area.
    // (composition: end)

    // Precompose.
    // (precompose: end)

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

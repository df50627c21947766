// RenderQueuePanel: fills, configures and runs the session's render queue. A toolbar (render, pause, stop, overall
// progress, add, duplicate, remove, the last rendered frame) above one tree row per queue item. The panel only calls
// the queue's operations and follows its signals; rows are reused by item id.
#pragma once

#include "model/id.h"
#include "ui/kit/panel_base.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

class QAction;
class QImage;
class QLabel;
class QPoint;
class QProgressBar;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace qv::services {
struct QueueReport;
struct RenderItem;
struct RenderProgress;
enum RenderStatus : int;
} // namespace qv::services

namespace qv::ui {

class ElidedLabel;
class QueueTree;

class RenderQueuePanel : public PanelBase
{
    Q_OBJECT

public:
    enum Column : int {
        columnRender = 0,
        columnNumber = 1,
        columnCompName = 2,
        columnStatus = 3,
        columnStarted = 4,
        columnRenderTime = 5,
    };

    // "Rendering n% (frame a of b)"; 0 % while the count is below 1.
    static QString renderingText(qint64 framesDone, qint64 frameCount);

    explicit RenderQueuePanel(QObject* parent = nullptr);
    ~RenderQueuePanel() override;

    QList<PanelMenuItem> menuItems() const override;

    // --- Commands
    // The ids added; the selected compositions in selection order, else the active one.
    QList<qint64> addToQueue();
    // 0 without a session.
    qint64 duplicateItem(qint64 itemId);
    bool removeItem(qint64 itemId);
    // True when the queue started; refuses while any queued item has a problem.
    bool startRender();
    bool editRenderSettings(qint64 itemId);
    bool editOutputModule(qint64 itemId);
    bool editOutputTo(qint64 itemId);
    // The saved file's path, empty when nothing was saved.
    QString saveFrameAs();
    void showLog(qint64 itemId);
    void showContextMenu(const QPoint& viewportPos);
    void updateCommands();

    // --- Rows
    void refreshRows();
    void updateRow(const services::RenderItem& item, int index);
    // Climbs to the top-level row; 0 for no row.
    static qint64 itemIdOfRow(const QTreeWidgetItem* row);
    // Top to bottom.
    QList<qint64> selectedItemIds() const;
    QList<qint64> rowItemIds() const;
    QTreeWidgetItem* rowOf(qint64 itemId) const { return m_rowsById.value(itemId); }
    QTreeWidget* tree() const;

    // --- Run
    void onQueueStarted(int itemCount);
    void onItemStarted(qint64 itemId, const QString& outputPath);
    void onItemProgress(const services::RenderProgress& progress);
    void onItemPreview(qint64 itemId, qlonglong frame, const QImage& thumbnail);
    void onItemFinished(qint64 itemId, services::RenderStatus status);
    void onQueueFinished(const services::QueueReport& report);
    void onFrameSaved(const QString& path, bool ok, const QString& message);

    QAction* addAction() const { return m_addAction; }
    QAction* saveFrameAction() const { return m_saveFrameAction; }

protected:
    void connectSession() override;

private:
    friend class QueueTree;

    // --- Rows
    void onRowTicked(QTreeWidgetItem* row, int column);
    void onDetailLink(qint64 itemId, const QString& link);
    void dropStaleRows(const QList<services::RenderItem>& items);
    bool rowsInQueueOrder(const QList<services::RenderItem>& items) const;
    // Brings the existing rows into queue order moving as few as it can.
    void reorderRows(const QList<services::RenderItem>& items);
    void insertRow(qint64 itemId, int index);
    struct RowPathContext
    {
        QString folder;
        QString projectName;
        // Reading the clock means reading the time zone: once per refresh.
        QDateTime time;
    };
    RowPathContext outputPathContext() const;
    QString resolvedOutputPath(const services::RenderItem& item) const;

    void resetRunDisplay();
    void setBar(qint64 finished);

    QPushButton* m_render = nullptr;
    QPushButton* m_pause = nullptr;
    QPushButton* m_stop = nullptr;
    QProgressBar* m_progress = nullptr;
    ElidedLabel* m_message = nullptr;
    ElidedLabel* m_times = nullptr;
    QToolButton* m_add = nullptr;
    QToolButton* m_duplicate = nullptr;
    QToolButton* m_remove = nullptr;
    QLabel* m_preview = nullptr;
    QueueTree* m_tree = nullptr;
    QAction* m_addAction = nullptr;
    QAction* m_saveFrameAction = nullptr;

    QHash<qint64, QTreeWidgetItem*> m_rowsById;
    bool m_updatingRows = false;
    // Set while a refresh runs.
    std::optional<RowPathContext> m_rowPaths;
    QHash<qint64, qint64> m_plannedFrames;
    qint64 m_totalFrames = 0;
    qint64 m_finishedFrames = 0;
};

} // namespace qv::ui

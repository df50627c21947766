// ProjectPanel: the project's items (folders, footage, solids, compositions) in a sorted, searchable tree of seven
// columns, kept in step with the project and the session's selection, with a preview of the selected item above and
// its commands below. Every edit goes through the project's edit API; the tree follows the change notification.
#pragma once

#include "model/id.h"
#include "ui/kit/panel_base.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QString>

#include <functional>

class QAction;
class QLabel;
class QMenu;
class QMimeData;
class QPoint;
class QStackedWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace qv::model {
struct ChangeSet;
struct Item;
} // namespace qv::model

namespace qv::services {
struct ImportReport;
}

namespace qv::ui {

class ElidedLabel;
class SearchField;

class ProjectPanel : public PanelBase
{
    Q_OBJECT

public:
    enum Column : int {
        columnName = 0,
        columnType = 1,
        columnSize = 2,
        columnFrameRate = 3,
        columnDuration = 4,
        columnFilePath = 5,
        columnComment = 6,
        columnCount = 7,
    };
    // The sort number of the Size, Frame Rate and Duration columns.
    static constexpr int sortRole = Qt::UserRole + 1;

    explicit ProjectPanel(QObject* parent = nullptr);
    ~ProjectPanel() override;

    QList<PanelMenuItem> menuItems() const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // --- The tree

    QTreeWidget* tree() const { return m_tree; }
    // The ids of the selected rows, in the order the tree reports them.
    QList<qint64> selectedIds() const;
    // Selects exactly the rows of these ids, expanding their folders; ids without a row drop out of the Selection.
    void selectItems(const QList<qint64>& ids);
    void rebuildTree();
    void applySearch();
    void updateActions();
    // 0 for no row.
    static qint64 itemIdOf(const QTreeWidgetItem* row);
    QTreeWidgetItem* rowOf(qint64 id) const { return m_rows.value(id); }
    // Hides or shows a column (not Name) and stores the hidden ones.
    void setColumnVisible(int column, bool visible);
    // Double-click: a folder toggles, footage opens in the viewer, a solid in its settings, a composition in the
    // timeline.
    void openItem(qint64 id);
    QAction* action(const QString& id) const;

    // --- The preview of the selected item

    void updatePreview();
    qint64 previewItem() const { return m_previewItem; }
    const QImage& thumbnail() const { return m_thumbnail; }
    // Thumbnails are asked for at twice the label's 96 x 54.
    static constexpr int thumbnailWidth = 192;
    static constexpr int thumbnailHeight = 108;

    // --- Commands and context menu

    QMenu* createContextMenu(QWidget* parent);
    // Why the items cannot go without asking: who uses them; empty when nothing outside the list does.
    QString inUseDescription(const QList<qint64>& ids) const;
    // The new folder's id, 0 when none was made.
    qint64 newFolder();
    // The new ids.
    QList<qint64> duplicateSelected();
    // True when at least one item went.
    bool deleteSelected();

    // --- Drag and drop

    QMimeData* mimeDataFor(const QList<QTreeWidgetItem*>& rows) const;
    // A drop onto a folder row (0: the project root); true when it was taken.
    bool handleDrop(const QMimeData* data, qint64 folder, QObject* source);
    // Footage and solids dropped on the New Composition button: one composition from them.
    bool newCompositionsFromMime(const QMimeData* data, QObject* source);
    // One composition per footage or solid item among ids, in one step; they end selected, the first active.
    bool newCompositionsFromItems(const QList<qint64>& ids);

protected:
    void connectSession() override;

private:
    void buildUi();
    void buildActions();
    void onProjectChanged(const model::ChangeSet& change);
    void onTreeSelectionChanged();
    void onItemChanged(QTreeWidgetItem* row, int column);
    void onImportFinished(const services::ImportReport& report);
    void showColumnMenu(const QPoint& pos);
    void fillRow(QTreeWidgetItem* row, qint64 id);
    void openCompositionSettings();
    void showThumbnail(const QImage& image);
    void onThumbnailReady(model::Id item, const QSize& size, const QImage& image);
    void onThumbnailInvalidated(model::Id item);
    qint64 duplicateItem(const model::Item& item);
    void relink(qint64 item);
    void replaceFootage(qint64 item);
    void findMissingFootage();
    void setSelectedLabel(int label);
    void revealInComposition(qint64 comp, qint64 item);
    QAction* addMenuAction(QMenu* menu, const QString& text, const QString& objectName, bool enabled,
                           std::function<void()> run);

    QWidget* m_root = nullptr;
    QLabel* m_thumbnailLabel = nullptr;
    ElidedLabel* m_previewTitle = nullptr;
    QLabel* m_previewDetails = nullptr;
    SearchField* m_search = nullptr;
    QStackedWidget* m_pages = nullptr;
    QWidget* m_emptyPage = nullptr;
    QToolButton* m_importButton = nullptr;
    QTreeWidget* m_tree = nullptr;
    QToolButton* m_interpretButton = nullptr;
    QToolButton* m_newFolderButton = nullptr;
    QToolButton* m_newCompButton = nullptr;
    QToolButton* m_deleteButton = nullptr;
    QHash<QString, QAction*> m_actions;

    QHash<qint64, QTreeWidgetItem*> m_rows;
    qint64 m_previewItem = 0;
    QImage m_thumbnail;
    bool m_updating = false;
};

} // namespace qv::ui

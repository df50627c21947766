/*
 * Builds the dockable project panel: a thumbnail-and-text header, a search field, a stacked area
 * that shows either an import hint or a sortable multi-column tree of project items, and a bottom
 * toolbar. The tree mirrors the project snapshot. rebuildTree reuses the rows kept in m_rows by
 * item id, reparents them when folders change and deletes rows whose items are gone, and
 * onProjectChanged calls it only for changes that touch the list. Selection flows both ways
 * between the tree and the session's Selection, with m_updating stopping each side from echoing
 * the other. Name and Comment edits go back to the project, drops go to handleDrop, and opening an
 * item routes to the viewer, the timeline or a dialog by item type.
 */
#include "ui/panels/project_panel.h"

#include "model/composition.h"
#include "model/document/change_set.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/item.h"
#include "model/project_data.h"
#include "services/footage_import.h"
#include "services/footage_manager.h"
#include "services/session.h"
#include "services/settings.h"
#include "ui/kit/dialog_hooks.h"
#include "ui/kit/drag_formats.h"
#include "ui/kit/elided_label.h"
#include "ui/kit/label_color_button.h"
#include "ui/kit/panel_helpers.h"
#include "ui/kit/search_field.h"
#include "ui/kit/text_formats.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_icons.h"
#include "ui/panels/item_dialogs.h"

#include <QAction>
#include <QDir>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QSettings>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>
#include <iterator>

namespace qv::ui {

namespace {

// The viewer panel beside the project panel, else anywhere under the host; called by slot name, it is no dependency.
QObject* viewerPanelOf(const QObject* panel, QObject* host)
{
    const QString viewerName = QStringLiteral("viewerPanel");
    // Only direct children of the parent are searched here, so a viewer nested deeper is reached
    // only through the host's recursive search below.
    QObject* viewer =
        panel->parent() ? panel->parent()->findChild<QObject*>(viewerName, Qt::FindDirectChildrenOnly) : nullptr;
    if (!viewer && host)
        viewer = host->findChild<QObject*>(viewerName);
    return viewer;
}

// Stores the hidden column numbers as strings. buildUi reads it and setColumnVisible rewrites it.
const char hiddenColumnsKey[] = "projectPanel/hiddenColumns";
// The hideable range covers the enum values from Type through Comment. Both column loops and the
// guard in setColumnVisible use it, so Name can never be hidden through them.
constexpr int firstHideableColumn = ProjectPanel::columnType;
constexpr int lastHideableColumn = ProjectPanel::columnComment;

// A number that never poisons the sort: a 0/0 rate or any other non-finite value counts as 0.
double sortNumber(double value)
{
    // NaN compares false both ways, so without this mapping two rows could each sort neither
    // before nor after the other.
    return std::isfinite(value) ? value : 0.0;
}

// A tree widget that routes its keys, drags and drops back to the panel instead of letting
// QTreeWidget move or delete rows on its own.
class ItemTree : public QTreeWidget
{
public:
    ItemTree(ProjectPanel* panel, QWidget* parent) : QTreeWidget(parent), m_panel(panel) {}

protected:
    // Delete, Backspace and Duplicate's key are the tree's while it has the focus: they act on the items, never on
    // the timeline's layers.
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::ShortcutOverride) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // Accepting ShortcutOverride makes Qt deliver the key to keyPressEvent below instead
            // of firing an application shortcut bound to the same key.
            if (isDeleteKey(key) || isDuplicateKey(key)) {
                event->accept();
                return true;
            }
        }
        return QTreeWidget::event(event);
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        // Enter opens an editor on the Name column of the current row. Returning here keeps the
        // base class from also handling the key, and while an editor is open Enter is left to it.
        if (enter && state() != EditingState && currentItem()) {
            editItem(currentItem(), ProjectPanel::columnName);
            return;
        }
        // isDeleteKey checks the edit state, so while a name is being edited, Delete and Backspace
        // still reach the editor.
        if (isDeleteKey(event)) {
            event->accept();
            m_panel->deleteSelected();
            return;
        }
        if (isDuplicateKey(event)) {
            event->accept();
            m_panel->duplicateSelected();
            return;
        }
        QTreeWidget::keyPressEvent(event);
    }

    QStringList mimeTypes() const override
    {
        // The view's model advertises these formats for drops, so a drag carrying neither item ids
        // nor URLs is refused by the tree.
        return {QString::fromLatin1(itemIdsMimeType), QStringLiteral("text/uri-list")};
    }

    // The panel builds the payload, so the tree's drags and the rest of the panel share one drag
    // format.
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override { return m_panel->mimeDataFor(items); }

    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction | Qt::MoveAction; }

    bool dropMimeData(QTreeWidgetItem* parent, int, const QMimeData* data, Qt::DropAction) override
    {
        // Folder 0 stands for the project root. A drop on a folder row goes into that folder, and
        // a drop on any other row goes into that row's parent. For example, dropping on a footage
        // item inside folder 7 targets 7, and dropping on empty space targets the root.
        qint64 folder = 0;
        if (parent) {
            const model::ProjectSnapshot snapshot = m_panel->projectSnapshot();
            if (const model::Item* item = snapshot.itemById(ProjectPanel::itemIdOf(parent)))
                folder = item->type == model::ItemTypeFolder ? item->id : item->parent;
        }
        // m_dropSource was set by dropEvent before the base class called this method, so
        // handleDrop can tell a drag from this tree from an outside one.
        m_panel->handleDrop(data, folder, m_dropSource);
        // The rows follow the project's folders through the rebuild, never the view's own move.
        return false;
    }

    void dropEvent(QDropEvent* event) override
    {
        // The QPointer turns into null if the source widget is destroyed during the drop.
        m_dropSource = event->source();
        // A move from this tree would otherwise be carried out by the view itself, without the project.
        if (event->source() == this)
            event->setDropAction(Qt::CopyAction);
        // The base class calls dropMimeData from here. The source is reset afterwards so a later
        // drop never sees a stale one.
        QTreeWidget::dropEvent(event);
        m_dropSource = nullptr;
    }

    // The view's own drag removes the dragged rows after a move; here rows belong to the project.
    void startDrag(Qt::DropActions supportedActions) override
    {
        // A null payload means nothing can be dragged, and no drag starts.
        QMimeData* data = mimeData(selectedItems());
        if (!data)
            return;
        auto* drag = new QDrag(this);
        drag->setMimeData(data);
        // The result of exec is ignored and nothing is removed on a move: any change arrives as a
        // project change and a rebuild.
        drag->exec(supportedActions, defaultDropAction());
    }

private:
    bool isDeleteKey(const QKeyEvent* event) const
    {
        // The keypad flag is masked off, so the keypad's Delete counts the same as the main one.
        const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
        return (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) && modifiers == Qt::NoModifier &&
               state() != EditingState;
    }

    bool isDuplicateKey(const QKeyEvent* event) const
    {
        const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
        // Only a plain Ctrl+D counts; any extra modifier lets the key pass to the base class.
        return event->key() == Qt::Key_D && modifiers == Qt::ControlModifier && state() != EditingState;
    }

    // The panel that created this tree. It is not owned here.
    ProjectPanel* m_panel;
    QPointer<QObject> m_dropSource;
};

// Sorts rows by the numeric sortRole when both rows have one, then by case-folded locale-aware
// text, then by item id. The id fallback makes the order total, so rows whose text looks the same
// keep a fixed place. For example, in the Size column 1920 x 1080 (2073600) sorts after 1280 x 720
// (921600).
class Row : public QTreeWidgetItem
{
public:
    Row() : QTreeWidgetItem(0) {}

    bool operator<(const QTreeWidgetItem& other) const override
    {
        // A row not yet in a tree compares on column 0.
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        const QVariant mine = data(column, ProjectPanel::sortRole);
        const QVariant theirs = other.data(column, ProjectPanel::sortRole);
        // Only Size, Frame Rate and Duration get a sortRole, through setCell. The other columns
        // fall through to the text comparison.
        if (mine.isValid() && theirs.isValid()) {
            const double a = sortNumber(mine.toDouble());
            const double b = sortNumber(theirs.toDouble());
            if (a != b)
                return a < b;
        }
        const int byText = QString::localeAwareCompare(text(column).toLower(), other.text(column).toLower());
        if (byText != 0)
            return byText < 0;
        return ProjectPanel::itemIdOf(this) < ProjectPanel::itemIdOf(&other);
    }
};

// Every row is flagged editable, but only Name and Comment get an editor here. A null editor means
// the cell simply cannot be edited.
class EditDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (index.column() != ProjectPanel::columnName && index.column() != ProjectPanel::columnComment)
            return nullptr;
        return QStyledItemDelegate::createEditor(parent, option, index);
    }
};

// A toolbar button that also accepts item-id drags. A drop asks the panel to make compositions
// from the dragged items and is accepted only if that succeeds.
class CompDropButton : public QToolButton
{
public:
    CompDropButton(ProjectPanel* panel, QWidget* parent) : QToolButton(parent), m_panel(panel) { setAcceptDrops(true); }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override
    {
        if (event->mimeData()->hasFormat(QString::fromLatin1(itemIdsMimeType)))
            event->acceptProposedAction();
    }

    void dropEvent(QDropEvent* event) override
    {
        if (m_panel->newCompositionsFromMime(event->mimeData(), event->source()))
            event->acceptProposedAction();
    }

private:
    ProjectPanel* m_panel;
};

QIcon itemRowIcon(const model::Item& item)
{
    // A file that is there but cannot be read is as unusable as a missing one.
    const bool missing =
        item.type == model::ItemTypeFootage && (item.footage.missing || !item.footage.unreadable.isEmpty());
    // Missing and unreadable footage both take the warning colour, which is also part of the cache
    // key.
    const QColor color = Theme::color(missing ? Theme::warning : Theme::text);
    const QString iconName = itemIconName(item);
    // Thousands of rows share a handful of icons.
    static QHash<QString, QIcon> cache;
    // The key holds all three inputs to the drawing: icon name, label number and colour.
    const QString key = QStringLiteral("%1|%2|%3").arg(iconName).arg(item.label).arg(color.rgba());
    if (const auto found = cache.constFind(key); found != cache.constEnd())
        return *found;

    // 60 x 32 device pixels at ratio 2 gives 30 x 16 logical pixels, the icon size the tree is
    // given in buildUi. The swatch takes logical x 0 to 10 and the type icon x 14 to 30.
    QPixmap pixmap(60, 32);
    pixmap.setDevicePixelRatio(2.0);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // A label of 0 or below draws no swatch and leaves the left part transparent, so icons
        // still line up across rows.
        if (item.label > 0)
            paintLabelSwatch(&painter, QRectF(0, 3, 10, 10), item.label, true);
        Theme::paintIcon(&painter, QRectF(14, 0, 16, 16), iconName, color);
    }
    // The static cache is shared by every panel. Past 256 entries it is emptied at once rather
    // than trimmed, and the new entry is inserted after the clear.
    if (cache.size() > 256)
        cache.clear();
    return cache.insert(key, QIcon(pixmap)).value();
}

model::FrameRate effectiveRate(const model::ItemFootage& footage)
{
    return footage.frameRateOverridden ? footage.frameRateOverride : footage.frameRate;
}

double rateNumber(const model::FrameRate& rate)
{
    // A zero denominator returns 0 before any division. For example, 30000/1001 gives about 29.97.
    return rate.denominator == 0 ? 0.0 : sortNumber(double(rate.numerator) / double(rate.denominator));
}

// The text is what the cell shows; the number is what Row::operator< compares.
void setCell(QTreeWidgetItem* row, int column, const QString& text, double number)
{
    row->setText(column, text);
    row->setData(column, ProjectPanel::sortRole, sortNumber(number));
}

// Writes every column for one item. Cells that do not apply are written as empty, so a reused row
// never keeps stale text from an earlier fill.
void fillRowFrom(QTreeWidgetItem* row, const model::Item& item, const QFont& treeFont)
{
    const bool missing = item.type == model::ItemTypeFootage && item.footage.missing;
    // An unreadable file is reported only when it is not also missing, so the Missing tooltip wins
    // when both apply.
    const bool unreadable = item.type == model::ItemTypeFootage && !missing && !item.footage.unreadable.isEmpty();
    const QString nativePath = QDir::toNativeSeparators(item.footage.path);

    // The item id lives under Qt::UserRole on the Name column, and itemIdOf reads it back from
    // there.
    row->setData(ProjectPanel::columnName, Qt::UserRole, qlonglong(item.id));
    row->setText(ProjectPanel::columnName, item.name);
    row->setIcon(ProjectPanel::columnName, itemRowIcon(item));
    QFont font = treeFont;
    font.setItalic(missing || unreadable);
    row->setFont(ProjectPanel::columnName, font);
    // A null QVariant clears a warning colour left by an earlier fill once the file is found and
    // readable again.
    row->setData(ProjectPanel::columnName, Qt::ForegroundRole,
                 missing || unreadable ? QVariant(QBrush(Theme::color(Theme::warning))) : QVariant());
    if (unreadable)
        row->setToolTip(
            ProjectPanel::columnName,
            Qt::convertFromPlainText(ProjectPanel::tr("Unreadable: %1 (%2)").arg(nativePath, item.footage.unreadable)));
    else
        row->setToolTip(ProjectPanel::columnName,
                        missing ? ProjectPanel::tr("Missing: %1").arg(nativePath) : item.name);
    row->setText(ProjectPanel::columnType, itemKindName(item));

    // The values stay empty or zero for kinds that set none of them, so a folder shows blank Size,
    // Frame Rate and Duration cells and sorts as 0 in each.
    QString size, rate, duration, path;
    double sizeNumber = 0.0, rateValue = 0.0, seconds = 0.0;
    const auto sizeText = [&](int width, int height) {
        size = QStringLiteral("%1 x %2").arg(width).arg(height);
        sizeNumber = double(width) * double(height);
    };
    switch (item.type) {
    case model::ItemTypeFootage: {
        const model::ItemFootage& footage = item.footage;
        const model::FrameRate footageRate = effectiveRate(footage);
        path = nativePath;
        // Audio gets no size and stills get no duration. Only video and sequences show a rate, but
        // a duration's timecode still uses the effective rate.
        if (footage.kind != model::FootageKindAudio)
            sizeText(footage.width, footage.height);
        if (footage.kind == model::FootageKindVideo || footage.kind == model::FootageKindSequence) {
            rate = formatFrameRate(footageRate);
            rateValue = rateNumber(footageRate);
        }
        if (footage.kind != model::FootageKindStill) {
            seconds = model::footageDuration(footage);
            duration = timecodeText(seconds, footageRate);
        }
        break;
    }
    case model::ItemTypeSolid:
        sizeText(item.solidSize.width(), item.solidSize.height());
        break;
    case model::ItemTypeComposition:
        // A composition item without its Composition object leaves these cells blank.
        if (const model::Composition* comp = item.composition.get()) {
            sizeText(comp->size.width(), comp->size.height());
            rate = formatFrameRate(comp->frameRate);
            rateValue = rateNumber(comp->frameRate);
            seconds = comp->duration;
            duration = timecodeText(seconds, comp->frameRate);
        }
        break;
    default:
        break;
    }
    setCell(row, ProjectPanel::columnSize, size, sizeNumber);
    setCell(row, ProjectPanel::columnFrameRate, rate, rateValue);
    setCell(row, ProjectPanel::columnDuration, duration, seconds);
    row->setText(ProjectPanel::columnFilePath, path);
    row->setToolTip(ProjectPanel::columnFilePath, path);
    row->setText(ProjectPanel::columnComment, item.comment);

    // Every row can be selected, edited and dragged, but only folder rows accept a drop onto
    // themselves.
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsDragEnabled | Qt::ItemIsEnabled;
    if (item.type == model::ItemTypeFolder)
        flags |= Qt::ItemIsDropEnabled;
    row->setFlags(flags);
}

// Shows the row when it or any descendant matches; expands the folders that lead to a match.
bool filterRow(QTreeWidgetItem* row, const QString& query)
{
    bool childShown = false;
    for (int i = 0; i < row->childCount(); ++i)
        childShown = filterRow(row->child(i), query) || childShown;
    const bool matches = query.isEmpty() || row->text(ProjectPanel::columnName).contains(query, Qt::CaseInsensitive) ||
                         row->text(ProjectPanel::columnComment).contains(query, Qt::CaseInsensitive);
    if (childShown || matches) {
        row->setHidden(false);
        if (childShown && !query.isEmpty())
            row->setExpanded(true);
        return true;
    }
    row->setHidden(true);
    return false;
}

} // namespace

ProjectPanel::ProjectPanel(QObject* parent)
    : PanelBase(QStringLiteral("project"), tr("Project"), Qt::LeftDockWidgetArea, parent)
{
    // The button connections below look up actions by id, so buildActions has to run before them.
    buildUi();
    buildActions();

    // Every change to the search text filters the whole tree again.
    connect(m_search, &SearchField::searchChanged, this, [this] { applySearch(); });
    connect(m_tree, &QTreeWidget::itemSelectionChanged, this, &ProjectPanel::onTreeSelectionChanged);
    connect(m_tree, &QTreeWidget::itemChanged, this, &ProjectPanel::onItemChanged);
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* row, int) { openItem(itemIdOf(row)); });
    connect(m_tree, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        QMenu* menu = createContextMenu(m_tree);
        if (!menu)
            return;
        // The menu pops up without blocking, so it deletes itself when it closes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_tree->viewport()->mapToGlobal(pos));
    });
    connect(m_tree->header(), &QWidget::customContextMenuRequested, this, &ProjectPanel::showColumnMenu);

    connect(m_interpretButton, &QToolButton::clicked, action(QStringLiteral("interpretFootage")), &QAction::trigger);
    connect(m_newFolderButton, &QToolButton::clicked, action(QStringLiteral("newFolder")), &QAction::trigger);
    connect(m_newCompButton, &QToolButton::clicked, action(QStringLiteral("newComposition")), &QAction::trigger);
    connect(m_deleteButton, &QToolButton::clicked, this, [this] { deleteSelected(); });
    connect(m_importButton, &QToolButton::clicked, this, [this] {
        // The import opener may be unset in the panel's context; the button then does nothing.
        if (context().openNamed)
            context().openNamed(QStringLiteral("import"));
    });

    // Sets the header and the enabled states once, so the panel starts consistent with an empty
    // selection.
    updatePreview();
    updateActions();
}

ProjectPanel::~ProjectPanel() = default;

void ProjectPanel::buildUi()
{
    m_root = new QWidget;
    auto* rootLayout = new QVBoxLayout(m_root);
    rootLayout->setContentsMargins(0, 0, 0, 0);
    rootLayout->setSpacing(0);

    auto* header = new QWidget(m_root);
    // 54 for the thumbnail plus the 8 top and 4 bottom layout margins.
    header->setFixedHeight(54 + 12);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(8, 8, 8, 4);
    headerLayout->setSpacing(8);
    m_thumbnailLabel = new QLabel(header);
    m_thumbnailLabel->setObjectName(QStringLiteral("projectPreviewThumbnail"));
    // 96 x 54 is a 16:9 box.
    m_thumbnailLabel->setFixedSize(96, 54);
    m_thumbnailLabel->setAlignment(Qt::AlignCenter);
    m_thumbnailLabel->setAutoFillBackground(true);
    setPaletteColor(m_thumbnailLabel, QPalette::Window, Theme::canvas);
    headerLayout->addWidget(m_thumbnailLabel, 0, Qt::AlignTop);
    auto* textColumn = new QVBoxLayout;
    textColumn->setSpacing(2);
    m_previewTitle = new ElidedLabel(header);
    m_previewTitle->setObjectName(QStringLiteral("projectPreviewTitle"));
    m_previewTitle->setFont(Theme::demiBoldFont());
    m_previewTitle->setElideMode(Qt::ElideMiddle);
    m_previewDetails = new QLabel(header);
    m_previewDetails->setObjectName(QStringLiteral("projectPreviewDetails"));
    m_previewDetails->setFont(Theme::smallFont());
    m_previewDetails->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_previewDetails->setMinimumWidth(40);
    setPaletteColor(m_previewDetails, QPalette::WindowText, Theme::textDim);
    textColumn->addWidget(m_previewTitle);
    textColumn->addWidget(m_previewDetails, 1);
    headerLayout->addLayout(textColumn, 1);
    rootLayout->addWidget(header);

    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(8, 4, 8, 4);
    m_search = new SearchField(m_root);
    m_search->setObjectName(QStringLiteral("projectSearch"));
    m_search->setPlaceholder(tr("Search items"));
    searchRow->addWidget(m_search);
    rootLayout->addLayout(searchRow);

    // Page 0 is the empty hint and page 1 the tree; rebuildTree picks between them by item count.
    m_pages = new QStackedWidget(m_root);
    m_emptyPage = new QWidget(m_pages);
    auto* emptyLayout = new QVBoxLayout(m_emptyPage);
    emptyLayout->addStretch(1);
    auto* hint = new QLabel(tr("No footage yet.\nImport files, or drop them here."), m_emptyPage);
    hint->setAlignment(Qt::AlignCenter);
    setPaletteColor(hint, QPalette::WindowText, Theme::textDim);
    emptyLayout->addWidget(hint);
    m_importButton = makeToolButton(m_emptyPage, QStringLiteral("projectImport"), QStringLiteral("import"), {});
    m_importButton->setText(tr("Import…"));
    m_importButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_importButton->setAutoRaise(false);
    emptyLayout->addWidget(m_importButton, 0, Qt::AlignHCenter);
    emptyLayout->addStretch(2);
    m_emptyPage->setAcceptDrops(true);
    // The empty page's drag and drop events are handled in eventFilter.
    m_emptyPage->installEventFilter(this);
    m_pages->addWidget(m_emptyPage);

    m_tree = new ItemTree(this, m_pages);
    m_tree->setObjectName(QStringLiteral("projectTree"));
    m_tree->setColumnCount(columnCount);
    m_tree->setHeaderLabels(
        {tr("Name"), tr("Type"), tr("Size"), tr("Frame Rate"), tr("Duration"), tr("File Path"), tr("Comment")});
    m_tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Only the platform edit key starts editing through the view; Enter is handled in
    // keyPressEvent and a double click opens the item.
    m_tree->setEditTriggers(QAbstractItemView::EditKeyPressed);
    // A double click opens the item; a folder's toggle is openItem's, not the view's as well.
    m_tree->setExpandsOnDoubleClick(false);
    m_tree->setItemDelegate(new EditDelegate(m_tree));
    m_tree->setDragEnabled(true);
    m_tree->setAcceptDrops(true);
    m_tree->setDropIndicatorShown(true);
    m_tree->setDragDropMode(QAbstractItemView::DragDrop);
    // Moves are the default for outside drags, while dropEvent turns drags from this tree into
    // copies.
    m_tree->setDefaultDropAction(Qt::MoveAction);
    m_tree->setIconSize(QSize(30, 16));
    m_tree->setUniformRowHeights(true);
    m_tree->setAlternatingRowColors(false);
    m_tree->setFrameShape(QFrame::NoFrame);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    m_tree->header()->setContextMenuPolicy(Qt::CustomContextMenu);
    // rebuildTree turns sorting off during bulk changes and restores this setting afterwards.
    m_tree->setSortingEnabled(true);
    m_tree->sortByColumn(columnName, Qt::AscendingOrder);
    m_tree->header()->setStretchLastSection(true);
    m_tree->header()->setSectionsMovable(true);
    // Six widths cover Name through File Path; Comment, the last section, stretches to fill the
    // rest.
    const int widths[] = {190, 84, 84, 76, 80, 220};
    for (int column = 0; column < int(std::size(widths)); ++column)
        m_tree->setColumnWidth(column, widths[column]);
    // Entries that are not numbers or fall outside the hideable range are ignored.
    const QStringList hidden = QSettings().value(QString::fromLatin1(hiddenColumnsKey)).toStringList();
    for (const QString& entry : hidden) {
        bool ok = false;
        const int column = entry.toInt(&ok);
        // Name stays: a stored 0 would hide it with no way back.
        if (ok && column >= firstHideableColumn && column <= lastHideableColumn)
            m_tree->setColumnHidden(column, true);
    }
    m_pages->addWidget(m_tree);
    rootLayout->addWidget(m_pages, 1);

    auto* toolBar = new QHBoxLayout;
    toolBar->setContentsMargins(4, 2, 4, 2);
    toolBar->setSpacing(2);
    m_interpretButton =
        makeToolButton(m_root, QStringLiteral("projectInterpret"), QStringLiteral("settings"), tr("Interpret Footage"));
    m_newFolderButton =
        makeToolButton(m_root, QStringLiteral("projectNewFolder"), QStringLiteral("folder"), tr("New Folder"));
    // A custom button rather than makeToolButton, so the button can take drops; its click is
    // connected in the constructor.
    m_newCompButton = new CompDropButton(this, m_root);
    m_newCompButton->setObjectName(QStringLiteral("projectNewComposition"));
    m_newCompButton->setIcon(Theme::icon(QStringLiteral("comp")));
    m_newCompButton->setToolTip(tr("New Composition (drop footage here to make a composition from it)"));
    m_newCompButton->setAutoRaise(true);
    m_deleteButton = makeToolButton(m_root, QStringLiteral("projectDelete"), QStringLiteral("trash"), tr("Delete"));
    toolBar->addWidget(m_interpretButton);
    toolBar->addWidget(m_newFolderButton);
    toolBar->addWidget(m_newCompButton);
    toolBar->addStretch();
    toolBar->addWidget(m_deleteButton);
    rootLayout->addLayout(toolBar);

    m_pages->setCurrentIndex(0);
    setWidget(m_root);
}

void ProjectPanel::buildActions()
{
    // Creates the action, connects its handler and records it in m_actions, which action() looks
    // up. The auto parameter lets each call pass its own lambda.
    const auto add = [this](const QString& id, const QString& text, const QKeySequence& shortcut, auto handler) {
        QAction* created = makePanelAction(this, id, text, shortcut);
        connect(created, &QAction::triggered, this, handler);
        m_actions.insert(id, created);
    };
    add(QStringLiteral("newFolder"), tr("New Folder"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_N),
        [this] { newFolder(); });
    // Each dialog opener is skipped when no session is connected.
    add(QStringLiteral("newSolid"), tr("Solid…"), QKeySequence(Qt::CTRL | Qt::Key_Y), [this] {
        if (session())
            ItemDialogs(context()).solidSettings(0);
    });
    add(QStringLiteral("newComposition"), tr("New Composition…"), QKeySequence(Qt::CTRL | Qt::Key_N), [this] {
        if (session())
            ItemDialogs(context()).compositionSettings(0);
    });
    add(QStringLiteral("compositionSettings"), tr("Composition Settings…"), QKeySequence(Qt::CTRL | Qt::Key_K),
        [this] { openCompositionSettings(); });
    add(QStringLiteral("interpretFootage"), tr("Main…"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_G), [this] {
        if (session())
            ItemDialogs(context()).interpretFootage(0);
    });
}

// Hands the host the same QAction objects, so the enabled states set in updateActions also show in
// the host's menus.
QList<PanelMenuItem> ProjectPanel::menuItems() const
{
    return {
        {QStringLiteral("File"), tr("New"), action(QStringLiteral("newFolder"))},
        {QStringLiteral("File"), tr("New"), action(QStringLiteral("newSolid"))},
        {QStringLiteral("File"), tr("Interpret Footage"), action(QStringLiteral("interpretFootage"))},
        {QStringLiteral("Composition"), QString(), action(QStringLiteral("newComposition"))},
        {QStringLiteral("Composition"), QString(), action(QStringLiteral("compositionSettings"))},
    };
}

// Files may be dropped on the empty page; item drags are left alone there.
bool ProjectPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_emptyPage) {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // QDragEnterEvent derives from QDragMoveEvent, so this one cast fits both event types.
            auto* drag = static_cast<QDragMoveEvent*>(event);
            // Drags without URLs, such as item drags, get no acceptance here and pass on to the
            // base filter.
            if (!drag->mimeData()->hasUrls())
                break;
            drag->acceptProposedAction();
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            // Drops on the empty page go to the project root. The event is consumed even when
            // handleDrop refuses it.
            if (handleDrop(drop->mimeData(), 0, drop->source()))
                drop->acceptProposedAction();
            return true;
        }
        default:
            break;
        }
    }
    return PanelBase::eventFilter(watched, event);
}

QList<qint64> ProjectPanel::selectedIds() const
{
    QList<qint64> ids;
    const QList<QTreeWidgetItem*> selected = m_tree->selectedItems();
    ids.reserve(selected.size());
    // The order follows selectedItems, not the order of the rows in the tree.
    for (const QTreeWidgetItem* row : selected)
        ids.append(itemIdOf(row));
    return ids;
}

void ProjectPanel::selectItems(const QList<qint64>& ids)
{
    // m_updating makes onTreeSelectionChanged ignore the per-row changes below; the Selection is
    // written once at the end.
    m_updating = true;
    m_tree->clearSelection();
    QTreeWidgetItem* first = nullptr;
    for (const qint64 id : ids) {
        QTreeWidgetItem* row = m_rows.value(id);
        if (!row)
            continue;
        // Each ancestor folder is expanded so a selected row is never left inside a collapsed
        // folder.
        for (QTreeWidgetItem* ancestor = row->parent(); ancestor; ancestor = ancestor->parent())
            ancestor->setExpanded(true);
        row->setSelected(true);
        if (!first)
            first = row;
    }
    if (first)
        m_tree->setCurrentItem(first, columnName, QItemSelectionModel::NoUpdate);
    m_updating = false;
    // Pushed back like a selection made in the tree, so ids without a row drop out of the Selection.
    onTreeSelectionChanged();
}

void ProjectPanel::onProjectChanged(const model::ChangeSet& change)
{
    // A reset, any item added, removed or changed, settings, or a composition that was added,
    // removed, re-set or had its layers changed makes the list rebuild. Anything else leaves the
    // tree alone.
    bool concernsList = change.direction == model::ChangeDirectionReset || !change.addedItems.isEmpty() ||
                        !change.removedItems.isEmpty() || !change.changedItems.isEmpty() || change.settingsChanged;
    for (const model::CompositionChange& comp : change.compositions) {
        if (concernsList)
            break;
        concernsList = comp.added || comp.removed || comp.settingsChanged || comp.layersChanged;
    }
    if (concernsList)
        rebuildTree();
}

// Runs in three passes: create or refill a row for each item, move rows whose parent changed, then
// delete rows whose items are gone. Rows are reused by id, so selection, expansion and scroll
// position survive a rebuild.
void ProjectPanel::rebuildTree()
{
    const model::ProjectSnapshot snapshot = projectSnapshot();
    const QList<std::shared_ptr<const model::Item>>& items = snapshot->items;
    // While m_updating is set, itemChanged from the cell writes and the selection signals are
    // ignored.
    m_updating = true;
    const bool sorting = m_tree->isSortingEnabled();
    // Sorting stays off during the passes so adding and moving rows does not re-sort the tree each
    // time.
    m_tree->setSortingEnabled(false);
    const QFont treeFont = m_tree->font();

    for (const auto& item : items) {
        QTreeWidgetItem* row = m_rows.value(item->id);
        // A new row goes under its parent's row when that parent was created earlier in this loop,
        // and otherwise at the top level; the second pass places it properly.
        if (!row) {
            row = new Row;
            m_rows.insert(item->id, row);
            // Straight under a known parent: moving thousands of fresh rows out of the top level costs a scan each.
            if (QTreeWidgetItem* parentRow = item->parent != 0 ? m_rows.value(item->parent) : nullptr)
                parentRow->addChild(row);
            else
                m_tree->addTopLevelItem(row);
            // New folders start expanded; existing rows keep whatever expansion they have.
            if (item->type == model::ItemTypeFolder)
                row->setExpanded(true);
        }
        fillRowFrom(row, *item, treeFont);
    }

    for (const auto& item : items) {
        QTreeWidgetItem* row = m_rows.value(item->id);
        QTreeWidgetItem* parentRow = item->parent != 0 ? m_rows.value(item->parent) : nullptr;
        if (row->parent() == parentRow)
            continue;
        // Taking a row out of the tree loses its selected and expanded state, so both are saved
        // here and restored after the move.
        const bool selected = row->isSelected();
        const bool expanded = row->isExpanded();
        if (QTreeWidgetItem* oldParent = row->parent())
            oldParent->removeChild(row);
        else
            m_tree->takeTopLevelItem(m_tree->indexOfTopLevelItem(row));
        if (parentRow)
            parentRow->addChild(row);
        else
            m_tree->addTopLevelItem(row);
        row->setSelected(selected);
        row->setExpanded(expanded);
    }

    // Rows outnumber items only when some items are gone, so this count check skips the scan on
    // most rebuilds.
    if (m_rows.size() > items.size()) {
        QSet<QTreeWidgetItem*> gone;
        for (auto it = m_rows.begin(); it != m_rows.end();) {
            if (!snapshot.itemById(it.key())) {
                gone.insert(it.value());
                it = m_rows.erase(it);
            } else {
                ++it;
            }
        }
        const auto hasGoneAncestor = [&gone](QTreeWidgetItem* row) {
            for (QTreeWidgetItem* ancestor = row->parent(); ancestor; ancestor = ancestor->parent()) {
                if (gone.contains(ancestor))
                    return true;
            }
            return false;
        };
        // Deleting a QTreeWidgetItem also deletes its children. Only the topmost gone rows are
        // deleted, so no row is deleted twice. Live rows were already moved out of gone folders in
        // the second pass.
        QList<QTreeWidgetItem*> roots;
        for (QTreeWidgetItem* row : std::as_const(gone)) {
            if (!hasGoneAncestor(row))
                roots.append(row);
        }
        qDeleteAll(roots);
    }

    m_tree->setSortingEnabled(sorting);
    // Page 1 is the tree, page 0 the empty hint.
    m_pages->setCurrentIndex(items.isEmpty() ? 0 : 1);
    m_updating = false;
    // New or refilled rows are not filtered yet, so the search is applied again.
    applySearch();
    updatePreview();
    updateActions();
}

void ProjectPanel::fillRow(QTreeWidgetItem* row, qint64 id)
{
    const model::ProjectSnapshot snapshot = projectSnapshot();
    // An id with no item in the snapshot leaves the row as it is.
    if (const model::Item* item = snapshot.itemById(id))
        fillRowFrom(row, *item, m_tree->font());
}

void ProjectPanel::applySearch()
{
    // The query is trimmed, so a search of only spaces shows every row.
    const QString query = m_search->text().trimmed();
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
        filterRow(m_tree->topLevelItem(i), query);
}

void ProjectPanel::onTreeSelectionChanged()
{
    if (m_updating)
        return;
    if (session() && session()->selection()) {
        // m_updating also makes the Selection's itemsChanged handler in connectSession skip
        // selectItems, so the change does not come back into the tree.
        m_updating = true;
        session()->selection()->setItems(selectedIds());
        m_updating = false;
    }
    updatePreview();
    updateActions();
}

void ProjectPanel::updateActions()
{
    const model::ProjectSnapshot snapshot = projectSnapshot();
    const QList<qint64> ids = selectedIds();
    bool anyFootage = false;
    // Interpret is enabled as soon as any one selected item is footage.
    for (const qint64 id : ids) {
        const model::Item* item = snapshot.itemById(id);
        if (item && item->type == model::ItemTypeFootage) {
            anyFootage = true;
            break;
        }
    }
    action(QStringLiteral("interpretFootage"))->setEnabled(anyFootage);
    m_interpretButton->setEnabled(anyFootage);
    m_deleteButton->setEnabled(!ids.isEmpty());

    const model::Id active = session() && session()->selection() ? session()->selection()->activeComp() : 0;
    const model::Item* single = ids.size() == 1 ? snapshot.itemById(ids.first()) : nullptr;
    // The active composition counts only if it still exists in the snapshot; otherwise a single
    // selected composition enables the action.
    const bool compSettings =
        (active != 0 && snapshot.compositionById(active)) || (single && single->type == model::ItemTypeComposition);
    action(QStringLiteral("compositionSettings"))->setEnabled(compSettings);
}

void ProjectPanel::openCompositionSettings()
{
    if (!session() || !session()->selection())
        return;
    model::Id target = session()->selection()->activeComp();
    const QList<qint64> ids = selectedIds();
    // A selected composition wins over the active one only while the tree has focus. For example,
    // with active composition 3 and composition 8 selected, the dialog opens 8 if the tree has
    // focus and 3 if it does not.
    if (ids.size() == 1 && m_tree->hasFocus()) {
        const model::ProjectSnapshot snapshot = projectSnapshot();
        const model::Item* item = snapshot.itemById(ids.first());
        if (item && item->type == model::ItemTypeComposition)
            target = item->id;
    }
    if (target != 0)
        ItemDialogs(context()).compositionSettings(target);
}

void ProjectPanel::onItemChanged(QTreeWidgetItem* row, int column)
{
    // Writes made by the panel itself, such as fillRowFrom's text, arrive here under m_updating
    // and are skipped.
    if (m_updating || !session() || !session()->project())
        return;
    model::Project* project = session()->project();
    const qint64 id = itemIdOf(row);
    const model::ProjectSnapshot snapshot = project->snapshot();
    const model::Item* item = snapshot.itemById(id);
    if (!item)
        return;
    if (column == columnName) {
        const QString name = row->text(columnName).trimmed();
        // An empty name, or one the project refuses, puts back the project's name; m_updating
        // keeps that rewrite from coming back into this method.
        if (name.isEmpty() || !project->setItemName(id, name)) {
            m_updating = true;
            row->setText(columnName, item->name);
            m_updating = false;
        }
    } else if (column == columnComment) {
        // Comments are passed on untrimmed, and nothing is put back if the project refuses one.
        project->setItemComment(id, row->text(columnComment));
    }
}

void ProjectPanel::showColumnMenu(const QPoint& pos)
{
    QMenu menu(m_tree);
    // Name is left out of the menu, so it cannot be hidden from here.
    for (int column = firstHideableColumn; column <= lastHideableColumn; ++column) {
        QAction* entry = menu.addAction(m_tree->headerItem()->text(column));
        entry->setCheckable(true);
        entry->setChecked(!m_tree->isColumnHidden(column));
        entry->setData(column);
        connect(entry, &QAction::triggered, this, [this, column](bool checked) { setColumnVisible(column, checked); });
    }
    execMenu(&menu, m_tree->header()->viewport()->mapToGlobal(pos));
}

void ProjectPanel::setColumnVisible(int column, bool visible)
{
    // Columns outside the hideable range are ignored, which keeps Name visible.
    if (column < firstHideableColumn || column > lastHideableColumn)
        return;
    m_tree->setColumnHidden(column, !visible);
    QStringList hidden;
    // The full list of hidden columns is written each time, so the stored value always matches the
    // header.
    for (int c = firstHideableColumn; c <= lastHideableColumn; ++c) {
        if (m_tree->isColumnHidden(c))
            hidden.append(QString::number(c));
    }
    services::settings::writeValue(QString::fromLatin1(hiddenColumnsKey), hidden);
}

void ProjectPanel::onImportFinished(const services::ImportReport& report)
{
    // A status message appears only when some files were already in the project or failed to
    // import.
    if (!report.alreadyPresent.isEmpty() || !report.failed.isEmpty())
        showStatus(report.summary());
    const QList<model::Id> ids = report.itemIds();
    // Selecting the imported items also expands their folders and pushes them into the Selection.
    if (!ids.isEmpty())
        selectItems(ids);
}

void ProjectPanel::openItem(qint64 id)
{
    if (!session())
        return;
    const model::ProjectSnapshot snapshot = projectSnapshot();
    const model::Item* item = snapshot.itemById(id);
    if (!item)
        return;
    switch (item->type) {
    case model::ItemTypeFolder:
        // The view's own expand on double click is off, so this toggle is the only one.
        if (QTreeWidgetItem* row = m_rows.value(id))
            row->setExpanded(!row->isExpanded());
        break;
    case model::ItemTypeFootage: {
        // Selecting the item first lets the viewer and other panels follow it even when the viewer
        // has to be shown through showPanel.
        if (session()->selection())
            session()->selection()->setItems({id});
        QObject* viewer = viewerPanelOf(this, context().host);
        // invokeMethod returns false when the viewer has no such invokable method, and the panel
        // then only shows the viewer panel.
        const bool invoked = viewer && QMetaObject::invokeMethod(viewer, "openFootageViewer", Q_ARG(qlonglong, id));
        if (!invoked)
            showPanel(QStringLiteral("viewer"));
        break;
    }
    case model::ItemTypeSolid:
        ItemDialogs(context()).solidSettings(id);
        break;
    case model::ItemTypeComposition:
        if (session()->selection())
            session()->selection()->setActiveComp(id);
        // A viewer left on a footage item or a layer would hide the composition just opened.
        if (QObject* viewer = viewerPanelOf(this, context().host))
            QMetaObject::invokeMethod(viewer, "showCompositionViewer");
        showPanel(QStringLiteral("timeline"));
        break;
    default:
        break;
    }
}

qint64 ProjectPanel::itemIdOf(const QTreeWidgetItem* row)
{
    // A null row, or a row without a stored id, gives 0, the same value the drop code uses for the
    // project root.
    return row ? row->data(columnName, Qt::UserRole).toLongLong() : 0;
}

QAction* ProjectPanel::action(const QString& id) const
{
    // Returns null for an id that buildActions never registered.
    return m_actions.value(id);
}

void ProjectPanel::connectSession()
{
    services::Session* current = session();
    if (!current)
        return;
    // Each connection is recorded in PanelBase's connections().
    if (model::Project* project = current->project())
        connections().append(connect(project, &model::Project::changed, this, &ProjectPanel::onProjectChanged));
    if (model::Selection* selection = current->selection()) {
        connections().append(connect(selection, &model::Selection::itemsChanged, this, [this] {
            // Changes this panel pushed itself arrive while m_updating is set and are ignored.
            if (!m_updating)
                selectItems(session()->selection()->items());
        }));
        connections().append(
            connect(selection, &model::Selection::activeCompChanged, this, [this] { updateActions(); }));
    }
    if (services::FootageManager* footage = current->footageManager()) {
        connections().append(
            connect(footage, &services::FootageManager::thumbnailReady, this, &ProjectPanel::onThumbnailReady));
        connections().append(connect(footage, &services::FootageManager::thumbnailInvalidated, this,
                                     &ProjectPanel::onThumbnailInvalidated));
        connections().append(
            connect(footage, &services::FootageManager::importFinished, this, &ProjectPanel::onImportFinished));
    }

    // Clearing the tree emits selection changes. m_updating keeps them from writing an empty
    // selection into the session's Selection, and the map is emptied with it so no pointer to a
    // deleted row remains.
    m_updating = true;
    m_rows.clear();
    m_tree->clear();
    m_updating = false;
    rebuildTree();
    // The rebuilt tree then takes over the session's current selection.
    if (current->selection())
        selectItems(current->selection()->items());
}

} // namespace qv::ui

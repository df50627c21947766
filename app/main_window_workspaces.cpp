// Workspaces: the named arrangements of the docks, the five built-in layouts and their sizing, the state record
// and the switcher in the menu bar's corner.
#include "app/main_window.h"

#include "services/settings.h"
#include "ui/kit/panel_interface.h"
#include "ui/kit/segmented_control.h"

#include <QDataStream>
#include <QDockWidget>
#include <QHBoxLayout>
#include <QIODevice>
#include <QMenuBar>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSet>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <utility>

namespace qv::ui {

namespace {

// Saved user workspaces live under this group, one key per encoded name. userWorkspaces lists its
// child keys.
const char kUserGroup[] = "workspaces/user";
// Unsaved edits per workspace. A switch stores the outgoing layout here, and this record is
// preferred over the saved or built-in layout when that workspace is loaded again.
const char kModifiedGroup[] = "workspaces/modified";
// Name of the workspace in use. It is rewritten on each switch, on each save, and when the current
// workspace is deleted.
const char kCurrentKey[] = "workspace/current";
// First field of every record. parseWorkspaceState refuses any record that does not start with it.
const quint32 kStateMagic = 0x46594C59; // "FYLY"
// Version of the record's own layout. Any other value makes the record unreadable instead of being
// guessed at.
const qint32 kStateVersion = 1;
// Passed to both saveState and restoreState, so dock state saved with a different value is refused
// by restoreState.
const int kDockStateVersion = 1;
// The length QDataStream writes for a null QString. The parser adds an empty id for it instead of
// reading any bytes.
const quint32 kNullLength = 0xFFFFFFFF;

// Recipe for a built-in layout: panel ids for the left tab group, a vertical stack of right tab
// groups, and the bottom tab group, plus fractions of the dock area. An id with no panel is
// skipped when the layout is placed.
struct BuiltinLayout
{
    QStringList left;
    QList<QStringList> rightGroups;
    QStringList bottom;
    // Left and right fractions are of the window width and the bottom fraction is of the dock
    // height. rightWeights split the right column's height, one weight per group.
    double leftFraction = 0.17;
    double rightFraction = 0.17;
    double bottomFraction = 0.33;
    QList<double> rightWeights;
};

// Any name not matched, Default included, takes the last branch. Minimal has no left or right
// groups and keeps only the timeline at the bottom.
BuiltinLayout builtinLayout(const QString& name)
{
    const QStringList projectFirst{QStringLiteral("project"), QStringLiteral("effectControls")};
    const QStringList bottom{QStringLiteral("timeline"), QStringLiteral("renderQueue")};
    BuiltinLayout layout;
    if (name == QLatin1String("Animation")) {
        layout.left = projectFirst;
        layout.rightGroups = {{QStringLiteral("preview")}, {QStringLiteral("effects"), QStringLiteral("info")}};
        layout.rightWeights = {0.4, 0.6};
        layout.bottom = bottom;
        layout.leftFraction = 0.15;
        layout.rightFraction = 0.14;
        layout.bottomFraction = 0.45;
    } else if (name == QLatin1String("Effects")) {
        layout.left = {QStringLiteral("effectControls"), QStringLiteral("project")};
        layout.rightGroups = {{QStringLiteral("effects")}, {QStringLiteral("info"), QStringLiteral("preview")}};
        layout.rightWeights = {0.7, 0.3};
        layout.bottom = bottom;
        layout.leftFraction = 0.22;
        layout.rightFraction = 0.16;
    } else if (name == QLatin1String("Text")) {
        layout.left = projectFirst;
        layout.rightGroups = {{QStringLiteral("character")},
                              {QStringLiteral("paragraph")},
                              {QStringLiteral("align"), QStringLiteral("info")}};
        layout.rightWeights = {0.5, 0.25, 0.25};
        layout.bottom = bottom;
    } else if (name == QLatin1String("Minimal")) {
        layout.bottom = {QStringLiteral("timeline")};
        layout.bottomFraction = 0.3;
    } else {
        layout.left = projectFirst;
        layout.rightGroups = {{QStringLiteral("info")},
                              {QStringLiteral("effects"), QStringLiteral("preview")},
                              {QStringLiteral("character"), QStringLiteral("paragraph"), QStringLiteral("align")}};
        layout.rightWeights = {0.2, 0.3, 0.5};
        layout.bottom = bottom;
    }
    return layout;
}

// Names become settings keys percent-encoded, so "/" and "\" never make groups of their own.
QString workspaceKey(const QString& name)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(name));
}

// The key of a workspace's saved record. modifiedEntry below is the key of its unsaved edits.
QString userEntry(const QString& name)
{
    return QLatin1String(kUserGroup) + QLatin1Char('/') + workspaceKey(name);
}

QString modifiedEntry(const QString& name)
{
    return QLatin1String(kModifiedGroup) + QLatin1Char('/') + workspaceKey(name);
}

// Any default area other than right, top or bottom, 0 included, maps to the left area.
// arrangeBuiltin checks for 0 first so such panels can be tabbed onto the viewer.
Qt::DockWidgetArea dockAreaFor(int defaultArea)
{
    switch (defaultArea) {
    case Qt::RightDockWidgetArea:
    case Qt::TopDockWidgetArea:
    case Qt::BottomDockWidgetArea:
        return Qt::DockWidgetArea(defaultArea);
    default:
        return Qt::LeftDockWidgetArea;
    }
}

// Returns the scroll area only when it holds a widget, because callers size groups by that
// widget's hints.
QScrollArea* scrollWithContent(QDockWidget* dock)
{
    auto* scroll = qobject_cast<QScrollArea*>(dock->widget());
    return scroll && scroll->widget() ? scroll : nullptr;
}

// The id list and dock state of a record; every length is checked against what is left before anything is read,
// so a corrupt settings value can neither allocate wildly nor be half applied.
struct ParsedState
{
    QStringList ids;
    QByteArray dockState;
};

// Reads one 32-bit length and reports false once the stream has run out of data or failed.
bool readLength(QDataStream& in, quint32& length)
{
    in >> length;
    return in.status() == QDataStream::Ok;
}

// Reads what workspaceState writes: magic, version, the open ids as a count followed by UTF-16
// big-endian strings, then the dock state's length and bytes. maxIds is the panel count, so a
// record listing more ids than there are panels is refused.
bool parseWorkspaceState(const QByteArray& bytes, qsizetype maxIds, ParsedState& parsed)
{
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0;
    qint32 version = 0;
    in >> magic >> version;
    if (in.status() != QDataStream::Ok || magic != kStateMagic || version != kStateVersion)
        return false;
    quint32 count = 0;
    if (!readLength(in, count) || count > quint64(maxIds))
        return false;
    for (quint32 i = 0; i < count; ++i) {
        quint32 length = 0;
        if (!readLength(in, length))
            return false;
        if (length == kNullLength) {
            parsed.ids.append(QString());
            continue;
        }
        // An odd length cannot be UTF-16. A length beyond the remaining bytes is refused before
        // any buffer is made, so a claimed 4 GB string in a 1 KB record allocates nothing.
        if (length % 2 != 0 || length > quint64(in.device()->bytesAvailable()))
            return false;
        QByteArray raw(qsizetype(length), Qt::Uninitialized);
        if (in.readRawData(raw.data(), int(length)) != int(length))
            return false;
        // Each character is rebuilt from a big-endian byte pair: 0x00 then 0x41 gives U+0041.
        QString id(qsizetype(length / 2), Qt::Uninitialized);
        for (qsizetype c = 0; c < id.size(); ++c)
            id[c] = QChar(char16_t((uchar(raw.at(2 * c)) << 8) | uchar(raw.at(2 * c + 1))));
        parsed.ids.append(id);
    }
    quint32 length = 0;
    // The dock state must be present and non-empty. A null or zero length fails, so restoreState
    // never receives an empty blob.
    if (!readLength(in, length) || length == kNullLength || length == 0 ||
        length > quint64(in.device()->bytesAvailable()))
        return false;
    parsed.dockState.resize(qsizetype(length));
    return in.readRawData(parsed.dockState.data(), int(length)) == int(length);
}

} // namespace

// The order matters. The first name is the fallback everywhere, and these five come before user
// names in both the menu and the switcher.
QStringList MainWindow::builtInWorkspaces()
{
    return {QStringLiteral("Default"), QStringLiteral("Animation"), QStringLiteral("Effects"), QStringLiteral("Text"),
            QStringLiteral("Minimal")};
}

// Keys are decoded back to names and sorted case-insensitively, which fixes the order that
// switcher indices map to.
QStringList MainWindow::userWorkspaces() const
{
    QSettings settings;
    settings.beginGroup(QLatin1String(kUserGroup));
    QStringList names;
    for (const QString& key : settings.childKeys())
        names.append(QUrl::fromPercentEncoding(key.toLatin1()));
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return names;
}

QStringList MainWindow::allWorkspaces() const
{
    return builtInWorkspaces() + userWorkspaces();
}

// A user workspace whose record is missing, or fails to parse or restore, gets the first built-in
// arrangement instead. currentWorkspace is not changed here.
void MainWindow::applyWorkspace(const QString& name)
{
    if (builtInWorkspaces().contains(name)) {
        arrangeBuiltin(name);
        return;
    }
    const QByteArray record = QSettings().value(userEntry(name)).toByteArray();
    if (!restoreWorkspaceState(record))
        arrangeBuiltin(builtInWorkspaces().constFirst());
}

// Takes every dock out, then places the tools bar on top, the left group, the viewer beside it,
// the right groups stacked, and the bottom group. Tabs are joined last, and sizing follows.
void MainWindow::arrangeBuiltin(const QString& name)
{
    // A maximised panel is forgotten, since this arrangement replaces the layout it would have
    // restored.
    maximizedPanel.clear();
    stateBeforeMaximize.clear();
    const BuiltinLayout layout = builtinLayout(name);

    for (const PanelEntry& entry : std::as_const(panelEntries)) {
        if (!entry.dock)
            continue;
        // removeDockWidget also hides the dock, so any panel not placed below ends up closed.
        entry.dock->setFloating(false);
        removeDockWidget(entry.dock);
    }

    QSet<QString> placed;
    auto dockOf = [this](const QString& id) -> QDockWidget* {
        const PanelEntry* entry = panelEntry(id);
        return entry ? entry->dock : nullptr;
    };
    if (QDockWidget* tools = dockOf(QStringLiteral("tools"))) {
        addDockWidget(Qt::TopDockWidgetArea, tools);
        tools->show();
        // The top area would otherwise keep, and add to, whatever height it had in the last arrangement.
        resizeDocks({tools}, {tools->sizeHint().height()}, Qt::Vertical);
        placed.insert(QStringLiteral("tools"));
    }
    QDockWidget* viewer = dockOf(QStringLiteral("viewer"));
    if (viewer)
        placed.insert(QStringLiteral("viewer"));

    QList<std::pair<QDockWidget*, QDockWidget*>> tabs;
    QList<QDockWidget*> heads;
    // One tab group: the first dock that exists is placed as the head, the rest wait to become its tabs.
    auto placeGroup = [&](const QStringList& ids, auto placeHead) -> QDockWidget* {
        QDockWidget* head = nullptr;
        for (const QString& id : ids) {
            QDockWidget* dock = dockOf(id);
            if (!dock)
                continue;
            placed.insert(id);
            if (head) {
                tabs.append(std::make_pair(head, dock));
                continue;
            }
            head = dock;
            placeHead(dock);
            dock->show();
        }
        return head;
    };
    auto intoArea = [this](Qt::DockWidgetArea area) {
        return [this, area](QDockWidget* dock) { addDockWidget(area, dock); };
    };

    QDockWidget* leftHead = placeGroup(layout.left, intoArea(Qt::LeftDockWidgetArea));
    if (leftHead)
        heads.append(leftHead);
    // The viewer is split to the right of the left head. When there is no left group, as in
    // Minimal, it goes alone into the left area.
    if (viewer) {
        if (leftHead)
            splitDockWidget(leftHead, viewer, Qt::Horizontal);
        else
            addDockWidget(Qt::LeftDockWidgetArea, viewer);
        viewer->show();
    }

    QDockWidget* previousHead = nullptr;
    for (const QStringList& group : layout.rightGroups) {
        // Each right group's head is split below the previous group's head, and the first goes
        // into the right area. previousHead is captured as it was when the group started.
        QDockWidget* head = placeGroup(group, [this, previousHead](QDockWidget* dock) {
            if (previousHead)
                splitDockWidget(previousHead, dock, Qt::Vertical);
            else
                addDockWidget(Qt::RightDockWidgetArea, dock);
        });
        if (head) {
            previousHead = head;
            heads.append(head);
        }
    }

    if (QDockWidget* bottomHead = placeGroup(layout.bottom, intoArea(Qt::BottomDockWidgetArea)))
        heads.append(bottomHead);

    // Each waiting dock joins its head's tab group and is shown. The heads were already shown when
    // they were placed.
    for (const auto& [head, dock] : std::as_const(tabs)) {
        tabifyDockWidget(head, dock);
        dock->show();
    }

    // Only the first built-in places panels its recipe leaves out. Area 0 tabs onto the viewer
    // when there is one, and other panels go to their default area. In the other built-ins such
    // panels stay closed.
    if (name == builtInWorkspaces().constFirst()) {
        for (const PanelEntry& entry : std::as_const(panelEntries)) {
            if (!entry.dock || placed.contains(entry.panel->id()))
                continue;
            const int area = entry.panel->defaultArea();
            if (viewer && area == 0)
                tabifyDockWidget(viewer, entry.dock);
            else
                addDockWidget(dockAreaFor(area), entry.dock);
            entry.dock->show();
        }
    }

    // Raising each head puts the recipe's first listed panel in front of its tab group.
    for (QDockWidget* head : std::as_const(heads))
        head->raise();

    // Sizes are applied now and, once the window has been shown, again on the next event-loop
    // turn. The second pass is skipped if the workspace changed, a panel was maximised, or a
    // restore cleared deferredSizeWorkspace.
    applyWorkspaceSizes(name);
    if (shownOnce) {
        deferredSizeWorkspace = name;
        QTimer::singleShot(0, this, [this, name] {
            if (currentWorkspace == name && maximizedPanel.isEmpty() && deferredSizeWorkspace == name)
                applyWorkspaceSizes(name);
            deferredSizeWorkspace.clear();
        });
    }

    syncPanelActions();
    refreshDockTabs();
    scheduleDockTabRefresh();
}

void MainWindow::applyWorkspaceSizes(const QString& name)
{
    // Before the first show the name is kept in pendingSizeWorkspace. The sizing below still runs
    // if the window is already large enough.
    if (!shownOnce)
        pendingSizeWorkspace = name;
    const BuiltinLayout layout = builtinLayout(name);
    auto shownDock = [this](const QString& id) -> QDockWidget* {
        const PanelEntry* entry = panelEntry(id);
        return entry && entry->dock && !entry->dock->isHidden() ? entry->dock : nullptr;
    };
    auto firstShown = [&](const QStringList& ids) -> QDockWidget* {
        for (const QString& id : ids) {
            if (QDockWidget* dock = shownDock(id))
                return dock;
        }
        return nullptr;
    };
    auto hasShownPartner = [this](QDockWidget* dock) {
        const QList<QDockWidget*> partners = tabifiedDockWidgets(dock);
        return std::any_of(partners.begin(), partners.end(), [](QDockWidget* other) { return !other->isHidden(); });
    };

    const PanelEntry* viewerEntry = panelEntry(QStringLiteral("viewer"));
    QDockWidget* viewer = viewerEntry ? viewerEntry->dock : nullptr;
    const PanelEntry* toolsEntry = panelEntry(QStringLiteral("tools"));
    QDockWidget* tools = toolsEntry ? toolsEntry->dock : nullptr;

    const int width = this->width();
    int height = this->height();
    // Height for docks is the window height minus the visible menu bar, status bar and tools bar.
    // If either dimension is under 200 nothing is resized.
    if (QMenuBar* bar = menuWidget() ? qobject_cast<QMenuBar*>(menuWidget()) : nullptr; bar && !bar->isHidden())
        height -= bar->height();
    if (QStatusBar* bar = findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly); bar && !bar->isHidden())
        height -= bar->height();
    if (tools && !tools->isHidden())
        height -= tools->height();
    if (width < 200 || height < 200)
        return;

    QDockWidget* leftHead = firstShown(layout.left);
    // For example, 900 pixels with bottomFraction 0.33 gives a bottom of 297. Default's weights
    // 0.2, 0.3 and 0.5 then start the right groups at 120, 180 and 301 of the remaining 603.
    const int bottomSize = int(height * layout.bottomFraction);
    QList<QDockWidget*> heads;
    QList<double> weights;
    QList<int> sizes;
    const qsizetype groupCount = layout.rightGroups.size();
    for (qsizetype i = 0; i < groupCount; ++i) {
        QDockWidget* head = firstShown(layout.rightGroups.at(i));
        if (!head)
            continue;
        // A group with no weight of its own gets an even share of the group count.
        const double weight = i < layout.rightWeights.size() ? layout.rightWeights.at(i) : 1.0 / double(groupCount);
        heads.append(head);
        weights.append(weight);
        sizes.append(int((height - bottomSize) * weight));
    }
    const int n = int(heads.size());

    // Groups whose head scrolls a form ask for the form's height; the others share what is left.
    QList<int> needs(n, 0);
    QList<bool> contentSized(n, false);
    // A flexible group keeps at least 110 pixels, or what its panel needs to be read at all.
    QList<int> floors(n, 110);
    int floorSum = 0;
    int flexible = 0;
    double flexibleWeight = 0.0;
    int tabAllowance = 0;
    for (int k = 0; k < n; ++k) {
        QDockWidget* head = heads.at(k);
        const bool partner = hasShownPartner(head);
        // Each group with a visible tab partner reserves 28 pixels for its tab bar.
        if (partner)
            tabAllowance += 28;
        if (QScrollArea* scroll = scrollWithContent(head)) {
            // Chrome is the measured space the dock adds around its scroll area when both are on
            // screen. Otherwise it is estimated as 20 inside a tab group, or the title bar's size
            // hint.
            int chrome = 0;
            if (head->isVisible() && scroll->height() >= 1 && scroll->height() < head->height())
                chrome = head->height() - scroll->height();
            else if (QWidget* titleBar = head->titleBarWidget())
                chrome = partner ? 20 : titleBar->sizeHint().height();
            needs[k] = chrome + scroll->widget()->sizeHint().height() + 2;
            contentSized[k] = true;
        } else {
            ++flexible;
            flexibleWeight += weights.at(k);
            floors[k] = std::max(110, head->minimumSizeHint().height());
            floorSum += floors.at(k);
        }
    }
    // When every group is flexible, the plain weighted sizes from above are kept.
    if (flexible < n) {
        // rest is what remains after the bottom, the flexible floors, 4 pixels per gap between
        // groups and the tab allowance. Content groups take what they need in order, at least 72,
        // but leave 72 for each later one. With rest 400 and needs of 300 and 200, the sizes are
        // 300 and 100.
        int rest = height - bottomSize - floorSum - 4 * std::max(0, n - 1) - tabAllowance;
        int remaining = n - flexible;
        for (int k = 0; k < n; ++k) {
            if (!contentSized.at(k))
                continue;
            const int size = std::max(72, std::min(needs.at(k), rest - 72 * (remaining - 1)));
            sizes[k] = size;
            rest -= size;
            --remaining;
        }
        // The remainder is shared by weight among the flexible groups on top of their floors. The
        // small divisor avoids a division by zero when all flexible weights are 0.
        const double divisor = flexibleWeight > 0.001 ? flexibleWeight : 0.001;
        for (int k = 0; k < n; ++k) {
            if (!contentSized.at(k))
                sizes[k] = int(std::max(0, rest) * weights.at(k) / divisor) + floors.at(k);
        }
    }

    const int leftWidth = leftHead ? int(width * layout.leftFraction) : 0;
    int rightWidth = 0;
    if (n > 0) {
        // The right column is at least 260 pixels. It widens to fit any visible scroll form's
        // minimum width plus 18, but never past a quarter of the window.
        rightWidth = std::max(260, int(width * layout.rightFraction));
        for (QDockWidget* head : std::as_const(heads)) {
            QList<QDockWidget*> group{head};
            group += tabifiedDockWidgets(head);
            for (QDockWidget* dock : std::as_const(group)) {
                QScrollArea* scroll = dock->isHidden() ? nullptr : scrollWithContent(dock);
                if (scroll)
                    rightWidth =
                        std::max(rightWidth, std::min(width / 4, scroll->widget()->minimumSizeHint().width() + 18));
            }
        }
    }

    // The viewer gets the width left between the left and right columns.
    if (leftHead && viewer)
        resizeDocks({leftHead, viewer}, {leftWidth, width - rightWidth - leftWidth}, Qt::Horizontal);
    if (n > 0)
        resizeDocks({heads.constFirst()}, {rightWidth}, Qt::Horizontal);
    if (QDockWidget* bottomHead = firstShown(layout.bottom)) {
        if (viewer)
            resizeDocks({viewer, bottomHead}, {height - bottomSize, bottomSize}, Qt::Vertical);
        else
            resizeDocks({bottomHead}, {bottomSize}, Qt::Vertical);
    }
    // Vertical sizes among the right groups only apply when there are two or more.
    if (n >= 2)
        resizeDocks(heads, sizes, Qt::Vertical);
    // The resulting proportions are recorded on the next turn, so later window resizes keep them.
    if (shownOnce)
        scheduleDockShareRecord();
}

// Subtracts the same bars as applyWorkspaceSizes, except the tools bar, which stays part of the
// area.
QSize MainWindow::dockAreaSize() const
{
    int height = this->height();
    if (QMenuBar* bar = menuWidget() ? qobject_cast<QMenuBar*>(menuWidget()) : nullptr; bar && !bar->isHidden())
        height -= bar->height();
    if (QStatusBar* bar = findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly); bar && !bar->isHidden())
        height -= bar->height();
    return {width(), height};
}

// One rect per panel in panelEntries order, empty for a missing or hidden dock, so two lists
// compare position by position.
QList<QRect> MainWindow::dockGeometries() const
{
    QList<QRect> rects;
    for (const PanelEntry& entry : panelEntries)
        rects.append(entry.dock && entry.dock->isVisible() ? entry.dock->geometry() : QRect());
    return rects;
}

QStringList MainWindow::openPanelIds() const
{
    QStringList open;
    for (const PanelEntry& entry : panelEntries) {
        if (entry.dock && !entry.dock->isHidden())
            open.append(entry.panel->id());
    }
    return open;
}

// Stores each visible, docked, frontmost panel's size as fractions of the dock area: 300 of a
// 1500-pixel width gives 0.2. Nothing is recorded while a panel is maximised, the window is
// hidden, or before the first show.
void MainWindow::recordDockShares()
{
    // Clearing the flag first means a queued call from scheduleDockShareRecord sees it false and
    // does nothing after a direct call.
    shareRecordPending = false;
    if (shuttingDown || !shownOnce || !maximizedPanel.isEmpty() || !isVisible())
        return;
    const QSize area = dockAreaSize();
    if (area.width() < 200 || area.height() < 200)
        return;
    dockShares.clear();
    openAtShareRecord = openPanelIds();
    for (const PanelEntry& entry : std::as_const(panelEntries)) {
        QDockWidget* dock = entry.dock;
        // Behind tabs share their front tab's geometry; the tools bar keeps its fixed height.
        if (!dock || !dock->isVisible() || dock->isFloating() || entry.panel->id() == QLatin1String("tools") ||
            !isPanelFrontmost(entry.panel->id()))
            continue;
        // The dock layout sizes a tab group with its tab bar.
        const int groupHeight = dock->height() + dockTabBarHeight(dock);
        dockShares.append(
            {dock, double(dock->width()) / double(area.width()), double(groupHeight) / double(area.height())});
    }
}

void MainWindow::scheduleDockShareRecord()
{
    if (shareRecordPending || shuttingDown)
        return;
    shareRecordPending = true;
    // After the layout has placed the docks.
    QTimer::singleShot(0, this, [this] {
        if (shareRecordPending)
            recordDockShares();
    });
}

// Turns the recorded fractions back into pixels. A share of 0.2 on an 1800-pixel width gives 360,
// the added 0.5 rounds to the nearest pixel, and each size is at least 1.
void MainWindow::applyDockShares()
{
    const QSize area = dockAreaSize();
    if (area.width() < 200 || area.height() < 200)
        return;
    QList<QDockWidget*> docks;
    QList<int> widths;
    QList<int> heights;
    for (const DockShare& share : std::as_const(dockShares)) {
        if (!share.dock || !share.dock->isVisible() || share.dock->isFloating())
            continue;
        // A tab brought forward since stands where the recorded one stood.
        QDockWidget* dock = share.dock;
        if (!isPanelFrontmost(dock->objectName())) {
            const QList<QDockWidget*> partners = tabifiedDockWidgets(dock);
            const auto front = std::find_if(partners.begin(), partners.end(), [this](QDockWidget* other) {
                return !other->isHidden() && isPanelFrontmost(other->objectName());
            });
            if (front == partners.end())
                continue;
            dock = *front;
        }
        docks.append(dock);
        widths.append(std::max(1, int(share.width * area.width() + 0.5)));
        heights.append(std::max(1, int(share.height * area.height() + 0.5)));
    }
    if (docks.isEmpty())
        return;
    // While set, resizeEvent ignores resizes, so shares are not reapplied from inside these calls.
    applyingShares = true;
    resizeDocks(docks, widths, Qt::Horizontal);
    resizeDocks(docks, heights, Qt::Vertical);
    applyingShares = false;
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // The dock layout alone hands every gained or lost pixel to one column; the shares put each back in proportion.
    // They stay as recorded, so a size the minimums distort does not carry over to the next one.
    if (event->size() == event->oldSize() || applyingShares || dockShares.isEmpty() || !maximizedPanel.isEmpty())
        return;
    applyDockShares();
}

bool MainWindow::event(QEvent* event)
{
    // Presses and releases that reach the window itself land on the separators between docks.
    if (event->type() == QEvent::MouseButtonPress)
        geometriesAtPress = dockGeometries();
    const bool handled = QMainWindow::event(event);
    // Shares are recorded again only when a drag actually moved a dock. A press and release that
    // change nothing leave them as they were.
    if (event->type() == QEvent::MouseButtonRelease && !geometriesAtPress.isEmpty()) {
        if (dockGeometries() != geometriesAtPress)
            recordDockShares();
        geometriesAtPress.clear();
    }
    return handled;
}

// Writes the record that parseWorkspaceState reads: magic, version, the open panel ids, and the
// dock state under kDockStateVersion.
QByteArray MainWindow::workspaceState() const
{
    const QStringList open = openPanelIds();
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << kStateMagic << kStateVersion << open << saveState(kDockStateVersion);
    return bytes;
}

QByteArray MainWindow::currentWorkspaceState() const
{
    // A maximised view is never stored: the arrangement under it is.
    return maximizedPanel.isEmpty() ? workspaceState() : stateBeforeMaximize;
}

bool MainWindow::restoreWorkspaceState(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return false;
    ParsedState parsed;
    // After the dock state is restored, any dock still shown but not listed as open in the record
    // is docked and removed. Panels opened after the record was made therefore close.
    if (!parseWorkspaceState(bytes, panelEntries.size(), parsed) || !restoreState(parsed.dockState, kDockStateVersion))
        return false;
    maximizedPanel.clear();
    stateBeforeMaximize.clear();
    for (const PanelEntry& entry : std::as_const(panelEntries)) {
        if (!entry.dock || entry.dock->isHidden() || parsed.ids.contains(entry.panel->id()))
            continue;
        entry.dock->setFloating(false);
        removeDockWidget(entry.dock);
    }
    // Pending and deferred built-in sizing is dropped so it cannot override the restored sizes.
    pendingSizeWorkspace.clear();
    deferredSizeWorkspace.clear();
    scheduleDockShareRecord();
    syncPanelActions();
    refreshDockTabs();
    scheduleDockTabRefresh();
    return true;
}

void MainWindow::switchWorkspace(const QString& name)
{
    if (!allWorkspaces().contains(name))
        return;
    // A maximised panel is put back first, so the state saved below is the full arrangement.
    restoreMaximizedPanel();
    if (name == currentWorkspace) {
        refreshWorkspaceUi();
        return;
    }
    QSettings settings;
    // The outgoing workspace's layout is stored as its modified state, so switching back returns
    // to it. The incoming workspace's modified state is tried before its saved or built-in layout.
    settings.setValue(modifiedEntry(currentWorkspace), workspaceState());
    currentWorkspace = name;
    if (!restoreWorkspaceState(settings.value(modifiedEntry(name)).toByteArray()))
        applyWorkspace(name);
    settings.setValue(QLatin1String(kCurrentKey), currentWorkspace);
    services::settings::finishWrite(settings);
    refreshWorkspaceUi();
}

bool MainWindow::saveWorkspaceAs(const QString& name)
{
    // Names are trimmed, and a name equal to a built-in in any letter case is refused. An existing
    // user workspace of that name is overwritten and its modified state dropped.
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return false;
    for (const QString& builtIn : builtInWorkspaces()) {
        if (builtIn.compare(trimmed, Qt::CaseInsensitive) == 0)
            return false;
    }
    QSettings settings;
    settings.setValue(userEntry(trimmed), currentWorkspaceState());
    settings.remove(modifiedEntry(trimmed));
    currentWorkspace = trimmed;
    settings.setValue(QLatin1String(kCurrentKey), currentWorkspace);
    services::settings::finishWrite(settings);
    refreshWorkspaceUi();
    return true;
}

void MainWindow::promptSaveWorkspace()
{
    InputDialogSpec spec;
    spec.dialogId = QStringLiteral("workspaceName");
    spec.title = tr("Save as New Workspace");
    spec.label = tr("Name:");
    spec.initialText = tr("My Workspace");
    const QString answer = runInputDialog(spec).trimmed();
    // A blank answer ends quietly. Once trimmed, only a built-in name makes saveWorkspaceAs
    // refuse, which is the case the message reports.
    if (answer.isEmpty() || saveWorkspaceAs(answer))
        return;
    reportError(QStringLiteral("workspaceNameRefused"), tr("Save as New Workspace"),
                tr("\"%1\" is the name of a built-in workspace. Choose another name.").arg(answer), QString());
}

void MainWindow::resetWorkspace()
{
    restoreMaximizedPanel();
    // Without the modified state, applyWorkspace loads the saved user record or the built-in
    // recipe.
    services::settings::removeValue(modifiedEntry(currentWorkspace));
    applyWorkspace(currentWorkspace);
}

bool MainWindow::deleteWorkspace(const QString& name)
{
    // Only user names can be deleted. Deleting the current one falls back to the first built-in,
    // using its modified state when there is one.
    if (!userWorkspaces().contains(name))
        return false;
    QSettings settings;
    settings.remove(userEntry(name));
    settings.remove(modifiedEntry(name));
    if (name == currentWorkspace) {
        const QString fallback = builtInWorkspaces().constFirst();
        currentWorkspace = fallback;
        const QByteArray modified = settings.value(modifiedEntry(fallback)).toByteArray();
        restoreMaximizedPanel();
        if (!restoreWorkspaceState(modified))
            applyWorkspace(fallback);
        settings.setValue(QLatin1String(kCurrentKey), currentWorkspace);
    }
    services::settings::finishWrite(settings);
    refreshWorkspaceUi();
    return true;
}

void MainWindow::buildWorkspaceSwitcher()
{
    QMenuBar* bar = menuBar();
    // The switcher sits in the menu bar's top-right corner. Its segments are filled by
    // refreshWorkspaceUi.
    auto* corner = new QWidget(bar);
    corner->setObjectName(QStringLiteral("shell.workspaceCorner"));
    auto* row = new QHBoxLayout(corner);
    row->setContentsMargins(0, 1, 8, 1);
    workspaceSwitcher = new SegmentedControl(corner);
    workspaceSwitcher->setObjectName(QStringLiteral("shell.workspaceSwitcher"));
    workspaceSwitcher->setFocusPolicy(Qt::NoFocus);
    workspaceSwitcher->setToolTip(tr("Workspace"));
    row->addWidget(workspaceSwitcher);
    bar->setCornerWidget(corner, Qt::TopRightCorner);
    // Queued: the click finishes before the docks are taken down and put back.
    connect(workspaceSwitcher, &SegmentedControl::currentChanged, this, [this](int index) {
        const QStringList names = allWorkspaces();
        // The index maps into allWorkspaces, which is the order refreshWorkspaceUi adds segments
        // in.
        if (index < 0 || index >= names.size())
            return;
        QMetaObject::invokeMethod(
            this, [this, name = names.at(index)] { switchWorkspace(name); }, Qt::QueuedConnection);
    });
}

void MainWindow::refreshWorkspaceUi()
{
    const QStringList names = allWorkspaces();
    if (workspaceSwitcher) {
        // Segments are rebuilt only when the names differ from the ones shown. The corner is then
        // resized and set on the menu bar again with its new size.
        bool same = workspaceSwitcher->count() == names.size();
        for (int i = 0; same && i < names.size(); ++i)
            same = workspaceSwitcher->segmentText(i) == names.at(i);
        if (!same) {
            workspaceSwitcher->clearSegments();
            for (const QString& name : names)
                workspaceSwitcher->addSegment(name);
            if (QWidget* corner = workspaceSwitcher->parentWidget()) {
                corner->adjustSize();
                menuBar()->setCornerWidget(corner, Qt::TopRightCorner);
                corner->show();
            }
        }
        // If currentWorkspace is not in the list, indexOf gives -1.
        workspaceSwitcher->setCurrentIndex(int(names.indexOf(currentWorkspace)));
    }
    rebuildWorkspaceMenu();
}

} // namespace qv::ui

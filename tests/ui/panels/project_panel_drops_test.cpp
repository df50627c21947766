/*
 * Tests for how the project panel takes drops: item ids moved into folders, files dropped from
 * outside, a composition made from dragged items and the drag filter on the empty page. An item
 * payload is a comma-separated list of decimal ids in Latin-1 under itemIdsMimeType. The source
 * argument tells a drag that started in this process (localSource) from one that came from
 * elsewhere (nullptr), and item payloads are only taken from the local one. The panel is attached
 * to the session context in SetUp, after the base fixture has built the session.
 */
#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/item.h"
#include "model/project_data.h"
#include "model/vocabulary.h"
#include "services/footage_import.h"
#include "services/footage_manager.h"
#include "support/ui_fixtures.h"
#include "ui/kit/drag_formats.h"
#include "ui/panels/project_panel.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QObject>
#include <QSignalSpy>
#include <QSize>
#include <QStringList>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUrl>
#include <QWidget>

#include <memory>

#include <sys/stat.h>

namespace project_panel_drops_test {
namespace {

using qv::model::Id;

class ProjectPanelDropsTest : public qv::test::UiSessionTest
{
protected:
    void SetUp() override
    {
        UiSessionTest::SetUp();
        panel.setContext(context);
    }

    // Returns a new QMimeData that the caller owns; the tests hand it to a unique_ptr.
    static QMimeData* itemData(const QByteArray& payload)
    {
        auto* data = new QMimeData;
        data->setData(QLatin1String(qv::ui::itemIdsMimeType), payload);
        return data;
    }

    // Builds the payload text, for example {3, 7} becomes "3,7".
    static QByteArray ids(std::initializer_list<Id> list)
    {
        QStringList parts;
        for (const Id id : list)
            parts << QString::number(id);
        return parts.join(QLatin1Char(',')).toLatin1();
    }

    // Parent 0 means the item sits at the top level.
    Id parentOf(Id item) const { return session.project()->snapshot().itemById(item)->parent; }

    // Counts the items of one type across the whole snapshot.
    int countOf(qv::model::ItemType type) const
    {
        int count = 0;
        for (const auto& item : session.project()->snapshot()->items)
            count += item->type == type ? 1 : 0;
        return count;
    }

    qv::model::Project& project() { return *session.project(); }

    qv::ui::ProjectPanel panel;
    // Stands for a drag that started in this process.
    QObject localSource;
};

// Junk and zeros between the ids are skipped; both items move in one undo step.
TEST_F(ProjectPanelDropsTest, ItemIdsMoveIntoTheFolderInOneStep)
{
    const Id folder = project().newFolder(QStringLiteral("Shots"));
    const Id comp = addComposition();
    const Id solid = project().newSolid(QStringLiteral("Red"), QSize(8, 8), Qt::red);
    ASSERT_NE(solid, 0);

    // The payload reads like "5, 0,x,9": the space, the zero and the "x" are passed over and both
    // real ids are moved.
    std::unique_ptr<QMimeData> data(itemData(QStringLiteral("%1, 0,x,%2").arg(comp).arg(solid).toLatin1()));
    EXPECT_TRUE(panel.handleDrop(data.get(), folder, &localSource));
    EXPECT_EQ(parentOf(comp), folder);
    EXPECT_EQ(parentOf(solid), folder);
    EXPECT_EQ(project().undoText(), QStringLiteral("Move Items"));

    // One undo puts both items back at the top level, so the move was a single step.
    ASSERT_TRUE(project().undo());
    EXPECT_EQ(parentOf(comp), 0);
    EXPECT_EQ(parentOf(solid), 0);
}

// Drops that must leave the project as it was.
TEST_F(ProjectPanelDropsTest, RefusedItemDropsChangeNothing)
{
    const Id outer = project().newFolder(QStringLiteral("Outer"));
    const Id inner = project().newFolder(QStringLiteral("Inner"), outer);
    const Id comp = addComposition();
    const QString undoBefore = project().undoText();

    struct Case
    {
        const char* what;
        QByteArray payload;
        Id folder;
        bool local;
    };
    // Each case must return false. Covered: a folder onto itself, a folder into its own child, a
    // payload from another program, a payload with no usable id, and an id that matches no item.
    const Case cases[] = {
        {"a folder onto itself", ids({outer}), outer, true},
        {"a folder into its own descendant", ids({outer}), inner, true},
        {"ids from another program", ids({comp}), outer, false},
        {"only junk", QByteArrayLiteral(" 0,x,-4,9007199254740992"), outer, true},
        {"an id that is no item", ids({comp + 1000}), outer, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<QMimeData> data(itemData(c.payload));
        EXPECT_FALSE(panel.handleDrop(data.get(), c.folder, c.local ? &localSource : nullptr));
        // After every refused drop, the tree and the undo text are checked against their state
        // from before the cases.
        EXPECT_EQ(parentOf(outer), 0);
        EXPECT_EQ(parentOf(inner), outer);
        EXPECT_EQ(parentOf(comp), 0);
        EXPECT_EQ(project().undoText(), undoBefore);
    }
}

// Files from the file browser land in the folder; a FIFO among them and a web link are never handed to the import.
TEST_F(ProjectPanelDropsTest, DroppedFilesImportIntoTheFolderSkippingSpecialFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QList<QUrl> urls;
    const QStringList names{QStringLiteral("red.png"), QStringLiteral("green.png"), QStringLiteral("blue.png")};
    const QColor colors[] = {Qt::red, Qt::green, Qt::blue};
    for (int i = 0; i < names.size(); ++i) {
        QImage image(16, 9, QImage::Format_RGB32);
        image.fill(colors[i]);
        ASSERT_TRUE(image.save(dir.filePath(names[i])));
        urls << QUrl::fromLocalFile(dir.filePath(names[i]));
    }
    const QString fifo = dir.filePath(QStringLiteral("pipe.png"));
    // A named pipe with an image name is placed second among the stills, and a web link is added
    // at the end. Neither may reach the import.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    urls.insert(1, QUrl::fromLocalFile(fifo));
    urls << QUrl(QStringLiteral("https://example.com/web.png"));

    const Id folder = project().newFolder(QStringLiteral("Stills"));
    QMimeData onlySpecial;
    onlySpecial.setUrls({QUrl::fromLocalFile(fifo), QUrl(QStringLiteral("https://example.com/web.png"))});
    // A drop holding only the pipe and the link returns false and starts no import.
    EXPECT_FALSE(panel.handleDrop(&onlySpecial, folder, nullptr)) << "nothing importable starts nothing";

    // The spy is attached before the drop, because handleDrop returns before the import finishes;
    // the test then waits up to ten seconds for the signal.
    QSignalSpy finished(session.footageManager(), &qv::services::FootageManager::importFinished);
    QMimeData data;
    data.setUrls(urls);
    ASSERT_TRUE(panel.handleDrop(&data, folder, nullptr));
    ASSERT_TRUE(finished.wait(10000));
    // The report is the first argument of the first importFinished signal.
    const auto report = finished.first().first().value<qv::services::ImportReport>();

    EXPECT_TRUE(report.failed.isEmpty());
    // Exactly the three stills come in, none of them the pipe, and each lands in Stills.
    ASSERT_EQ(report.imported.size(), 3);
    for (const qv::services::ImportEntry& entry : report.imported) {
        EXPECT_NE(entry.path, fifo);
        EXPECT_EQ(parentOf(entry.itemId), folder) << entry.path.toStdString();
    }
}

// A still and a composition make one composition, from the still, beside it; it is selected, becomes active and the
// timeline comes up.
TEST_F(ProjectPanelDropsTest, NewCompositionButtonMakesOneCompositionFromTheFootage)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage image(64, 36, QImage::Format_RGB32);
    image.fill(Qt::gray);
    ASSERT_TRUE(image.save(dir.filePath(QStringLiteral("still.png"))));

    const Id folder = project().newFolder(QStringLiteral("Stills"));
    // The footage item is built by hand so the still exists without going through an import.
    qv::model::ItemFootage footage;
    footage.kind = qv::model::FootageKindStill;
    footage.path = dir.filePath(QStringLiteral("still.png"));
    footage.width = 64;
    footage.height = 36;
    footage.hasVideo = true;
    const Id still = project().importFootage(footage, QStringLiteral("still.png"), folder);
    ASSERT_NE(still, 0) << project().lastError().toStdString();
    const Id comp = addComposition();
    const int compsBefore = countOf(qv::model::ItemTypeComposition);
    const QByteArray payload = ids({still, comp});

    // From a foreign source nothing is made and no panel is raised.
    std::unique_ptr<QMimeData> foreign(itemData(payload));
    EXPECT_FALSE(panel.newCompositionsFromMime(foreign.get(), nullptr));
    EXPECT_EQ(countOf(qv::model::ItemTypeComposition), compsBefore);
    EXPECT_TRUE(recorded.panels.isEmpty());

    std::unique_ptr<QMimeData> data(itemData(payload));
    // From the local source, one composition is added in the still's folder; it is selected,
    // becomes active and brings up the timeline.
    ASSERT_TRUE(panel.newCompositionsFromMime(data.get(), &localSource));
    ASSERT_EQ(countOf(qv::model::ItemTypeComposition), compsBefore + 1);
    const Id made = session.selection()->activeComp();
    ASSERT_NE(made, comp);
    const qv::model::Item* item = project().snapshot().itemById(made);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->type, qv::model::ItemTypeComposition);
    EXPECT_EQ(item->parent, folder);
    EXPECT_EQ(panel.selectedIds(), QList<qint64>{made});
    EXPECT_EQ(recorded.panels, QStringList{QStringLiteral("timeline")});
    EXPECT_EQ(project().undoText(), QStringLiteral("New Composition from Footage"));
}

// The empty page takes files only: item drags over it show no permission.
TEST_F(ProjectPanelDropsTest, EmptyPageAcceptsFilesButNotItems)
{
    // The empty page is found as the parent of the import button.
    QWidget* page = panel.widget()->findChild<QToolButton*>(QStringLiteral("projectImport"))->parentWidget();
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QDir::tempPath())});
    std::unique_ptr<QMimeData> items(itemData(ids({addComposition()})));

    // The event starts out not accepted, so the check shows that the filter accepted it and took
    // it (returns true).
    QDragEnterEvent fileEnter(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, &files, Qt::LeftButton, Qt::NoModifier);
    fileEnter.setAccepted(false);
    EXPECT_TRUE(panel.eventFilter(page, &fileEnter));
    EXPECT_TRUE(fileEnter.isAccepted());

    QDragEnterEvent itemEnter(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, items.get(), Qt::LeftButton,
                              Qt::NoModifier);
    itemEnter.setAccepted(false);
    // An item drag is neither taken by the filter nor accepted, so it shows no permission.
    EXPECT_FALSE(panel.eventFilter(page, &itemEnter));
    EXPECT_FALSE(itemEnter.isAccepted());

    // A refused drop is still stopped there.
    QDropEvent itemDrop(QPointF(5, 5), Qt::MoveAction, items.get(), Qt::LeftButton, Qt::NoModifier);
    itemDrop.setAccepted(false);
    EXPECT_TRUE(panel.eventFilter(page, &itemDrop));
    EXPECT_FALSE(itemDrop.isAccepted());
}

} // namespace
} // namespace project_panel_drops_test

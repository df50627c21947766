/*
 * Tests PanelColumn: solo mode, Expand All and Collapse All from a section header's context menu,
 * one-off solo with Alt-click, width limits, and ordered insertion that forgets deleted sections.
 * ColumnFixture builds a shown column of sections titled A, B, C and so on, each with content.
 * choose drives a header menu, and expanded reports which sections are open, in order. Signal
 * spies on soloModeChanged and stateChanged count how many times a user action is reported.
 */
#include "ui/kit/panel_column.h"
#include "ui/kit/panel_section.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace qv::ui;

struct ColumnFixture
{
    explicit ColumnFixture(int count)
    {
        for (int i = 0; i < count; ++i) {
            // Titles come from u'A' + i, so section 0 is "A".
            auto* section = new PanelSection(QString(QChar(u'A' + i)));
            section->setContent(new QLabel(QStringLiteral("content")));
            column.addSection(section);
            sections.append(section);
        }
        // Sized and shown so header clicks and popup menus work.
        column.resize(300, 400);
        column.show();
    }

    // True for each open section, in the order the sections were added.
    QList<bool> expanded() const
    {
        QList<bool> open;
        for (PanelSection* section : sections)
            open.append(!section->isCollapsed());
        return open;
    }

    // Opens the header menu of the section and picks the entry, recording which entries were enabled.
    void choose(PanelSection* section, const QString& entry)
    {
        // Cleared so enabledEntries reflects only this call's menu.
        enabledEntries.clear();
        // sendEvent below does not return until the menu closes, so the pick is queued first and
        // runs from inside the menu's event loop.
        QTimer::singleShot(0, [this, entry] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            QAction* chosen = nullptr;
            for (QAction* action : menu->actions()) {
                if (!action->isSeparator() && action->isEnabled())
                    enabledEntries.append(action->text());
                if (action->text() == entry)
                    chosen = action;
            }
            // A missing or disabled entry closes the menu unchosen, so the test can show the entry
            // had no effect.
            if (chosen && chosen->isEnabled()) {
                menu->setActiveAction(chosen);
                // Return on the active action triggers it as a user's choice would.
                QTest::keyClick(menu, Qt::Key_Return);
            } else {
                menu->close();
            }
        });
        // Local point (5, 5) on the header, with the matching global position.
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), section->header()->mapToGlobal(QPoint(5, 5)));
        QCoreApplication::sendEvent(section->header(), &event);
    }

    PanelColumn column;
    QList<PanelSection*> sections;
    QStringList enabledEntries;
};

const QString solo = QStringLiteral("Solo Mode");
const QString expandAll = QStringLiteral("Expand All");
const QString collapseAll = QStringLiteral("Collapse All");

TEST(PanelColumn, SoloModeKeepsOneSectionOpen)
{
    ColumnFixture f(3);
    QSignalSpy soloChanged(&f.column, &PanelColumn::soloModeChanged);
    QSignalSpy state(&f.column, &PanelColumn::stateChanged);

    // Chosen on an open header, that section is soloed.
    f.choose(f.sections[0], solo);
    EXPECT_TRUE(f.column.isSoloMode());
    EXPECT_EQ(f.expanded(), (QList<bool>{true, false, false}));
    ASSERT_EQ(soloChanged.size(), 1);
    EXPECT_TRUE(soloChanged.at(0).at(0).toBool());
    // Turning solo on closes two sections but reports stateChanged once.
    EXPECT_EQ(state.size(), 1);

    // Opening B closes the others; closing B leaves everything closed.
    QTest::mouseClick(f.sections[1]->header(), Qt::LeftButton, {}, QPoint(40, 12));
    EXPECT_EQ(f.expanded(), (QList<bool>{false, true, false}));
    EXPECT_EQ(state.size(), 2);
    QTest::mouseClick(f.sections[1]->header(), Qt::LeftButton, {}, QPoint(40, 12));
    EXPECT_EQ(f.expanded(), (QList<bool>{false, false, false}));
    EXPECT_EQ(state.size(), 3);

    // Expand All is offered only outside solo mode; Collapse All always.
    f.choose(f.sections[2], expandAll);
    EXPECT_EQ(f.enabledEntries, (QStringList{solo, collapseAll}));
    EXPECT_EQ(f.expanded(), (QList<bool>{false, false, false}));

    // Choosing Solo Mode again turns it off and emits false.
    f.choose(f.sections[2], solo);
    EXPECT_FALSE(f.column.isSoloMode());
    EXPECT_FALSE(soloChanged.last().at(0).toBool());
    f.choose(f.sections[2], expandAll);
    EXPECT_EQ(f.expanded(), (QList<bool>{true, true, true}));
}

TEST(PanelColumn, SoloModeChosenOnAClosedHeaderKeepsTheFirstOpenSection)
{
    ColumnFixture f(3);
    // Solo chosen on closed C keeps A, the first open section, and closes B.
    f.sections[2]->setCollapsed(true);
    QSignalSpy soloChanged(&f.column, &PanelColumn::soloModeChanged);
    QSignalSpy state(&f.column, &PanelColumn::stateChanged);
    f.choose(f.sections[2], solo);
    EXPECT_TRUE(f.column.isSoloMode());
    EXPECT_EQ(f.expanded(), (QList<bool>{true, false, false}));
    EXPECT_EQ(soloChanged.size(), 1);
    EXPECT_EQ(state.size(), 1);
}

TEST(PanelColumn, AltClickSoloesOnceWithoutTurningSoloModeOn)
{
    ColumnFixture f(3);
    f.sections[1]->setCollapsed(true);
    QSignalSpy soloChanged(&f.column, &PanelColumn::soloModeChanged);
    QSignalSpy state(&f.column, &PanelColumn::stateChanged);
    // Alt-click on closed B opens it and closes A and C with one stateChanged, while solo mode
    // stays off.
    QTest::mouseClick(f.sections[1]->header(), Qt::LeftButton, Qt::AltModifier, QPoint(40, 12));
    EXPECT_EQ(f.expanded(), (QList<bool>{false, true, false}));
    EXPECT_FALSE(f.column.isSoloMode());
    EXPECT_TRUE(soloChanged.isEmpty());
    EXPECT_EQ(state.size(), 1);

    // Without solo mode a plain click opens a second section.
    QTest::mouseClick(f.sections[0]->header(), Qt::LeftButton, {}, QPoint(40, 12));
    EXPECT_EQ(f.expanded(), (QList<bool>{true, true, false}));
}

TEST(PanelColumn, CollapseAllReportsOnce)
{
    ColumnFixture f(4);
    QSignalSpy state(&f.column, &PanelColumn::stateChanged);
    // Closing all four sections reports once, not once per section.
    f.choose(f.sections[1], collapseAll);
    EXPECT_EQ(f.expanded(), (QList<bool>{false, false, false, false}));
    EXPECT_EQ(state.size(), 1);
    f.choose(f.sections[1], expandAll);
    EXPECT_EQ(f.expanded(), (QList<bool>{true, true, true, true}));
    EXPECT_EQ(state.size(), 2);
}

TEST(PanelColumn, WidensToItsSectionsWithinLimits)
{
    const struct
    {
        int contentWidth;
        int minimumWidth;
    } cases[] = {{600, 480}, {100, 220}};
    for (const auto& c : cases) {
        PanelColumn column;
        auto* section = new PanelSection(QStringLiteral("Wide"));
        auto* content = new QWidget;
        content->setMinimumWidth(c.contentWidth);
        section->setContent(content);
        column.addSection(section);
        column.show();
        // The layout request is flushed so minimumWidth is computed before it is read.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        EXPECT_EQ(column.minimumWidth(), c.minimumWidth) << c.contentWidth;
    }
}

TEST(PanelColumn, InsertsSectionsInOrderAndForgetsDestroyedOnes)
{
    PanelColumn column;
    auto* a = new PanelSection(QStringLiteral("A"));
    auto* b = new PanelSection(QStringLiteral("B"));
    auto* c = new PanelSection(QStringLiteral("C"));
    column.addSection(a);
    // Index -5 puts b first: [b, a]; index 1 then gives [b, c, a]. Re-inserting a, already
    // present, and inserting null both leave the list unchanged.
    column.insertSection(-5, b);
    column.insertSection(1, c);
    column.insertSection(0, a);
    column.insertSection(0, nullptr);
    EXPECT_EQ(column.sections(), (QList<PanelSection*>{b, c, a}));
    column.show();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // Vertical placement follows list order.
    EXPECT_LT(b->y(), c->y());
    EXPECT_LT(c->y(), a->y());

    QSignalSpy state(&column, &PanelColumn::stateChanged);
    // Deleting a section removes it from sections() without a stateChanged.
    delete c;
    EXPECT_EQ(column.sections(), (QList<PanelSection*>{b, a}));
    EXPECT_TRUE(state.isEmpty());
}

} // namespace

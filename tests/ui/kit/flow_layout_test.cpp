#include "ui/kit/flow_layout.h"

#include <QWidget>
#include <gtest/gtest.h>

namespace {

using qv::ui::FlowLayout;

// A widget whose hints are set by the test; it may be shrunk below its hint.
class Block : public QWidget
{
public:
    Block(QSize hint, QSize minimum = QSize(10, 10)) : m_hint(hint), m_minimum(minimum) {}
    QSize sizeHint() const override { return m_hint; }
    QSize minimumSizeHint() const override { return m_minimum; }

private:
    QSize m_hint;
    QSize m_minimum;
};

struct Flow
{
    explicit Flow(bool stretchLast)
    {
        layout = new FlowLayout(&host, 3, 4, 5);
        layout->setStretchLast(stretchLast);
    }
    Block* add(QSize hint, QSize minimum = QSize(10, 10))
    {
        auto* block = new Block(hint, minimum);
        block->setParent(&host);
        layout->addWidget(block);
        return block;
    }
    void place(int width) { layout->setGeometry(QRect(0, 0, width, layout->heightForWidth(width))); }

    QWidget host;
    FlowLayout* layout;
};

TEST(FlowLayout, WithoutItemsIsAsHighAsItsMargins)
{
    Flow flow(false);
    EXPECT_EQ(flow.layout->heightForWidth(200), 6);
    EXPECT_EQ(flow.layout->count(), 0);
    EXPECT_EQ(flow.layout->itemAt(0), nullptr);
    EXPECT_EQ(flow.layout->takeAt(-1), nullptr);
    EXPECT_TRUE(flow.layout->hasHeightForWidth());
}

TEST(FlowLayout, WrapsItemsOntoNewLinesWithItsOwnSpacing)
{
    Flow flow(false);
    Block* a = flow.add({40, 20});
    Block* b = flow.add({40, 30});
    Block* c = flow.add({40, 20});
    // 3 + 40 + 4 + 40 = 87 fits in a 100 px row whose contents end at 97; the third item does not.
    flow.place(100);
    EXPECT_EQ(a->geometry(), QRect(3, 3, 40, 20));
    EXPECT_EQ(b->geometry(), QRect(47, 3, 40, 30));
    EXPECT_EQ(c->geometry(), QRect(3, 3 + 30 + 5, 40, 20));
    EXPECT_EQ(flow.layout->heightForWidth(100), 3 + 30 + 5 + 20 + 3);
    // One line when wide enough.
    EXPECT_EQ(flow.layout->heightForWidth(200), 3 + 30 + 3);

    // Hidden items take no room.
    b->hide();
    flow.place(100);
    EXPECT_EQ(c->geometry(), QRect(47, 3, 40, 20));
}

TEST(FlowLayout, NarrowerThanAnItemShrinksItAndGivesEveryItemItsOwnLine)
{
    Flow flow(true);
    Block* chip = flow.add({100, 20});
    Block* other = flow.add({60, 20});
    Block* input = flow.add({120, 20}, {30, 20});
    flow.place(56);
    EXPECT_EQ(chip->geometry(), QRect(3, 3, 50, 20));
    EXPECT_EQ(other->geometry(), QRect(3, 28, 50, 20));
    EXPECT_EQ(input->geometry(), QRect(3, 53, 50, 20));

    // At ease, the stretched last item starts at its minimum and fills the rest of its line.
    flow.place(300);
    EXPECT_EQ(input->geometry().left(), 3 + 100 + 4 + 60 + 4);
    EXPECT_EQ(input->geometry().right(), 296);
}

TEST(FlowLayout, MinimumSizeIsTheLargestItemMinimumPlusMargins)
{
    Flow flow(false);
    flow.add({40, 20}, {30, 8});
    flow.add({40, 20}, {20, 12});
    EXPECT_EQ(flow.layout->minimumSize(), QSize(36, 18));
    EXPECT_EQ(flow.layout->sizeHint(), flow.layout->minimumSize());
    EXPECT_EQ(flow.layout->expandingDirections(), Qt::Orientations());
}

} // namespace

/*
 * Checks a label that elides its text to the width it is given, shows the full text as a
 * plain-text tooltip only while the text is cut, and reports fixed size hints and size policies.
 */
#include "ui/kit/elided_label.h"

#include <QFontMetrics>
#include <QImage>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace {

using namespace qv::ui;

const QString kTitle = QStringLiteral("A rather long title <b>named</b> after a file");

TEST(ElidedLabel, narrowShowsAnEllipsisAndTheFullTextAsPlainTooltip)
{
    ElidedLabel label(kTitle);
    label.show();
    EXPECT_EQ(label.accessibleName(), kTitle);
    const int full = label.sizeHint().width();
    // The width hint is the text's full advance plus one pixel, so any narrower width elides.
    EXPECT_EQ(full, label.fontMetrics().horizontalAdvance(kTitle) + 1);

    // A third of the full width is sure to cut the text, which sets the tooltip.
    label.resize(full / 3, label.sizeHint().height());
    // The tag must show as written, not as markup.
    EXPECT_EQ(label.toolTip(), Qt::convertFromPlainText(kTitle));

    // Ten pixels beyond the full width nothing is cut, so the tooltip is cleared.
    label.resize(full + 10, label.sizeHint().height());
    EXPECT_TRUE(label.toolTip().isEmpty());

    label.setElideMode(Qt::ElideMiddle);
    label.resize(full / 2, label.sizeHint().height());
    EXPECT_FALSE(label.toolTip().isEmpty());
}

TEST(ElidedLabel, sameTextChangesNothing)
{
    ElidedLabel label(kTitle);
    label.show();
    label.resize(40, 20);
    label.setToolTip(QStringLiteral("kept"));
    // Setting the same text again leaves the hand-set tooltip alone; only a different text
    // recomputes it.
    label.setText(kTitle);
    EXPECT_EQ(label.toolTip(), QStringLiteral("kept"));
    label.setText(QStringLiteral("x"));
    EXPECT_TRUE(label.toolTip().isEmpty());
}

TEST(ElidedLabel, mayShrinkToAnEllipsisButNotBelowTheLineHeight)
{
    ElidedLabel label(kTitle);
    const QFontMetrics metrics = label.fontMetrics();
    // The minimum width is only an ellipsis plus four pixels, however long the text.
    EXPECT_EQ(label.minimumSizeHint().width(), metrics.horizontalAdvance(QStringLiteral("...")) + 4);
    EXPECT_GE(label.sizeHint().height(), 16);
    EXPECT_EQ(label.sizeHint().height(), std::max(metrics.height() + 2, 16));
    EXPECT_EQ(label.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(label.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
}

} // namespace

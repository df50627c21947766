/*
 * Tests TagEdit through its input line edit, the child chip widgets named "tagChip", and the
 * tagsAdded and tagRemoved signals. chipsOf counts only visible direct children, because a removed
 * chip can stay a child until deferred deletion runs. addedLists joins each tagsAdded call into
 * one "|"-separated string, so one batch of tags reads as one entry and two commits read as two.
 */
#include "ui/kit/tag_edit.h"

#include <QApplication>
#include <QCompleter>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace {

using qv::ui::TagEdit;

QList<QWidget*> chipsOf(const TagEdit& edit)
{
    QList<QWidget*> chips;
    // Only direct children are searched, so a widget of the same name nested deeper is never
    // counted.
    for (QWidget* child : edit.findChildren<QWidget*>(QStringLiteral("tagChip"), Qt::FindDirectChildrenOnly)) {
        if (!child->isHidden())
            chips.append(child);
    }
    return chips;
}

QStringList addedLists(const QSignalSpy& spy)
{
    QStringList lists;
    for (const QList<QVariant>& call : spy)
        lists.append(call.at(0).toStringList().join(QLatin1Char('|')));
    return lists;
}

TEST(TagEdit, TypedAndPastedTextBecomesTags)
{
    const struct
    {
        const char* name;
        QStringList existing;
        QString text;
        bool pressReturn;
        QStringList tags;
        QString leftInInput;
        QStringList added;
    } cases[] = {
        {"paste splits at every separator", {}, QStringLiteral("a, b; c"), false, {"a", "b"}, "c", {"a|b"}},
        {"empty parts are skipped", {}, QStringLiteral("x;;y"), false, {"x"}, "y", {"x"}},
        {"return commits the rest", {}, QStringLiteral("x;;y"), true, {"x", "y"}, "", {"x", "y"}},
        {"a separator commits at once", {}, QStringLiteral("red,"), false, {"red"}, "", {"red"}},
        {"inner white space is simplified",
         {},
         QStringLiteral("  deep   blue ;"),
         false,
         {"deep blue"},
         "",
         {"deep blue"}},
        {"duplicates ignoring case", {"red"}, QStringLiteral("Red"), true, {"red"}, "", {}},
        {"duplicates within one paste", {}, QStringLiteral("sky; SKY; Sky;"), false, {"sky"}, "", {"sky"}},
        {"blanks add nothing", {}, QStringLiteral("   "), true, {}, "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TagEdit edit;
        edit.setTags(c.existing);
        QSignalSpy added(&edit, &TagEdit::tagsAdded);
        QSignalSpy removed(&edit, &TagEdit::tagRemoved);
        edit.input()->insert(c.text);
        if (c.pressReturn)
            QTest::keyClick(edit.input(), Qt::Key_Return);
        EXPECT_EQ(edit.tags(), c.tags);
        EXPECT_EQ(edit.input()->text(), c.leftInInput);
        EXPECT_EQ(addedLists(added), c.added);
        EXPECT_TRUE(removed.isEmpty());
        // Runs pending deferred deletions so that the chip count compares against the chips still
        // alive.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(chipsOf(edit).size(), c.tags.size());
    }
}

// Backspace edits the text while there is any. Only on an empty input does it remove the last tag
// and report that tag's text.
TEST(TagEdit, BackspaceRemovesTheLastTagOnlyFromAnEmptyInput)
{
    TagEdit edit;
    edit.setTags({QStringLiteral("one"), QStringLiteral("two")});
    QSignalSpy removed(&edit, &TagEdit::tagRemoved);

    edit.input()->setText(QStringLiteral("ab"));
    QTest::keyClick(edit.input(), Qt::Key_Backspace);
    EXPECT_EQ(edit.input()->text(), QStringLiteral("a"));
    EXPECT_TRUE(removed.isEmpty());

    edit.input()->clear();
    QTest::keyClick(edit.input(), Qt::Key_Backspace);
    EXPECT_EQ(edit.tags(), QStringList{QStringLiteral("one")});
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(removed.at(0).at(0).toString(), QStringLiteral("two"));
}

TEST(TagEdit, ClosingAChipRemovesItsTagAndReturnsFocusToTheInput)
{
    QWidget window;
    auto* edit = new TagEdit(&window);
    edit->setTags({QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("gamma")});
    // The window is shown and activated so the focus checks below refer to a real active window.
    edit->resize(300, edit->heightForWidth(300));
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QSignalSpy removed(edit, &TagEdit::tagRemoved);

    QList<QWidget*> chips = chipsOf(*edit);
    ASSERT_EQ(chips.size(), 3);
    // QPointer turns null when the chip is destroyed, which shows when the deferred deletion
    // actually happens.
    QPointer<QWidget> beta = chips.at(1);
    beta->setFocus();
    // The close area is taken as 10 pixels in from the chip's right edge, at mid-height.
    const QPoint closeCentre(beta->width() - 10, beta->height() / 2);
    QTest::mouseClick(beta, Qt::LeftButton, {}, closeCentre);
    EXPECT_EQ(edit->tags(), (QStringList{QStringLiteral("alpha"), QStringLiteral("gamma")}));
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(removed.at(0).at(0).toString(), QStringLiteral("beta"));
    EXPECT_TRUE(edit->input()->hasFocus());
    // The clicked chip lives until the event loop comes round, then goes.
    EXPECT_FALSE(beta.isNull());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(beta.isNull());

    // A click on the chip's text is not a removal; Delete on a focused chip is.
    chips = chipsOf(*edit);
    // x = 8 falls on the chip's text, so the click must not remove the tag.
    QTest::mouseClick(chips.at(0), Qt::LeftButton, {}, QPoint(8, chips.at(0)->height() / 2));
    EXPECT_EQ(edit->tags().size(), 2);
    chips.at(0)->setFocus();
    QTest::keyClick(chips.at(0), Qt::Key_Delete);
    EXPECT_EQ(edit->tags(), QStringList{QStringLiteral("gamma")});
    EXPECT_TRUE(edit->input()->hasFocus());
}

TEST(TagEdit, ChipsShowTheTagAsPlainTextAndFollowTheTabOrder)
{
    QWidget window;
    auto* before = new QLineEdit(&window);
    auto* edit = new TagEdit(&window);
    auto* after = new QLineEdit(&window);
    // The tags contain markup and an ampersand. The accessible name keeps "<b>x" as typed, while
    // the tooltip escapes it to "&lt;b&gt;x" via convertFromPlainText.
    edit->setTags({QStringLiteral("<b>x"), QStringLiteral("a&b")});
    const QList<QWidget*> chips = chipsOf(*edit);
    ASSERT_EQ(chips.size(), 2);
    EXPECT_EQ(chips.at(0)->accessibleName(), QStringLiteral("<b>x"));
    EXPECT_EQ(chips.at(0)->toolTip(), Qt::convertFromPlainText(QStringLiteral("<b>x")));
    EXPECT_TRUE(chips.at(0)->toolTip().contains(QStringLiteral("&lt;b&gt;x")));

    // Tab runs through the chips, then the input, then on.
    QList<QWidget*> order;
    // Walks the focus chain from the widget after before up to after, keeping only widgets that
    // accept Tab focus.
    for (QWidget* w = before->nextInFocusChain(); w != after; w = w->nextInFocusChain()) {
        if (w->focusPolicy() & Qt::TabFocus)
            order.append(w);
    }
    EXPECT_EQ(order, (QList<QWidget*>{chips.at(0), chips.at(1), edit->input()}));
}

TEST(TagEdit, SuggestionsComeFromTheProviderAndCompleteIgnoringCase)
{
    QWidget window;
    auto* edit = new TagEdit(&window);
    QStringList asked;
    // The provider records each text it is asked for and always offers the same two names.
    edit->setSuggestionProvider([&](const QString& text) {
        asked.append(text);
        return QStringList{QStringLiteral("Landscape"), QStringLiteral("Portrait")};
    });
    window.show();
    edit->input()->setFocus();
    QTest::keyClicks(edit->input(), QStringLiteral("SCAP"));
    EXPECT_EQ(asked.last(), QStringLiteral("SCAP"));
    QCompleter* completer = edit->input()->completer();
    ASSERT_NE(completer, nullptr);
    // Sets the prefix directly, so the match can be checked without waiting for the popup. Case is
    // ignored, so "SCAP" matches only "Landscape".
    completer->setCompletionPrefix(edit->input()->text());
    ASSERT_EQ(completer->completionCount(), 1);
    EXPECT_EQ(completer->currentCompletion(), QStringLiteral("Landscape"));

    QSignalSpy added(edit, &TagEdit::tagsAdded);
    // Activating a completion adds the tag as one batch, clears the input and empties the
    // completer model.
    emit completer->activated(QStringLiteral("Landscape"));
    EXPECT_EQ(edit->tags(), QStringList{QStringLiteral("Landscape")});
    EXPECT_EQ(added.size(), 1);
    EXPECT_TRUE(edit->input()->text().isEmpty());
    EXPECT_EQ(completer->model()->rowCount(), 0);
}

// Even empty, or at a width of 1, the height stays at least 26. Three tags that fit one row at
// 1000 pixels must wrap into more height at 120. The minimum size hint is 96×26.
TEST(TagEdit, HeightFollowsTheWidthButNeverDropsBelowOneRow)
{
    TagEdit edit;
    EXPECT_TRUE(edit.hasHeightForWidth());
    EXPECT_GE(edit.heightForWidth(200), 26);
    EXPECT_GE(edit.heightForWidth(1), 26);
    edit.setTags({QStringLiteral("first tag"), QStringLiteral("second tag"), QStringLiteral("third tag")});
    const int oneRow = edit.heightForWidth(1000);
    EXPECT_GT(edit.heightForWidth(120), oneRow);
    EXPECT_EQ(edit.minimumSizeHint(), QSize(96, 26));
}

} // namespace

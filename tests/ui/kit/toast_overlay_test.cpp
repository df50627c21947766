/*
 * Tests ToastOverlay::showToast against a host widget. The tests cover reuse of a single overlay
 * child per host, timed and untimed hiding with the finished signal, and showing again during a
 * fade-out. They also cover placement that follows host resizes, and painting. Each test gets the
 * overlay only from the static showToast. The fixture's findChildren check proves that the overlay
 * is parented to the host.
 */
#include "ui/kit/toast_overlay.h"

#include "ui/kit/theme.h"

#include <QElapsedTimer>
#include <QFontMetrics>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace qv::ui;

// The host is shown before any toast exists; otherwise isVisible on the child overlay would be
// false in every test.
struct ToastOverlayTest : ::testing::Test
{
    ToastOverlayTest()
    {
        host.resize(400, 300);
        host.show();
    }

    // Lists every ToastOverlay parented to the host, so a count of 1 proves that a later call
    // reused the first overlay.
    QList<ToastOverlay*> overlays() const { return host.findChildren<ToastOverlay*>(); }

    QWidget host;
};

TEST_F(ToastOverlayTest, oneOverlayPerHostShowsTheLatestText)
{
    // With no host there is nothing to parent the overlay to, so the call returns null.
    EXPECT_EQ(ToastOverlay::showToast(nullptr, QStringLiteral("lost"), 1600, 0), nullptr);
    ToastOverlay* first = ToastOverlay::showToast(&host, QStringLiteral("first"), 1600, 0);
    // Same host again: the same object is returned, with its text and kind replaced by the newer
    // call's values.
    ToastOverlay* second = ToastOverlay::showToast(&host, QStringLiteral("second"), 1600, 1);
    EXPECT_EQ(first, second);
    ASSERT_EQ(overlays().size(), 1);
    EXPECT_EQ(second->objectName(), QStringLiteral("qvToastOverlay"));
    EXPECT_EQ(second->text(), QStringLiteral("second"));
    EXPECT_EQ(second->kind(), 1);
    EXPECT_TRUE(second->isVisible());
    // The overlay takes no mouse events or focus, so it never blocks clicks or typing in the host
    // underneath.
    EXPECT_TRUE(second->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(second->focusPolicy(), Qt::NoFocus);
}

TEST_F(ToastOverlayTest, finishedFollowsATimedToastAndZeroStaysUp)
{
    // A duration of 0 means no hide timer: after 600 ms the toast is still fully opaque and
    // finished has not fired.
    ToastOverlay* toast = ToastOverlay::showToast(&host, QStringLiteral("stays"), 0, 0);
    QSignalSpy finished(toast, &ToastOverlay::finished);
    QTest::qWait(600);
    EXPECT_TRUE(toast->isVisible());
    EXPECT_NEAR(toast->opacity(), 1.0, 1e-6);
    EXPECT_EQ(finished.count(), 0);

    QElapsedTimer clock;
    clock.start();
    // Showing the same overlay again with 1600 ms arms the hide. Finished then arrives after at
    // least about 1500 ms and within 3 s, once the opacity has faded to near 0.
    ToastOverlay::showToast(&host, QStringLiteral("goes"), 1600, 0);
    ASSERT_TRUE(finished.wait(3000));
    EXPECT_GE(clock.elapsed(), 1500);
    EXPECT_FALSE(toast->isVisible());
    EXPECT_FALSE(toast->isShown());
    EXPECT_LE(toast->opacity(), 0.01);
    EXPECT_EQ(finished.count(), 1);
}

// Starting a fade to 0 and then showing again must cancel the fade-out: opacity returns to 1 and
// finished never fires.
TEST_F(ToastOverlayTest, aToastShownAgainWhileFadingOutStaysUp)
{
    ToastOverlay* toast = ToastOverlay::showToast(&host, QStringLiteral("first"), 0, 0);
    QSignalSpy finished(toast, &ToastOverlay::finished);
    // As the hide timer does, without waiting for it.
    toast->fadeTo(0.0);
    ToastOverlay::showToast(&host, QStringLiteral("again"), 0, 0);
    QTest::qWait(500);
    EXPECT_TRUE(toast->isVisible());
    EXPECT_TRUE(toast->isShown());
    EXPECT_NEAR(toast->opacity(), 1.0, 1e-6);
    EXPECT_EQ(finished.count(), 0);
}

TEST_F(ToastOverlayTest, placementKeepsAWideTextInsideTheHostAndFollowsResizes)
{
    const QFontMetrics metrics(Theme::uiFont());
    const QString wide = QString(200, QLatin1Char('W'));
    ToastOverlay* toast = ToastOverlay::showToast(&host, wide, 0, 0);
    // A 200-character text is clamped to the host width minus 16 px on each side: 400 - 32 = 368.
    EXPECT_EQ(toast->width(), host.width() - 32);
    // The height is one text line plus 14 px of vertical padding.
    EXPECT_EQ(toast->height(), metrics.height() + 14);
    // Centred: (400 - 368) / 2 = 16.
    EXPECT_EQ(toast->geometry().left(), (host.width() - toast->width()) / 2);
    // geometry().bottom() is the last pixel row, so +1 gives the toast's lower edge, which sits 24
    // px above the host's bottom.
    EXPECT_EQ(toast->geometry().bottom() + 1, host.height() - 24);

    // A resize of the host re-places the toast: 300 - 32 = 268 wide, lower edge at 200 - 24 = 176.
    host.resize(300, 200);
    EXPECT_EQ(toast->width(), 300 - 32);
    EXPECT_EQ(toast->geometry().bottom() + 1, 200 - 24);

    // With an icon the text gets 22 px less but the toast the same width.
    ToastOverlay::showToast(&host, wide, 0, 2);
    EXPECT_EQ(toast->width(), 300 - 32);

    const QString shortText = QStringLiteral("Saved");
    ToastOverlay::showToast(&host, shortText, 0, 0);
    const int advance = int(std::ceil(QFontMetricsF(Theme::uiFont()).horizontalAdvance(shortText)));
    // A short text is not clamped: its width is the rounded-up advance plus 28 px of horizontal
    // padding.
    EXPECT_EQ(toast->width(), advance + 28);
    ToastOverlay::showToast(&host, shortText, 0, 1);
    // Kind 1 reserves the 22 px icon space, so the width is advance + 50.
    EXPECT_EQ(toast->width(), advance + 50);

    // A host too small for the toast keeps it at the top, not above it.
    host.resize(30, 10);
    // At 10 px tall, 10 - 24 - height would be negative, so y is clamped to 0.
    EXPECT_EQ(toast->y(), 0);
}

TEST_F(ToastOverlayTest, paintsTheBackgroundRoundedWithTheTextPlain)
{
    ToastOverlay* toast = ToastOverlay::showToast(&host, QStringLiteral("<b>x</b>"), 0, 0);
    // Waits for the fade-in so that the grabbed pixels show full, not partial, opacity.
    ASSERT_TRUE(QTest::qWaitFor([&] { return toast->opacity() >= 1.0 - 1e-6; }, 5000));
    const QImage image = toast->grab().toImage();
    // Row 2 at the centre lies inside the pill. The tolerance of 30 on red absorbs antialiasing.
    const QColor middle = image.pixelColor(image.width() / 2, 2);
    const QColor background = Theme::color(Theme::toastBackground);
    EXPECT_NEAR(middle.red(), background.red(), 30);
    // Rounded ends leave the corners to the host.
    EXPECT_NE(image.pixelColor(0, 0), middle);
    // The markup is painted as written, so the toast is as wide as the plain text.
    EXPECT_EQ(toast->width(),
              int(std::ceil(QFontMetricsF(Theme::uiFont()).horizontalAdvance(QStringLiteral("<b>x</b>")))) + 28);
}

} // namespace

#include "ui/kit/image_view.h"
#include "ui/kit/image_view_overlay.h"
#include "ui/kit/theme.h"

#include "support/widget_input.h"

#include <QCursor>
#include <QImage>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace {

using namespace qv::ui;
using namespace qv::test;

QImage solid(int width, int height, QColor color)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

// One-pixel black and white checks: any grey in a magnified paint is smoothing.
QImage checker(int size, int height = 0, QImage::Format format = QImage::Format_ARGB32_Premultiplied)
{
    height = height ? height : size;
    QImage image(size, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size; ++x)
            row[x] = (x + y) % 2 ? 0xffffffffu : 0xff000000u;
    }
    return image.convertToFormat(format);
}

// The whole view painted into a picture of that device pixel ratio.
QImage rendered(ImageView& view, qreal dpr = 1)
{
    QImage image(int(std::lround(view.width() * dpr)), int(std::lround(view.height() * dpr)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::magenta);
    view.render(&image);
    return image;
}

bool sendKey(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(widget, &event);
    return event.isAccepted();
}

void releaseKey(QWidget* widget, int key)
{
    QKeyEvent event(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

bool sendWheel(QWidget* widget, QPointF position, QPoint angleDelta, Qt::KeyboardModifiers modifiers = {},
               QPoint pixelDelta = {})
{
    QWheelEvent event(position, widget->mapToGlobal(position), pixelDelta, angleDelta, Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
    return event.isAccepted();
}

void click(QWidget* widget, QPointF position, Qt::MouseButton button = Qt::LeftButton,
           Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    sendMouse(widget, QEvent::MouseButtonPress, position, button, button, modifiers);
    sendMouse(widget, QEvent::MouseButtonRelease, position, button, Qt::NoButton, modifiers);
}

void expectPointNear(QPointF actual, QPointF expected, double tolerance = 1e-9)
{
    EXPECT_NEAR(actual.x(), expected.x(), tolerance);
    EXPECT_NEAR(actual.y(), expected.y(), tolerance);
}

struct ImageViewTest : ::testing::Test
{
    ImageViewTest() { view.resize(400, 300); }

    // An 800x600 canvas: twice the widget, so Fit is 1/2 and every ratio from 1 up can pan.
    void showCanvas(QSize canvas = QSize(800, 600)) { view.setImage(solid(64, 48, Qt::red), canvas); }

    ImageView view;
};

TEST_F(ImageViewTest, zoomStepsFollowTheLevelsAndStopAtTheEnds)
{
    showCanvas();
    const struct
    {
        double start;
        int key;
        QList<double> ratios;
    } cases[] = {
        {1.0, Qt::Key_Plus, {2, 3, 4, 8, 8}},
        {1.0, Qt::Key_Equal, {2, 3}},
        {1.0, Qt::Key_Minus, {2.0 / 3, 0.5, 1.0 / 3, 0.25, 0.125, 1.0 / 16, 1.0 / 16}},
        {0.999, Qt::Key_Plus, {1}},
        {8.0 / 3, Qt::Key_Minus, {2}},
    };
    for (const auto& c : cases) {
        view.setZoomRatio(c.start);
        for (const double expected : c.ratios) {
            EXPECT_TRUE(sendKey(&view, c.key));
            EXPECT_DOUBLE_EQ(view.zoomRatio(), expected) << "from " << c.start << " key " << c.key;
        }
    }

    const struct
    {
        double requested;
        double ratio;
    } clamps[] = {{100, 8},
                  {0, 1.0 / 16},
                  {-3, 1.0 / 16},
                  {std::numeric_limits<double>::quiet_NaN(), 1.0 / 16},
                  {std::numeric_limits<double>::infinity(), 8},
                  {1.5, 1.5}};
    for (const auto& c : clamps) {
        view.zoomAt(c.requested, QPointF(10, 10));
        EXPECT_EQ(view.zoomRatio(), c.ratio) << c.requested;
        EXPECT_EQ(view.lastZoomRatio(), c.ratio) << c.requested;
        EXPECT_EQ(view.zoomMode(), ImageView::Ratio);
    }
}

TEST_F(ImageViewTest, modesScaleAndMapTheCanvas)
{
    view.setImage(solid(10, 10, Qt::red), QSize(800, 400));
    EXPECT_EQ(view.zoomMode(), ImageView::Fit);
    EXPECT_DOUBLE_EQ(view.viewScale(), 0.5);
    EXPECT_EQ(view.imageRect(), QRectF(0, 50, 400, 200));
    expectPointNear(view.mapToNormalized(QPointF(100, 100)), QPointF(0.25, 0.25));
    expectPointNear(view.mapFromNormalized(QPointF(0.25, 0.25)), QPointF(100, 100));
    expectPointNear(view.mapToNormalized(QPointF(-40, 300)), QPointF(-0.1, 1.25));
    EXPECT_FALSE(view.canPan());

    view.setZoomMode(ImageView::Fill);
    EXPECT_DOUBLE_EQ(view.viewScale(), 0.75);
    EXPECT_DOUBLE_EQ(view.fitZoomRatio(), 0.5);
    EXPECT_TRUE(view.canPan());

    // From another mode Ratio goes to the last explicit ratio.
    view.zoomAt(2, QPointF(200, 150));
    view.setZoomMode(ImageView::Fit);
    view.setZoomMode(ImageView::Ratio);
    EXPECT_DOUBLE_EQ(view.zoomRatio(), 2);

    view.clearImage();
    EXPECT_DOUBLE_EQ(view.viewScale(), 1);
    EXPECT_EQ(view.imageRect(), QRectF());
    EXPECT_EQ(view.mapToNormalized(QPointF(30, 40)), QPointF(0, 0));
    view.panBy(QPointF(50, 50));
    EXPECT_EQ(view.center(), QPointF(0.5, 0.5));
    EXPECT_FALSE(sendKey(&view, Qt::Key_Left));
    EXPECT_FALSE(sendWheel(&view, QPointF(10, 10), QPoint(0, 120)));
}

TEST_F(ImageViewTest, zoomAtKeepsTheAnchoredPointAndTheCentreStaysClamped)
{
    showCanvas();
    for (const QPointF anchor : {QPointF(100, 75), QPointF(300, 200), QPointF(200, 150)}) {
        view.setZoomMode(ImageView::Fit);
        const QPointF under = view.mapToNormalized(anchor);
        view.zoomAt(1, anchor);
        expectPointNear(view.mapFromNormalized(under), anchor);
        view.zoomAt(4, anchor);
        expectPointNear(view.mapFromNormalized(under), anchor);
    }

    // Requested centres are held so that no gap shows where the canvas is larger than the widget, and an axis
    // where it is smaller stays centred.
    const struct
    {
        QSize canvas;
        double ratio;
        QPointF requested;
        QPointF centre;
    } cases[] = {
        {{800, 600}, 1, {0, 1}, {0.25, 0.75}},  {{800, 600}, 1, {0.4, 0.6}, {0.4, 0.6}},
        {{100, 50}, 1, {0.1, 0.9}, {0.5, 0.5}}, {{800, 100}, 1, {0.9, 0.1}, {0.75, 0.5}},
        {{100, 50}, 8, {0, 0}, {0.25, 0.375}},
    };
    for (const auto& c : cases) {
        view.setImage(solid(8, 8, Qt::blue), c.canvas);
        view.setZoomRatio(c.ratio);
        view.setCenter(c.requested);
        expectPointNear(view.center(), c.centre);
        view.zoomAt(c.ratio, QPointF(3, 7));
        if (c.canvas.width() * c.ratio <= view.width()) {
            EXPECT_EQ(view.center().x(), 0.5);
        }
        if (c.canvas.height() * c.ratio <= view.height()) {
            EXPECT_EQ(view.center().y(), 0.5);
        }
    }

    // A small canvas sits in the middle of the widget and cannot pan.
    view.setImage(solid(8, 8, Qt::blue), QSize(100, 50));
    view.setZoomRatio(1);
    EXPECT_EQ(view.imageRect(), QRectF(150, 125, 100, 50));
    EXPECT_FALSE(view.canPan());
}

TEST_F(ImageViewTest, setViewSignalsOnlyRealChanges)
{
    showCanvas();
    QSignalSpy viewChanged(&view, &ImageView::viewChanged);
    QSignalSpy zoomChanged(&view, &ImageView::zoomChanged);
    QSignalSpy modeChanged(&view, &ImageView::zoomModeChanged);

    view.setView(ImageView::Ratio, 2, QPointF(0.4, 0.4));
    EXPECT_EQ(viewChanged.count(), 1);
    ASSERT_EQ(zoomChanged.count(), 1);
    EXPECT_DOUBLE_EQ(zoomChanged.at(0).at(0).toDouble(), 2);
    ASSERT_EQ(modeChanged.count(), 1);
    EXPECT_EQ(modeChanged.at(0).at(0).value<ImageView::ZoomMode>(), ImageView::Ratio);

    // The same view again, and a pan only.
    view.setView(ImageView::Ratio, 2, QPointF(0.4, 0.4));
    EXPECT_EQ(viewChanged.count(), 1);
    view.panBy(QPointF(16, 0));
    EXPECT_EQ(viewChanged.count(), 2);
    EXPECT_EQ(zoomChanged.count(), 1);
    EXPECT_DOUBLE_EQ(view.center().x(), 0.4 - 16.0 / 1600);

    // Fit ignores the ratio given; from Fit, Ratio goes to the last zoomAt, which setView is not.
    view.setView(ImageView::Fit, 5, QPointF(0.1, 0.1));
    EXPECT_EQ(view.center(), QPointF(0.5, 0.5));
    EXPECT_DOUBLE_EQ(view.zoomRatio(), 0.5);
    view.setZoomMode(ImageView::Ratio);
    EXPECT_DOUBLE_EQ(view.zoomRatio(), 1);
}

TEST_F(ImageViewTest, framesOfOneCanvasLeaveTheViewAloneAndANewSizeRecentres)
{
    QSignalSpy viewChanged(&view, &ImageView::viewChanged);
    QSignalSpy zoomChanged(&view, &ImageView::zoomChanged);
    showCanvas();
    EXPECT_EQ(viewChanged.count(), 1);
    EXPECT_EQ(zoomChanged.count(), 1);

    view.zoomAt(2, QPointF(50, 50));
    const QPointF centre = view.center();
    ASSERT_NE(centre, QPointF(0.5, 0.5));
    viewChanged.clear();
    zoomChanged.clear();
    for (int i = 0; i < 3; ++i)
        view.setImage(solid(32 + i, 24, Qt::green), QSize(800, 600), QRectF(0, 0, 0.5, 0.5));
    EXPECT_EQ(viewChanged.count(), 0);
    EXPECT_EQ(zoomChanged.count(), 0);
    EXPECT_DOUBLE_EQ(view.zoomRatio(), 2);
    EXPECT_EQ(view.center(), centre);
    EXPECT_EQ(view.sourceRect(), QRectF(0, 0, 0.5, 0.5));

    // An invalid source rectangle covers the whole canvas.
    view.setImage(solid(8, 8, Qt::green), QSize(1000, 600), QRectF(0, 0, 0, 1));
    EXPECT_EQ(view.sourceRect(), QRectF(0, 0, 1, 1));
    EXPECT_EQ(view.center(), QPointF(0.5, 0.5));
    EXPECT_EQ(viewChanged.count(), 1);
    // The ratio is the same, so the zoom did not change.
    EXPECT_EQ(zoomChanged.count(), 0);

    // A null picture or an empty canvas clears, once.
    view.setImage(QImage(), QSize(10, 10));
    EXPECT_FALSE(view.hasImage());
    EXPECT_EQ(viewChanged.count(), 2);
    view.setImage(solid(8, 8, Qt::green), QSize(0, 10));
    view.clearImage();
    EXPECT_EQ(viewChanged.count(), 2);
}

TEST_F(ImageViewTest, resizingRefitsAndReclamps)
{
    showCanvas();
    // A hidden widget gets its resize events only when shown.
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QSignalSpy viewChanged(&view, &ImageView::viewChanged);
    QSignalSpy zoomChanged(&view, &ImageView::zoomChanged);
    view.resize(200, 150);
    EXPECT_EQ(viewChanged.count(), 1);
    ASSERT_EQ(zoomChanged.count(), 1);
    EXPECT_DOUBLE_EQ(zoomChanged.at(0).at(0).toDouble(), 0.25);

    // In Ratio mode the zoom stays; the centre is held so no gap shows.
    view.setView(ImageView::Ratio, 1, QPointF(0, 0));
    EXPECT_EQ(view.center(), QPointF(0.125, 0.125));
    zoomChanged.clear();
    view.resize(400, 300);
    EXPECT_EQ(zoomChanged.count(), 0);
    EXPECT_EQ(view.center(), QPointF(0.25, 0.25));
}

TEST_F(ImageViewTest, aPressMovedLessThanFourPixelsIsAClick)
{
    showCanvas();
    view.setToggleZoomOnClick(false);
    QSignalSpy clicked(&view, &ImageView::clickedNormalized);
    const struct
    {
        double moved;
        Qt::MouseButton button;
        Qt::KeyboardModifiers modifiers;
        bool click;
    } cases[] = {
        {0, Qt::LeftButton, Qt::NoModifier, true},    {3, Qt::LeftButton, Qt::ShiftModifier, true},
        {4, Qt::LeftButton, Qt::NoModifier, false},   {3, Qt::RightButton, Qt::NoModifier, true},
        {10, Qt::RightButton, Qt::NoModifier, false},
    };
    for (const auto& c : cases) {
        clicked.clear();
        const QPointF from(100, 150);
        const QPointF to = from + QPointF(c.moved, 0);
        sendMouse(&view, QEvent::MouseButtonPress, from, c.button, c.button, c.modifiers);
        sendMouse(&view, QEvent::MouseMove, to, Qt::NoButton, c.button, c.modifiers);
        sendMouse(&view, QEvent::MouseButtonRelease, to, c.button, Qt::NoButton, c.modifiers);
        ASSERT_EQ(clicked.count(), c.click ? 1 : 0) << c.moved << " " << c.button;
        if (c.click) {
            expectPointNear(clicked.at(0).at(0).toPointF(), view.mapToNormalized(to));
            EXPECT_EQ(clicked.at(0).at(1).value<Qt::MouseButton>(), c.button);
            EXPECT_EQ(clicked.at(0).at(2).value<Qt::KeyboardModifiers>(), c.modifiers);
        }
    }

    // Only the release of the pressed button can click.
    clicked.clear();
    sendMouse(&view, QEvent::MouseButtonPress, QPointF(50, 50), Qt::LeftButton, Qt::LeftButton);
    sendMouse(&view, QEvent::MouseButtonRelease, QPointF(50, 50), Qt::RightButton, Qt::LeftButton);
    sendMouse(&view, QEvent::MouseButtonRelease, QPointF(50, 50), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(clicked.count(), 0);

    // No picture, no click.
    view.clearImage();
    click(&view, QPointF(50, 50));
    EXPECT_EQ(clicked.count(), 0);
}

TEST_F(ImageViewTest, aPlainClickTogglesBetweenFitAndTheLastRatio)
{
    showCanvas();
    const QPointF point(100, 75);
    const QPointF under = view.mapToNormalized(point);
    click(&view, point);
    EXPECT_EQ(view.zoomMode(), ImageView::Ratio);
    EXPECT_DOUBLE_EQ(view.zoomRatio(), 1);
    expectPointNear(view.mapFromNormalized(under), point);

    click(&view, point);
    EXPECT_EQ(view.zoomMode(), ImageView::Fit);
    EXPECT_EQ(view.center(), QPointF(0.5, 0.5));

    // A modifier or another button clicks without toggling; so does a view that turned the toggle off.
    click(&view, point, Qt::LeftButton, Qt::ShiftModifier);
    click(&view, point, Qt::RightButton);
    EXPECT_EQ(view.zoomMode(), ImageView::Fit);
    view.setToggleZoomOnClick(false);
    click(&view, point);
    EXPECT_EQ(view.zoomMode(), ImageView::Fit);
}

TEST_F(ImageViewTest, dragsPanOnlyWhenTheCanvasOverflows)
{
    showCanvas();
    view.setToggleZoomOnClick(false);
    QSignalSpy clicked(&view, &ImageView::clickedNormalized);

    // In Fit nothing can pan: the drag moves nothing.
    drag(&view, {QPointF(200, 150), QPointF(260, 150)});
    EXPECT_EQ(view.center(), QPointF(0.5, 0.5));

    // At ratio 2 (1600x1200 widget pixels) a left drag pans from where the drag starts.
    view.setZoomRatio(2);
    press(&view, QPointF(200, 150));
    moveTo(&view, QPointF(210, 150));
    EXPECT_EQ(view.cursor().shape(), Qt::ClosedHandCursor);
    moveTo(&view, QPointF(250, 130));
    release(&view, QPointF(250, 130));
    expectPointNear(view.center(), QPointF(0.5 - 50.0 / 1600, 0.5 + 20.0 / 1200));
    EXPECT_EQ(view.cursor().shape(), Qt::OpenHandCursor);

    // Space with the left button and the middle button pan from the press; without a move they do not click.
    view.setCenter(QPointF(0.5, 0.5));
    sendKey(&view, Qt::Key_Space);
    EXPECT_EQ(view.cursor().shape(), Qt::OpenHandCursor);
    press(&view, QPointF(200, 150));
    moveTo(&view, QPointF(202, 150));
    release(&view, QPointF(202, 150));
    expectPointNear(view.center(), QPointF(0.5 - 2.0 / 1600, 0.5));
    click(&view, QPointF(200, 150));
    releaseKey(&view, Qt::Key_Space);
    click(&view, QPointF(200, 150), Qt::MiddleButton);
    EXPECT_EQ(clicked.count(), 0);

    sendMouse(&view, QEvent::MouseButtonPress, QPointF(200, 150), Qt::MiddleButton, Qt::MiddleButton);
    sendMouse(&view, QEvent::MouseMove, QPointF(200, 160), Qt::NoButton, Qt::MiddleButton);
    sendMouse(&view, QEvent::MouseButtonRelease, QPointF(200, 160), Qt::MiddleButton, Qt::NoButton);
    expectPointNear(view.center(), QPointF(0.5 - 2.0 / 1600, 0.5 - 10.0 / 1200));
    EXPECT_EQ(clicked.count(), 0);
}

TEST_F(ImageViewTest, theWheelZoomsSnappingToOneOrPans)
{
    // Fit is 0.85 here, so one notch in lands within 0.06 of 1.
    view.resize(340, 255);
    view.setImage(solid(8, 8, Qt::red), QSize(400, 300));
    ASSERT_DOUBLE_EQ(view.zoomRatio(), 0.85);

    // Without zoomOnWheel the plain wheel pans (nothing to pan yet) and Ctrl zooms.
    EXPECT_FALSE(sendWheel(&view, QPointF(170, 127), QPoint(0, 120)));
    EXPECT_TRUE(sendWheel(&view, QPointF(170, 127), QPoint(0, 120), Qt::ControlModifier));
    EXPECT_EQ(view.zoomRatio(), 1.0);
    EXPECT_TRUE(sendWheel(&view, QPointF(170, 127), QPoint(0, 60), Qt::ControlModifier));
    EXPECT_NEAR(view.zoomRatio(), std::sqrt(1.2), 1e-12);
    EXPECT_TRUE(sendWheel(&view, QPointF(170, 127), QPoint(30, 0), Qt::ControlModifier));

    view.setZoomRatio(2);
    const struct
    {
        QPoint angle;
        QPoint pixels;
        Qt::KeyboardModifiers modifiers;
        QPointF moved;
    } pans[] = {
        {{0, -120}, {}, Qt::NoModifier, {0, -48}},
        {{0, -120}, {}, Qt::ShiftModifier, {-48, 0}},
        {{0, -120}, {5, -7}, Qt::NoModifier, {5, -7}},
    };
    for (const auto& c : pans) {
        view.setCenter(QPointF(0.5, 0.5));
        EXPECT_TRUE(sendWheel(&view, QPointF(10, 10), c.angle, c.modifiers, c.pixels));
        expectPointNear(view.center(), QPointF(0.5 - c.moved.x() / 800, 0.5 - c.moved.y() / 600));
    }

    // With zoomOnWheel the roles swap.
    view.setZoomOnWheel(true);
    view.setCenter(QPointF(0.5, 0.5));
    EXPECT_TRUE(sendWheel(&view, QPointF(170, 127), QPoint(0, -120), Qt::ControlModifier));
    EXPECT_DOUBLE_EQ(view.zoomRatio(), 2);
    EXPECT_NE(view.center(), QPointF(0.5, 0.5));
    EXPECT_TRUE(sendWheel(&view, QPointF(170, 127), QPoint(0, -120)));
    EXPECT_DOUBLE_EQ(view.zoomRatio(), 2 / 1.2);
}

TEST_F(ImageViewTest, keysPanFitAndToggle)
{
    showCanvas();
    // Home and Z in Fit, nothing to pan: the keys propagate, apart from Z, which zooms to the last ratio.
    EXPECT_FALSE(sendKey(&view, Qt::Key_Home));
    EXPECT_FALSE(sendKey(&view, Qt::Key_Left));
    EXPECT_TRUE(sendKey(&view, Qt::Key_Z));
    EXPECT_EQ(view.zoomMode(), ImageView::Ratio);
    EXPECT_DOUBLE_EQ(view.zoomRatio(), 1);
    EXPECT_FALSE(sendKey(&view, Qt::Key_Z, Qt::ControlModifier));

    const struct
    {
        int key;
        QPointF moved;
    } arrows[] = {{Qt::Key_Left, {64, 0}}, {Qt::Key_Right, {-64, 0}}, {Qt::Key_Up, {0, 64}}, {Qt::Key_Down, {0, -64}}};
    for (const auto& c : arrows) {
        view.setCenter(QPointF(0.5, 0.5));
        EXPECT_TRUE(sendKey(&view, c.key));
        expectPointNear(view.center(), QPointF(0.5 - c.moved.x() / 800, 0.5 - c.moved.y() / 600));
        EXPECT_FALSE(sendKey(&view, c.key, Qt::ShiftModifier));
    }

    EXPECT_TRUE(sendKey(&view, Qt::Key_Z));
    EXPECT_EQ(view.zoomMode(), ImageView::Fit);
    view.setZoomMode(ImageView::Fill);
    EXPECT_TRUE(sendKey(&view, Qt::Key_Home));
    EXPECT_EQ(view.zoomMode(), ImageView::Fit);
    EXPECT_FALSE(sendKey(&view, Qt::Key_A));
}

// Records what it is asked, in one shared log, and answers as told.
struct RecordingOverlay : ImageViewOverlay
{
    RecordingOverlay(QString name, QStringList* log, QColor fill = QColor()) : name(name), log(log), fill(fill) {}

    void paint(QPainter* painter, ImageView* view) override
    {
        *log << name + QStringLiteral(" paint");
        if (fill.isValid())
            painter->fillRect(view->rect(), fill);
        // State left behind must not reach the next overlay.
        painter->setOpacity(0.1);
    }
    bool mousePress(QMouseEvent*, ImageView*) override
    {
        *log << name + QStringLiteral(" press");
        return takesPress;
    }
    void mouseMove(QMouseEvent*, ImageView*) override { *log << name + QStringLiteral(" move"); }
    void mouseRelease(QMouseEvent*, ImageView*) override { *log << name + QStringLiteral(" release"); }
    bool hover(QPointF, ImageView*) override
    {
        *log << name + QStringLiteral(" hover");
        return false;
    }
    bool keyPress(QKeyEvent*, ImageView*) override
    {
        *log << name + QStringLiteral(" key");
        return takesKeys;
    }
    bool cursor(QPointF, ImageView*, QCursor* out) override
    {
        if (!wantsCursor)
            return false;
        *out = QCursor(Qt::CrossCursor);
        return true;
    }

    QString name;
    QStringList* log;
    QColor fill;
    bool takesPress = true;
    bool takesKeys = false;
    bool wantsCursor = false;
};

TEST_F(ImageViewTest, overlaysGetInputTopmostFirstAndTheTakerKeepsThePress)
{
    showCanvas();
    QStringList log;
    RecordingOverlay first(QStringLiteral("first"), &log);
    RecordingOverlay second(QStringLiteral("second"), &log);
    view.addOverlay(&first);
    view.addOverlay(&second);
    view.addOverlay(&first);
    view.addOverlay(nullptr);
    EXPECT_EQ(view.overlays(), (QList<ImageViewOverlay*>{&first, &second}));

    QSignalSpy clicked(&view, &ImageView::clickedNormalized);
    drag(&view, {QPointF(100, 100), QPointF(150, 100), QPointF(200, 100)});
    EXPECT_EQ(log, (QStringList{"second press", "second move", "second move", "second release"}));
    EXPECT_EQ(clicked.count(), 0);
    EXPECT_EQ(view.zoomMode(), ImageView::Fit);

    // The one below gets what the top one declines.
    log.clear();
    second.takesPress = false;
    drag(&view, {QPointF(100, 100), QPointF(150, 100)});
    EXPECT_EQ(log, (QStringList{"second press", "first press", "first move", "first release"}));

    // Hover and keys go down the stack until one answers; a consumed key does not reach the view.
    log.clear();
    moveTo(&view, QPointF(120, 100));
    EXPECT_EQ(log, (QStringList{"second hover", "first hover"}));
    log.clear();
    first.takesKeys = true;
    EXPECT_TRUE(sendKey(&view, Qt::Key_Plus));
    EXPECT_EQ(log, (QStringList{"second key", "first key"}));
    EXPECT_EQ(view.zoomMode(), ImageView::Fit);

    // The topmost overlay that wants a cursor sets it.
    first.wantsCursor = true;
    moveTo(&view, QPointF(130, 100));
    EXPECT_EQ(view.cursor().shape(), Qt::CrossCursor);

    // Removing the overlay that has the press ends its drag: the rest of the gesture reaches nobody.
    log.clear();
    press(&view, QPointF(100, 100));
    view.removeOverlay(&first);
    moveTo(&view, QPointF(150, 100));
    release(&view, QPointF(150, 100));
    EXPECT_EQ(log, (QStringList{"second press", "first press", "second hover"}));
    EXPECT_EQ(view.overlays(), (QList<ImageViewOverlay*>{&second}));
    EXPECT_EQ(clicked.count(), 0);
}

TEST_F(ImageViewTest, overlaysPaintInOrderOverThePicture)
{
    showCanvas();
    QStringList log;
    RecordingOverlay below(QStringLiteral("below"), &log, QColor(0, 0, 255));
    RecordingOverlay above(QStringLiteral("above"), &log, QColor(0, 255, 0));
    view.addOverlay(&below);
    view.addOverlay(&above);
    const QImage shot = rendered(view);
    EXPECT_EQ(log, (QStringList{"below paint", "above paint"}));
    EXPECT_EQ(shot.pixelColor(200, 150), QColor(0, 255, 0));
}

// Deletes another overlay while it is asked about a hover, as a tool that ends another tool might.
struct DeletingOverlay : RecordingOverlay
{
    using RecordingOverlay::RecordingOverlay;

    bool hover(QPointF pos, ImageView* view) override
    {
        delete victim;
        victim = nullptr;
        return RecordingOverlay::hover(pos, view);
    }

    RecordingOverlay* victim = nullptr;
};

TEST_F(ImageViewTest, aDeletedOverlayLeavesItsViewsAndIsNeitherPaintedNorAsked)
{
    showCanvas();
    QStringList log;
    RecordingOverlay kept(QStringLiteral("kept"), &log);
    kept.takesPress = false;
    auto* doomed = new RecordingOverlay(QStringLiteral("doomed"), &log, QColor(0, 0, 255));
    ImageView second;
    second.resize(200, 100);
    view.addOverlay(&kept);
    view.addOverlay(doomed);
    second.addOverlay(doomed);

    // Deleted while it holds the press of a drag in one view and is listed in another.
    press(&view, QPointF(100, 100));
    delete doomed;
    EXPECT_EQ(view.overlays(), (QList<ImageViewOverlay*>{&kept}));
    EXPECT_TRUE(second.overlays().isEmpty());

    log.clear();
    moveTo(&view, QPointF(150, 100));
    release(&view, QPointF(150, 100));
    view.resize(500, 400);
    const QImage shot = rendered(view);
    rendered(second);
    moveTo(&view, QPointF(160, 110));
    sendKey(&view, Qt::Key_A);
    EXPECT_FALSE(log.join(' ').contains(QStringLiteral("doomed"))) << log.join(", ").toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("kept paint")));
    EXPECT_EQ(shot.pixelColor(250, 200), QColor(Qt::red));

    // One overlay deleting another below it while the view walks the stack: the rest of the walk passes it over.
    DeletingOverlay top(QStringLiteral("top"), &log);
    top.victim = new RecordingOverlay(QStringLiteral("victim"), &log);
    view.removeOverlay(&kept);
    view.addOverlay(top.victim);
    view.addOverlay(&top);
    log.clear();
    moveTo(&view, QPointF(170, 120));
    EXPECT_EQ(log, (QStringList{"top hover"}));
    EXPECT_EQ(view.overlays(), (QList<ImageViewOverlay*>{&top}));

    // A view that goes first leaves its overlays free to be deleted later.
    auto shortLived = std::make_unique<ImageView>();
    shortLived->addOverlay(&kept);
    shortLived->addOverlay(&top);
    shortLived.reset();
    view.removeOverlay(&top);
    EXPECT_TRUE(view.overlays().isEmpty());
}

// Device pixels of one row that hold a colour equal to the one to their left, in runs.
QList<int> runLengths(const QImage& image, int y, int from, int to)
{
    QList<int> runs{1};
    for (int x = from + 1; x < to; ++x) {
        if (image.pixel(x, y) == image.pixel(x - 1, y))
            ++runs.last();
        else
            runs << 1;
    }
    return runs;
}

TEST_F(ImageViewTest, theTransparencyGridHasEightLogicalPixelCellsInWholeDevicePixels)
{
    view.setTransparencyGrid(true);
    // A fully transparent picture, so the grid shows; the canvas fits exactly.
    view.setImage(solid(40, 30, Qt::transparent), QSize(400, 300));
    const struct
    {
        qreal dpr;
        int cell;
    } cases[] = {{1, 8}, {1.5, 12}, {2, 16}};
    for (const auto& c : cases) {
        const QImage shot = rendered(view, c.dpr);
        const QList<int> runs = runLengths(shot, 5, 0, shot.width());
        ASSERT_GT(runs.size(), 4) << c.dpr;
        for (qsizetype i = 0; i + 1 < runs.size(); ++i)
            EXPECT_EQ(runs[i], c.cell) << "dpr " << c.dpr << " run " << i;
        EXPECT_EQ(shot.pixelColor(1, 1), Theme::color(Theme::transparencyLight));
        EXPECT_EQ(shot.pixelColor(c.cell + 1, 1), Theme::color(Theme::transparencyDark));
    }

    // Without the grid: the background colour under the picture, the canvas role around it.
    view.setTransparencyGrid(false);
    view.setBackgroundColor(QColor(10, 200, 30));
    view.setImage(solid(40, 30, Qt::transparent), QSize(200, 300));
    const QImage shot = rendered(view);
    EXPECT_EQ(shot.pixelColor(200, 150), QColor(10, 200, 30));
    EXPECT_EQ(shot.pixelColor(5, 150), Theme::color(Theme::canvas));
}

TEST_F(ImageViewTest, downscaledPaintsShowTheCurrentPicture)
{
    // Left half red, right half blue, large enough to be halved twice for a 400 px view.
    QImage picture(1600, 1200, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::red);
    QPainter(&picture).fillRect(800, 0, 800, 1200, Qt::blue);
    view.setImage(picture, QSize(1600, 1200));
    QImage shot = rendered(view);
    EXPECT_EQ(shot.pixelColor(100, 150), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(300, 150), QColor(Qt::blue));
    EXPECT_EQ(shot.pixelColor(300, 150), rendered(view).pixelColor(300, 150));

    // Reduced pictures average their pixels, whatever the format: fine checks become an even grey.
    for (const QImage::Format format :
         {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB32, QImage::Format_RGBX8888, QImage::Format_RGB888}) {
        view.setImage(checker(800, 600, format), QSize(800, 600));
        shot = rendered(view);
        for (const QPoint at : {QPoint(3, 3), QPoint(200, 150), QPoint(396, 297)}) {
            const QColor c = shot.pixelColor(at);
            EXPECT_NEAR(c.red(), 128, 2) << format;
            EXPECT_EQ(c.red(), c.blue()) << format;
        }
    }

    // A new frame of the same canvas replaces the cached drawing.
    view.setImage(solid(1600, 1200, Qt::green), QSize(1600, 1200));
    shot = rendered(view);
    EXPECT_EQ(shot.pixelColor(100, 150), QColor(Qt::green));

    // A picture of fewer pixels than its canvas covers only its source rectangle.
    view.setImage(solid(100, 100, Qt::yellow), QSize(1600, 1200), QRectF(0.5, 0.5, 0.5, 0.5));
    shot = rendered(view);
    EXPECT_EQ(shot.pixelColor(300, 225), QColor(Qt::yellow));
    EXPECT_EQ(shot.pixelColor(100, 75), Theme::color(Theme::canvas));
}

int greys(const QImage& image, QRect area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const int v = qRed(image.pixel(x, y));
            count += v > 8 && v < 247;
        }
    return count;
}

TEST_F(ImageViewTest, fullResolutionPicturesShowCrispPixelsBeyondTwoHundredPercent)
{
    const struct
    {
        int pixels;
        double ratio;
        bool smooth;
    } cases[] = {
        {32, 8, false},
        {32, 3, false},
        {32, 1.5, true},
        // Half the canvas's pixels magnified past the view zoom stay smooth.
        {16, 8, true},
    };
    for (const auto& c : cases) {
        view.setImage(checker(c.pixels), QSize(32, 32));
        view.setZoomRatio(c.ratio);
        const QImage shot = rendered(view);
        const QRect area = view.imageRect().toAlignedRect().intersected(view.rect()).adjusted(2, 2, -2, -2);
        if (c.smooth) {
            EXPECT_GT(greys(shot, area), area.width() * area.height() / 10) << c.pixels << " at " << c.ratio;
        } else {
            EXPECT_EQ(greys(shot, area), 0) << c.pixels << " at " << c.ratio;
        }
    }
}

TEST_F(ImageViewTest, placeholderShowsWithoutAPicture)
{
    view.setPlaceholderText(QStringLiteral("No composition"));
    const QImage shot = rendered(view);
    const QColor text = Theme::color(Theme::text);
    int inked = 0;
    for (int x = 0; x < shot.width(); ++x)
        inked += shot.pixelColor(x, 150) != Theme::color(Theme::canvas);
    EXPECT_GT(inked, 10);
    EXPECT_EQ(shot.pixelColor(5, 5), Theme::color(Theme::canvas));
    EXPECT_NE(text, Theme::color(Theme::canvas));
}

// Keeps the areas of its paint events.
struct PaintRecordingView : ImageView
{
    void paintEvent(QPaintEvent* event) override
    {
        painted << event->region().boundingRect();
        ImageView::paintEvent(event);
    }
    QList<QRect> painted;
};

TEST(ImageViewSpinner, repaintsOnlyItsCorner)
{
    PaintRecordingView view;
    view.resize(300, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.setBusy(true);
    QTest::qWait(50);
    view.painted.clear();
    // A few ticks of the spinner.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.painted.size() >= 3; }, 5000));
    view.setBusy(false);
    ASSERT_FALSE(view.painted.isEmpty());
    for (const QRect& rect : view.painted)
        EXPECT_EQ(rect, QRect(260, 0, 40, 40));

    // Stopped: no more ticks.
    QTest::qWait(50);
    view.painted.clear();
    QTest::qWait(250);
    EXPECT_TRUE(view.painted.isEmpty());
}

} // namespace

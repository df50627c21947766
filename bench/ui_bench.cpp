// Themed icons as a timeline repaint draws them: 100 rows of 8 switch icons into an image, through paintIcon and as
// blits of the cached iconPixmaps, at device pixel ratios 1 and 2; beside them the drawing as it was before the
// recoloured drawings were kept (the SVG parsed on every call). Keyframe glyphs and layer switches as the timeline
// and the time graph draw them: 10,000 painted at device pixel ratio 2, beside blits of the cached keyframe pixmaps.
#include "ui/kit/keyframe_glyphs.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_icons.h"

#include "widget_bench_main.h"
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include <benchmark/benchmark.h>

namespace {

using namespace qv::ui;

constexpr int kRows = 100;
constexpr int kColumns = 8;
constexpr int kIconSize = 16;
constexpr int kPitch = 20;

const QStringList& rowIcons()
{
    static const QStringList names{QStringLiteral("switch-video"),   QStringLiteral("switch-audio"),
                                   QStringLiteral("switch-solo"),    QStringLiteral("switch-lock"),
                                   QStringLiteral("switch-shy"),     QStringLiteral("switch-collapse"),
                                   QStringLiteral("switch-quality"), QStringLiteral("switch-effects")};
    return names;
}

QImage rowsImage(qreal ratio)
{
    QImage image(int(kColumns * kPitch * ratio), int(kRows * kPitch * ratio), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    return image;
}

template <typename Draw> void drawRows(benchmark::State& state, Draw&& draw)
{
    const qreal ratio = qreal(state.range(0));
    QImage image = rowsImage(ratio);
    const QColor ink = Theme::color(Theme::text);
    for (auto _ : state) {
        QPainter painter(&image);
        for (int row = 0; row < kRows; ++row) {
            for (int column = 0; column < kColumns; ++column) {
                const QRectF rect(column * kPitch + 2, row * kPitch + 2, kIconSize, kIconSize);
                draw(painter, rect, rowIcons()[column], ink, ratio);
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kRows * kColumns);
}

void paintIcon(benchmark::State& state)
{
    drawRows(state, [](QPainter& painter, const QRectF& rect, const QString& name, const QColor& ink, qreal) {
        Theme::paintIcon(&painter, rect, name, ink);
    });
}

void blitIconPixmap(benchmark::State& state)
{
    drawRows(state, [](QPainter& painter, const QRectF& rect, const QString& name, const QColor& ink, qreal ratio) {
        painter.drawPixmap(rect.topLeft(), Theme::iconPixmap(name, kIconSize, ratio, ink));
    });
}

// The drawing before the mend: recolour the bytes and parse them on every call.
void paintIconReparsed(benchmark::State& state)
{
    drawRows(state, [](QPainter& painter, const QRectF& rect, const QString& name, const QColor& ink, qreal) {
        QByteArray source = Theme::iconSource(name);
        source.replace("currentColor", ink.name(QColor::HexRgb).toLatin1());
        QSvgRenderer renderer(source);
        renderer.setAspectRatioMode(Qt::KeepAspectRatio);
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, rect);
        painter.restore();
    });
}

constexpr int kGlyphs = 10000;
constexpr int kGlyphColumns = 100;
constexpr qreal kGlyphRatio = 2.0;

template <typename Draw> void drawGlyphs(benchmark::State& state, Draw&& draw)
{
    QImage image(int(kGlyphColumns * kPitch * kGlyphRatio), int(kGlyphs / kGlyphColumns * kPitch * kGlyphRatio),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(kGlyphRatio);
    image.fill(Qt::transparent);
    for (auto _ : state) {
        QPainter painter(&image);
        for (int i = 0; i < kGlyphs; ++i) {
            const QPointF centre((i % kGlyphColumns) * kPitch + kPitch / 2.0, (i / kGlyphColumns) * kPitch + 10.0);
            draw(painter, centre, i);
        }
    }
    state.SetItemsProcessed(state.iterations() * kGlyphs);
}

// The four kinds on each side in turn, so every half shape and their unions are measured.
void paintKeyframes(benchmark::State& state)
{
    drawGlyphs(state, [](QPainter& painter, const QPointF& centre, int i) {
        KeyframeGlyphs::paintKeyframe(&painter, centre, i % 4, (i / 4) % 4, i % 7 == 0, 11, QColor());
    });
}

void blitKeyframePixmaps(benchmark::State& state)
{
    QPixmap pixmaps[2][4][4];
    for (int selected = 0; selected < 2; ++selected) {
        for (int in = 0; in < 4; ++in) {
            for (int out = 0; out < 4; ++out)
                pixmaps[selected][in][out] = KeyframeGlyphs::keyframePixmap(in, out, selected, kGlyphRatio, 11);
        }
    }
    drawGlyphs(state, [&pixmaps](QPainter& painter, const QPointF& centre, int i) {
        painter.drawPixmap(centre - QPointF(6.5, 6.5), pixmaps[i % 7 == 0][i % 4][(i / 4) % 4]);
    });
}

void paintLayerSwitches(benchmark::State& state)
{
    drawGlyphs(state, [](QPainter& painter, const QPointF& centre, int i) {
        const QRectF cell(centre.x() - 9, centre.y() - 9, 18, 18);
        KeyframeGlyphs::paintLayerSwitch(&painter, cell, KeyframeGlyphs::SwitchGlyph(i % 12), i % 3 != 0, true, false);
    });
}

} // namespace

BENCHMARK(paintKeyframes)->Unit(benchmark::kMillisecond);
BENCHMARK(blitKeyframePixmaps)->Unit(benchmark::kMillisecond);
BENCHMARK(paintLayerSwitches)->Unit(benchmark::kMillisecond);
BENCHMARK(paintIcon)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(blitIconPixmap)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(paintIconReparsed)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return bench::widgetBenchmarkMain(argc, argv, false);
}

// Themed icons as a timeline repaint draws them: 100 rows of 8 switch icons into an image, through paintIcon and as
// blits of the cached iconPixmaps, at device pixel ratios 1 and 2; beside them the drawing as it was before the
// recoloured drawings were kept (the SVG parsed on every call).
#include "ui/kit/theme.h"
#include "ui/kit/theme_icons.h"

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

} // namespace

BENCHMARK(paintIcon)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(blitIconPixmap)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(paintIconReparsed)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The widget gallery: the kit's roles, icons and widgets in one window under a chosen theme. Run under a virtual X
// server, it grabs the screen into a PNG for review; --check reads such a shot back and checks it.
#include "gallery/gallery_pages.h"

#include "support/temp_environment.h"

#include "ui/kit/theme.h"
#include "ui/kit/theme_icons.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QGroupBox>
#include <QImage>
#include <QMainWindow>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <cstdio>

namespace {

using namespace qv::ui;
namespace gallery = qv::test::gallery;

QGroupBox* page(const QString& title, QWidget* content)
{
    auto* box = new QGroupBox(title);
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(content);
    return box;
}

QMainWindow* makeWindow(int sheet)
{
    auto* window = new QMainWindow;
    auto* central = new QWidget;
    if (sheet == 3) {
        // Placed by hand, so the check knows where the rulers are.
        delete central;
        window->setCentralWidget(gallery::timelinePage());
        return window;
    }
    // Sheets that fill the window with one page.
    static const struct
    {
        int sheet;
        QWidget* (*make)();
    } onePageSheets[] = {
        {4, gallery::outlinePage},
        {5, gallery::viewerPage},
        {6, gallery::effectControlsPage},
        {7, gallery::renderQueuePage},
        {8, gallery::effectsPage},
        {9, gallery::renderDialogsPage},
        {10, gallery::previewPage},
        {11, gallery::textPanelsPage},
        {12, gallery::toolsPanelPage},
        {14, gallery::shortcutEditorPage},
        {15, gallery::appDialogsPage},
        {17, gallery::preferencesPage},
    };
    for (const auto& entry : onePageSheets) {
        if (entry.sheet != sheet)
            continue;
        auto* layout = new QVBoxLayout(central);
        layout->setContentsMargins(12, 12, 12, 12);
        layout->addWidget(entry.make());
        window->setCentralWidget(central);
        return window;
    }
    if (sheet == 2) {
        auto* grid = new QGridLayout(central);
        grid->setContentsMargins(12, 12, 12, 12);
        grid->setSpacing(12);
        grid->addWidget(page(QStringLiteral("Colour picker and buttons"), gallery::colorsPage()), 0, 0);
        grid->addWidget(page(QStringLiteral("Sliders and colour wheel"), gallery::slidersWheelPage()), 1, 0);
        grid->addWidget(page(QStringLiteral("Image view"), gallery::imagesPage()), 0, 1);
        grid->addWidget(page(QStringLiteral("Histogram and tone curve"), gallery::curvesPage()), 1, 1);
        window->setCentralWidget(central);
        return window;
    }
    auto* grid = new QGridLayout(central);
    grid->setContentsMargins(12, 12, 12, 12);
    grid->setSpacing(12);
    grid->addWidget(page(QStringLiteral("Colour roles"), gallery::rolesPage()), 0, 0);
    grid->addWidget(page(QStringLiteral("Widgets"), gallery::widgetsPage()), 1, 0);
    grid->addWidget(page(QStringLiteral("Icons"), gallery::iconsPage()), 0, 1, 2, 1);
    auto* kit = new QVBoxLayout;
    kit->addWidget(page(QStringLiteral("Value fields"), gallery::valueFieldsPage()));
    kit->addWidget(page(QStringLiteral("Feedback and glyphs"), gallery::feedbackPage()));
    kit->addWidget(page(QStringLiteral("Sections and tags"), gallery::sectionsPage()));
    grid->addLayout(kit, 0, 2, 2, 1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(1, 1);
    window->setCentralWidget(central);
    return window;
}

// Every icon for reviewing the drawings: at 16 px, and its 16 px pixmap magnified four times without smoothing.
QImage iconSheet(const QColor& ink, const QColor& paper)
{
    const QStringList names = gallery::iconNames();
    constexpr int columns = 12;
    constexpr int cellWidth = 150;
    constexpr int cellHeight = 96;
    const int rows = int((names.size() + columns - 1) / columns);
    QImage sheet(columns * cellWidth, rows * cellHeight, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(paper);
    QPainter painter(&sheet);
    painter.setFont(Theme::smallFont());
    for (int i = 0; i < names.size(); ++i) {
        const QPoint origin((i % columns) * cellWidth, (i / columns) * cellHeight);
        Theme::paintIcon(&painter, QRectF(origin + QPoint(8, 8), QSizeF(16, 16)), names[i], ink);
        painter.drawPixmap(QRect(origin + QPoint(40, 4), QSize(64, 64)), Theme::iconPixmap(names[i], 16, 1.0, ink));
        painter.setPen(ink);
        painter.drawText(QRect(origin + QPoint(4, 72), QSize(cellWidth - 8, 20)), Qt::AlignLeft, names[i]);
    }
    return sheet;
}

bool near(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 &&
           std::abs(a.blue() - b.blue()) <= 2;
}

// Both timeline widgets show their ruler: the corner beside it and most of its tick band in the ruler's colour.
int checkTimelineRulers(const QImage& shot, const QString& path, bool light)
{
    const QColor ruler = Theme::color(Theme::timelineRuler, light);
    for (int index = 0; index < 2; ++index) {
        const QRect widget = gallery::timelineShotRect(index);
        const QColor corner = shot.pixelColor(widget.right() - 6, widget.top() + 52);
        if (!near(corner, ruler)) {
            std::fprintf(stderr, "%s: ruler corner %d is %s, expected %s\n", qPrintable(path), index,
                         qPrintable(corner.name()), qPrintable(ruler.name()));
            return 1;
        }
        // The time graph starts after the outline's 706 pixels and the split handle.
        int matching = 0;
        int total = 0;
        for (int y = widget.top() + 27; y < widget.top() + 47; y += 2) {
            for (int x = widget.left() + 720; x < widget.right() - 20; x += 3) {
                matching += near(shot.pixelColor(x, y), ruler);
                ++total;
            }
        }
        if (matching * 2 < total) {
            std::fprintf(stderr, "%s: ruler %d mostly not in its colour (%d of %d)\n", qPrintable(path), index,
                         matching, total);
            return 1;
        }
    }
    return 0;
}

// A shot passes when it is the screen's size, its corner shows the theme's window colour and it is not blank; the
// timeline sheet also shows both rulers.
int checkShot(const QString& path, bool light, int sheet)
{
    const QImage shot(path);
    if (shot.isNull() || shot.width() < 800 || shot.height() < 600) {
        std::fprintf(stderr, "%s: missing or too small\n", qPrintable(path));
        return 1;
    }
    const QColor expected = Theme::color(Theme::window, light);
    const QColor corner = shot.pixelColor(4, 4);
    if (!near(corner, expected)) {
        std::fprintf(stderr, "%s: background %s, expected %s\n", qPrintable(path), qPrintable(corner.name()),
                     qPrintable(expected.name()));
        return 1;
    }
    int differing = 0;
    for (int y = 0; y < shot.height(); y += 7) {
        for (int x = 0; x < shot.width(); x += 7)
            differing += shot.pixelColor(x, y) != corner;
    }
    if (differing < 500) {
        std::fprintf(stderr, "%s: nearly blank (%d differing samples)\n", qPrintable(path), differing);
        return 1;
    }
    return sheet == 3 ? checkTimelineRulers(shot, path, light) : 0;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Settings, caches and temporary files go to a private folder: the gallery runs in the user's home too.
    const qv::test::InProcessEnvironment environment;
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption themeOption(QStringLiteral("theme"), QStringLiteral("dark or light"),
                                         QStringLiteral("theme"), QStringLiteral("dark"));
    const QCommandLineOption outputOption(QStringLiteral("output"), QStringLiteral("Grab the screen into this PNG."),
                                          QStringLiteral("png"));
    const QCommandLineOption checkOption(QStringLiteral("check"), QStringLiteral("Check a shot taken earlier."),
                                         QStringLiteral("png"));
    const QCommandLineOption sheetOption(QStringLiteral("icon-sheet"),
                                         QStringLiteral("Write every icon enlarged into this PNG."),
                                         QStringLiteral("png"));
    const QCommandLineOption pageOption(
        QStringLiteral("sheet"),
        QStringLiteral("Which window to show or check: 1, 2, 3 (the timeline), 4 (the outline), 5 (the viewer), 6 (the "
                       "effect controls), 7 (the render queue), 8 (the effects panel) or 9 (the render queue's dialogs)."),
        QStringLiteral("n"), QStringLiteral("1"));
    parser.addOptions({themeOption, outputOption, checkOption, sheetOption, pageOption});
    parser.process(app);
    const bool light = parser.value(themeOption) == QLatin1String("light");

    if (parser.isSet(checkOption))
        return checkShot(parser.value(checkOption), light, parser.value(pageOption).toInt());

    Theme::apply(&app, light);
    if (parser.isSet(sheetOption)) {
        const QImage sheet = iconSheet(Theme::color(Theme::text), Theme::color(Theme::window));
        return sheet.save(parser.value(sheetOption)) ? 0 : 1;
    }

    QMainWindow* window = makeWindow(parser.value(pageOption).toInt());
    QScreen* screen = QGuiApplication::primaryScreen();
    window->setGeometry(screen->geometry());
    window->show();
    if (!parser.isSet(outputOption))
        return app.exec();

    const QString output = parser.value(outputOption);
    int status = 1;
    // Grab once the picture has settled: two grabs 100 ms apart agree (the first expose and the style sheet's images
    // are in), or after 10 s at most; no window manager runs under the virtual server.
    QImage previous;
    QElapsedTimer waited;
    waited.start();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        if (!window->windowHandle() || !window->windowHandle()->isExposed())
            return;
        const QImage current = screen->grabWindow(0).toImage();
        if (current != previous && waited.elapsed() < 10000) {
            previous = current;
            return;
        }
        poll.stop();
        status = current.save(output, "PNG") ? 0 : 1;
        if (status != 0)
            std::fprintf(stderr, "could not write %s\n", qPrintable(output));
        app.quit();
    });
    poll.start(100);
    app.exec();
    delete window;
    return status;
}

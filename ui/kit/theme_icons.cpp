/*
 * Draws the embedded SVG icons in theme colours. iconSource reads ":/fy/icons/<name>.svg" once and
 * caches the bytes, even when empty. recolouredRenderer replaces "currentColor" with an opaque
 * colour and caches a QSvgRenderer per name and colour. paintIcon draws with that renderer and
 * turns the colour's alpha into opacity. renderIconPixmap caches the painted result per name,
 * pixel size and colour. ThemedIconEngine lets a QIcon pick its colour from mode and state at
 * paint time. A post routine and clearIconCaches drop the pixmaps and renderers, but the sources
 * and the warned-name set stay.
 */
#include "ui/kit/theme_icons.h"

#include "ui/kit/theme.h"
#include "ui/kit/theme_icons_p.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QIcon>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QSet>
#include <QSvgRenderer>

#include <cmath>
#include <memory>
#include <unordered_map>

namespace qv::ui {

namespace {

// Recoloured drawings kept apart from the pixmaps: a row repaint draws the same few icons in the same colours.
constexpr std::size_t kRendererLimit = 256;

// rgb always has its alpha forced opaque, so colours that differ only in alpha share one renderer.
struct RendererKey
{
    QString name;
    QRgb rgb;
    bool operator==(const RendererKey&) const = default;
};

struct RendererKeyHash
{
    std::size_t operator()(const RendererKey& key) const noexcept { return qHash(key.name, key.rgb); }
};

struct IconCaches
{
    // sources also holds empty arrays for missing names, so each name is looked up on disk only
    // once. reported holds the names already warned about.
    QHash<QString, QByteArray> sources;
    QSet<QString> reported;
    QHash<QString, QPixmap> pixmaps;
    std::unordered_map<RendererKey, std::unique_ptr<QSvgRenderer>, RendererKeyHash> renderers;
};

void dropCaches();

IconCaches& caches()
{
    // The static initialiser runs once, registering the cleanup and creating the object. The
    // object is never deleted; only its pixmaps and renderers are dropped.
    static IconCaches* instance = [] {
        // Pixmaps and renderers go with the application object, not after it.
        qAddPostRoutine(dropCaches);
        return new IconCaches;
    }();
    return *instance;
}

void dropCaches()
{
    IconCaches& c = caches();
    c.pixmaps.clear();
    c.renderers.clear();
}

int roundHalfAway(qreal value)
{
    // std::lround rounds halves away from zero: 1.5 gives 2 and 2.5 gives 3.
    return int(std::lround(value));
}

QSvgRenderer* recolouredRenderer(const QString& name, const QColor& color)
{
    const QByteArray source = Theme::iconSource(name);
    // Returns null for a missing icon, and callers then draw nothing.
    if (source.isEmpty())
        return nullptr;
    IconCaches& c = caches();
    RendererKey key{name, color.rgb() | 0xff000000u};
    const auto found = c.renderers.find(key);
    if (found != c.renderers.end())
        return found->second.get();
    // When the cache is full it is emptied entirely rather than dropping a single entry.
    if (c.renderers.size() >= kRendererLimit)
        c.renderers.clear();
    QByteArray recoloured = source;
    // Every "currentColor" in the SVG becomes the opaque "#rrggbb" of the colour; alpha is applied
    // later, in paintIcon.
    recoloured.replace("currentColor", QColor::fromRgb(key.rgb).name(QColor::HexRgb).toLatin1());
    auto renderer = std::make_unique<QSvgRenderer>(recoloured);
    // Keeps a non-square drawing undistorted inside the target rectangle.
    renderer->setAspectRatioMode(Qt::KeepAspectRatio);
    return c.renderers.emplace(std::move(key), std::move(renderer)).first->second.get();
}

QColor iconColor(QIcon::Mode mode, QIcon::State state)
{
    using namespace Theme;
    // Colours are read from the current theme at each paint, so icons follow apply without being
    // recreated. The On state uses accent in Normal and Active, Disabled ignores the state, and
    // Selected uses accent in both states.
    switch (mode) {
    case QIcon::Normal:
        return color(state == QIcon::On ? accent : text);
    case QIcon::Active:
        return color(state == QIcon::On ? accent : textBright);
    case QIcon::Disabled:
        return color(textDisabled);
    case QIcon::Selected:
        return color(accent);
    }
    return color(text);
}

class ThemedIconEngine : public QIconEngine
{
public:
    explicit ThemedIconEngine(const QString& name) : m_name(name) {}
    ~ThemedIconEngine() override = default;

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        Theme::paintIcon(painter, rect, m_name, iconColor(mode, state));
    }
    // Drawings scale freely, so any requested size is reported as available.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return Theme::renderIconPixmap(m_name, size, 1.0, iconColor(mode, state));
    }
    QString key() const override { return QStringLiteral("qv-themed"); }
    QIconEngine* clone() const override { return new ThemedIconEngine(m_name); }
    QString iconName() override { return m_name; }
    bool isNull() override { return false; }
    // Converts a logical size to device pixels: 16x16 at scale 1.5 gives a 24x24 pixmap with ratio
    // 1.5, and each side is at least 1 pixel.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        const QSize device(std::max(1, roundHalfAway(size.width() * scale)),
                           std::max(1, roundHalfAway(size.height() * scale)));
        return Theme::renderIconPixmap(m_name, device, scale, iconColor(mode, state));
    }

private:
    QString m_name;
};

QPixmap renderAppPixmap(int pixels)
{
    QPixmap pixmap(pixels, pixels);
    pixmap.fill(Qt::transparent);
    // Reads app.svg on every call with no cache. An invalid file leaves a transparent pixmap.
    QSvgRenderer renderer(QStringLiteral(":/fy/app.svg"));
    if (renderer.isValid()) {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, pixels, pixels));
    }
    return pixmap;
}

} // namespace

namespace Theme {

QString iconPath(const QString& name)
{
    return QStringLiteral(":/fy/icons/%1.svg").arg(name);
}

bool hasIcon(const QString& name)
{
    initResources();
    // Resources are registered first, or the ":/fy" path would not exist.
    return QFile::exists(iconPath(name));
}

QByteArray iconSource(const QString& name)
{
    initResources();
    IconCaches& c = caches();
    const auto found = c.sources.constFind(name);
    if (found != c.sources.constEnd())
        return found.value();
    QByteArray bytes;
    QFile file(iconPath(name));
    if (file.open(QIODevice::ReadOnly)) {
        bytes = file.readAll();
    } else if (!c.reported.contains(name)) {
        c.reported.insert(name);
        qWarning("Icons: no icon named '%s'", name.toLocal8Bit().constData());
    }
    // Cached even when empty, so a missing icon is not retried.
    c.sources.insert(name, bytes);
    return bytes;
}

QIcon icon(const QString& name)
{
    // Returns a null QIcon for a missing name; a themed engine is only made for a source that
    // exists.
    if (iconSource(name).isEmpty())
        return {};
    return QIcon(new ThemedIconEngine(name));
}

void paintIcon(QPainter* painter, const QRectF& rect, const QString& name, const QColor& color)
{
    if (!painter)
        return;
    QSvgRenderer* renderer = recolouredRenderer(name, color);
    if (!renderer)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The SVG is recoloured with RGB only, so alpha is applied as opacity, multiplied with the
    // painter's current opacity. save and restore give the caller back its painter state.
    if (color.alpha() < 255)
        painter->setOpacity(painter->opacity() * color.alphaF());
    renderer->render(painter, rect);
    painter->restore();
}

QPixmap iconPixmap(const QString& name, int size, qreal devicePixelRatio, const QColor& color)
{
    // A size of 16 at ratio 1.25 gives 20 device pixels.
    const int pixels = std::max(1, roundHalfAway(size * devicePixelRatio));
    return renderIconPixmap(name, QSize(pixels, pixels), devicePixelRatio, color);
}

QPixmap renderIconPixmap(const QString& name, const QSize& devicePixels, qreal devicePixelRatio, const QColor& color)
{
    if (devicePixels.isEmpty() || iconSource(name).isEmpty())
        return {};
    IconCaches& c = caches();
    // The key looks like "check/32x32/" followed by the colour's ARGB as eight hex digits. The
    // ratio is not part of the key.
    const QString key = QStringLiteral("%1/%2x%3/%4")
                            .arg(name, QString::number(devicePixels.width()), QString::number(devicePixels.height()),
                                 QStringLiteral("%1").arg(color.rgba(), 8, 16, QLatin1Char(' ')));
    auto found = c.pixmaps.find(key);
    if (found == c.pixmaps.end()) {
        // Once the count passes iconPixmapCacheLimit, every cached pixmap is dropped before the
        // new one is added.
        if (c.pixmaps.size() > iconPixmapCacheLimit)
            c.pixmaps.clear();
        QPixmap pixmap(devicePixels);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paintIcon(&painter, QRectF(QPointF(0, 0), QSizeF(devicePixels)), name, color);
        painter.end();
        found = c.pixmaps.insert(key, pixmap);
    }
    // Setting another ratio copies the pixels; keep the copy, so repaints at one ratio share a single pixmap.
    if (found.value().devicePixelRatio() != devicePixelRatio)
        found.value().setDevicePixelRatio(devicePixelRatio);
    return found.value();
}

QIcon appIcon()
{
    initResources();
    QIcon result;
    // Each size is drawn separately from the SVG rather than scaled from a single bitmap.
    for (const int size : {16, 20, 24, 32, 40, 48, 64, 128, 256})
        result.addPixmap(renderAppPixmap(size), QIcon::Normal, QIcon::Off);
    return result;
}

QPixmap appPixmap(int size, qreal devicePixelRatio)
{
    initResources();
    // The pixel size is rounded the same way as in iconPixmap, and the ratio is then set so the
    // pixmap reports its logical size.
    QPixmap pixmap = renderAppPixmap(std::max(1, roundHalfAway(size * devicePixelRatio)));
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

int iconPixmapCacheSize()
{
    return int(caches().pixmaps.size());
}

void clearIconCaches()
{
    dropCaches();
}

} // namespace Theme
} // namespace qv::ui

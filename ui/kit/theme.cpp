/*
 * Keeps one table of dark and light colours per Role, indexed by the enum value, and the lookups
 * over it. apply stores the chosen theme in g_light, which color(Role) reads. It then installs
 * Fusion, the font, a palette and the style sheet, and emits ThemeNotifier::changed so widgets
 * hooked up by updateOnChange repaint. styleSheet replaces "@role@" placeholders with table
 * colours and image placeholders with PNG paths that themeImage renders into one temporary folder
 * per process. A post routine deletes that folder. initResources must run before any embedded icon
 * is read, so the entry points call it first.
 */
#include "ui/kit/theme.h"

#include "ui/kit/font_substitutions.h"
#include "ui/kit/theme_icons.h"
#include "ui/kit/theme_notifier.h"
#include "ui/kit/theme_p.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QWidget>

#include <array>

// Outside any namespace: the macro declares the generated registration function.
static void registerFyResources()
{
    Q_INIT_RESOURCE(fy_resources);
}

namespace qv::ui::Theme {

namespace {

// name is the role's placeholder text and roleName; dark and light are full ARGB values.
struct RoleEntry
{
    const char* name;
    QRgb dark;
    QRgb light;
};

constexpr QRgb opaque(QRgb rgb)
{
    // Sets the alpha byte to fully opaque so the table can list bare RGB. Entries that need their
    // own alpha, such as toastBackground, are written out as complete ARGB values.
    return 0xff000000u | rgb;
}

// Indexed by Role, so each entry's position must match its enum value. Nothing checks the order,
// and color() returns whatever sits at the index.
constexpr std::array<RoleEntry, roleCount> kRoles{{
    {"window", opaque(0x2b2b2b), opaque(0xf0f0f0)},
    {"panel", opaque(0x333333), opaque(0xe6e6e6)},
    {"panelHeader", opaque(0x3d3d3d), opaque(0xd6d6d6)},
    {"canvas", opaque(0x5e5e5e), opaque(0x9a9a9a)},
    {"input", opaque(0x1f1f1f), opaque(0xffffff)},
    {"text", opaque(0xd6d6d6), opaque(0x1e1e1e)},
    {"textDim", opaque(0x9c9c9c), opaque(0x5c5c5c)},
    {"textBright", opaque(0xffffff), opaque(0x000000)},
    {"textDisabled", opaque(0x6a6a6a), opaque(0xa0a0a0)},
    {"accent", opaque(0x3a8fd6), opaque(0x1f74c4)},
    {"accentText", opaque(0xffffff), opaque(0xffffff)},
    {"selection", opaque(0x2c68a0), opaque(0xa9cff2)},
    {"selectionText", opaque(0xffffff), opaque(0x000000)},
    {"border", opaque(0x1c1c1c), opaque(0xb0b0b0)},
    {"borderLight", opaque(0x585858), opaque(0xbebebe)},
    {"hover", opaque(0x484848), opaque(0xdadada)},
    {"pressed", opaque(0x262626), opaque(0xc4c4c4)},
    {"gridBackground", opaque(0x3a3a3a), opaque(0xc2c2c2)},
    {"gridCell", opaque(0x555555), opaque(0xcfcfcf)},
    {"gridCellSelected", opaque(0x7a7a7a), opaque(0xe9e9e9)},
    {"gridCellActive", opaque(0x9c9c9c), opaque(0xffffff)},
    {"labelRed", opaque(0xb53838), opaque(0xb53838)},
    {"labelYellow", opaque(0xe4d84c), opaque(0xe4d84c)},
    {"labelAqua", opaque(0xa9cbc7), opaque(0xa9cbc7)},
    {"labelPink", opaque(0xe5bcc9), opaque(0xe5bcc9)},
    {"labelLavender", opaque(0xa9a9ca), opaque(0xa9a9ca)},
    {"labelPeach", opaque(0xe7c19e), opaque(0xe7c19e)},
    {"labelSeaFoam", opaque(0xb3c7b3), opaque(0xb3c7b3)},
    {"labelBlue", opaque(0x677de0), opaque(0x677de0)},
    {"labelGreen", opaque(0x4aa44c), opaque(0x4aa44c)},
    {"labelPurple", opaque(0x8e2c9a), opaque(0x8e2c9a)},
    {"labelOrange", opaque(0xe8920d), opaque(0xe8920d)},
    {"labelBrown", opaque(0x7f452a), opaque(0x7f452a)},
    {"labelFuchsia", opaque(0xf46dd6), opaque(0xf46dd6)},
    {"labelCyan", opaque(0x3da2a5), opaque(0x3da2a5)},
    {"labelSandstone", opaque(0xa89677), opaque(0xa89677)},
    {"labelDarkGreen", opaque(0x1e401e), opaque(0x1e401e)},
    {"histogramBackground", opaque(0x1e1e1e), opaque(0x2a2a2a)},
    {"histogramRed", opaque(0xd8463c), opaque(0xd8463c)},
    {"histogramGreen", opaque(0x3db54c), opaque(0x3db54c)},
    {"histogramBlue", opaque(0x3f6fe0), opaque(0x3f6fe0)},
    {"histogramLuma", opaque(0xb4b4b4), opaque(0xb4b4b4)},
    {"sliderGroove", opaque(0x1a1a1a), opaque(0xb4b4b4)},
    {"sliderHandle", opaque(0xcfcfcf), opaque(0x4a4a4a)},
    {"warning", opaque(0xe0a030), opaque(0xb87400)},
    {"error", opaque(0xd64545), opaque(0xc23030)},
    {"success", opaque(0x4caf50), opaque(0x2e8b34)},
    {"toastBackground", 0xf0141414u, 0xf0323232u},
    {"toastText", opaque(0xf2f2f2), opaque(0xf2f2f2)},
    {"timelineRow", opaque(0x2e2e2e), opaque(0xe2e2e2)},
    {"timelineRowAlt", opaque(0x343434), opaque(0xdadada)},
    {"timelineRuler", opaque(0x3d3d3d), opaque(0xd0d0d0)},
    {"layerBar", opaque(0x7d8794), opaque(0x8c97a6)},
    {"workArea", opaque(0x8a8a8a), opaque(0x7a7a7a)},
    {"cachedFrames", opaque(0x3fae4d), opaque(0x2f9a3d)},
    {"currentTime", opaque(0x4aa8ff), opaque(0x1668c4)},
    {"keyframe", opaque(0xb8b8b8), opaque(0x5a5a5a)},
    {"keyframeSelected", opaque(0x4aa8ff), opaque(0x1668c4)},
    {"graphGrid", opaque(0x4a4a4a), opaque(0xc4c4c4)},
    {"marker", opaque(0xe0a030), opaque(0xc98a10)},
    {"expressionText", opaque(0xe8695c), opaque(0xc0392b)},
    {"transparencyLight", opaque(0x8c8c8c), opaque(0xffffff)},
    {"transparencyDark", opaque(0x6e6e6e), opaque(0xcccccc)},
}};
// With fewer initialisers than roleCount, the trailing entries are zero-filled and the last name
// is null, so this check catches a short table. Too many initialisers fail to compile on their
// own.
static_assert(kRoles.back().name != nullptr, "one entry per role");

// QT_TRANSLATE_NOOP only marks the texts for extraction; labelName translates them when called.
// The order follows labelRed through labelDarkGreen.
constexpr std::array<const char*, 16> kLabelNames{
    QT_TRANSLATE_NOOP("qv::ui::Theme", "Red"),       QT_TRANSLATE_NOOP("qv::ui::Theme", "Yellow"),
    QT_TRANSLATE_NOOP("qv::ui::Theme", "Aqua"),      QT_TRANSLATE_NOOP("qv::ui::Theme", "Pink"),
    QT_TRANSLATE_NOOP("qv::ui::Theme", "Lavender"),  QT_TRANSLATE_NOOP("qv::ui::Theme", "Peach"),
    QT_TRANSLATE_NOOP("qv::ui::Theme", "Sea Foam"),  QT_TRANSLATE_NOOP("qv::ui::Theme", "Blue"),
    QT_TRANSLATE_NOOP("qv::ui::Theme", "Green"),     QT_TRANSLATE_NOOP("qv::ui::Theme", "Purple"),
    QT_TRANSLATE_NOOP("qv::ui::Theme", "Orange"),    QT_TRANSLATE_NOOP("qv::ui::Theme", "Brown"),
    QT_TRANSLATE_NOOP("qv::ui::Theme", "Fuchsia"),   QT_TRANSLATE_NOOP("qv::ui::Theme", "Cyan"),
    QT_TRANSLATE_NOOP("qv::ui::Theme", "Sandstone"), QT_TRANSLATE_NOOP("qv::ui::Theme", "Dark Green"),
};

// The theme from the last apply; color(Role) and isLight read it. It starts dark.
bool g_light = false;

bool validRole(Role role)
{
    // Role is an int enum, so cast values outside 0..roleCount-1 are caught here before they index
    // the table.
    return role >= 0 && role < roleCount;
}

// Created on first use by themeImageFolder and owned here until removeImageFolder runs.
QTemporaryDir* g_imageFolder = nullptr;

void removeImageFolder()
{
    // Runs as a Qt post routine. Deleting the QTemporaryDir removes the folder and the PNGs in it.
    delete g_imageFolder;
    g_imageFolder = nullptr;
}

// #rrggbb when opaque, #aarrggbb otherwise, as Qt's style sheets read them.
QString colorText(const QColor& color)
{
    // A translucent colour keeps its alpha: toastBackground prints as "#f0141414".
    return color.name(color.alpha() == 255 ? QColor::HexRgb : QColor::HexArgb);
}

void writeIconImage(const QString& path, const QString& iconName, const QColor& color, int pixels)
{
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it is cleared before the icon is drawn on it.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintIcon(&painter, QRectF(0, 0, pixels, pixels), iconName, color);
    painter.end();
    // The result of save is ignored. If it fails, no file exists, so themeImage tries again on the
    // next request.
    image.save(path, "PNG");
}

} // namespace

void initResources()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    registerFyResources();
}

void apply(QApplication* app, bool light)
{
    // g_light changes before the notification at the end, so handlers that call color(Role) see
    // the new theme.
    initResources();
    g_light = light;
    // If Fusion cannot be created, the current style stays.
    if (QStyle* style = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(style);
    QApplication::setFont(uiFont());

    QPalette palette;
    // Writes the colour into all colour groups. The Disabled overrides below must come after these
    // calls or they would be overwritten.
    const auto set = [&](QPalette::ColorRole paletteRole, Role role) {
        palette.setColor(QPalette::All, paletteRole, color(role, light));
    };
    set(QPalette::Window, window);
    set(QPalette::WindowText, text);
    set(QPalette::Text, text);
    set(QPalette::ButtonText, text);
    set(QPalette::ToolTipText, text);
    set(QPalette::Base, input);
    set(QPalette::AlternateBase, panel);
    set(QPalette::Button, panelHeader);
    set(QPalette::ToolTipBase, panelHeader);
    set(QPalette::BrightText, textBright);
    set(QPalette::Highlight, selection);
    set(QPalette::HighlightedText, selectionText);
    set(QPalette::Link, accent);
    set(QPalette::PlaceholderText, textDisabled);
    set(QPalette::Light, borderLight);
    set(QPalette::Mid, borderLight);
    set(QPalette::Midlight, hover);
    set(QPalette::Dark, border);
    set(QPalette::Shadow, border);
    // Only the three text roles get a disabled colour; every other role looks the same when
    // disabled.
    const QColor disabledText = color(textDisabled, light);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, disabledText);
    palette.setColor(QPalette::Disabled, QPalette::Text, disabledText);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, disabledText);
    QApplication::setPalette(palette);

    // A null app skips only the style sheet. Style, font and palette are static QApplication
    // settings and still apply.
    if (app)
        app->setStyleSheet(styleSheet(light));
    emit ThemeNotifier::instance()->changed();
}

bool isLight()
{
    return g_light;
}

QColor color(Role role)
{
    return color(role, g_light);
}

QColor color(Role role, bool light)
{
    // An out-of-range role gives an invalid QColor, not a crash.
    if (!validRole(role))
        return {};
    const RoleEntry& entry = kRoles[role];
    return QColor::fromRgba(light ? entry.light : entry.dark);
}

QString roleName(Role role)
{
    return validRole(role) ? QString::fromLatin1(kRoles[role].name) : QString();
}

QColor labelColor(int label)
{
    if (label < 1 || label > 16)
        return {};
    // Relies on the 16 label roles being consecutive in the enum: label 1 maps to labelRed and 16
    // to labelDarkGreen.
    return color(Role(labelRed + label - 1));
}

QString labelName(int label)
{
    if (label < 1 || label > 16)
        return QCoreApplication::translate("qv::ui::Theme", "None");
    return QCoreApplication::translate("qv::ui::Theme", kLabelNames[label - 1]);
}

QFont uiFont()
{
    // Runs on every call. smallFont and demiBoldFont start from uiFont, so all three pass through
    // it.
    installFontSubstitutions();
    QFont font(QStringLiteral("Segoe UI"));
    font.setPointSize(9);
    return font;
}

QFont smallFont()
{
    QFont font = uiFont();
    font.setPointSize(8);
    return font;
}

QFont demiBoldFont()
{
    QFont font = uiFont();
    font.setWeight(QFont::DemiBold);
    return font;
}

ThemeNotifier* notifier()
{
    return ThemeNotifier::instance();
}

void updateOnChange(QWidget* widget)
{
    if (!widget)
        return;
    // The widget is the connection context, so the connection ends when the widget is destroyed.
    // Each call adds another connection, so calling twice repaints twice.
    QObject::connect(ThemeNotifier::instance(), &ThemeNotifier::changed, widget, [widget] { widget->update(); });
}

QString fillRoleColors(QString sheet, bool light)
{
    for (int role = 0; role < roleCount; ++role) {
        // The '@' on both sides keeps "@text@" from matching inside "@textDim@".
        const QString placeholder = QLatin1Char('@') + QLatin1String(kRoles[role].name) + QLatin1Char('@');
        sheet.replace(placeholder, colorText(color(Role(role), light)));
    }
    return sheet;
}

QString styleSheet(bool light)
{
    initResources();
    // Colour placeholders are filled first, then each image placeholder is replaced with the path
    // of a PNG drawn in its role's colour.
    QString sheet = fillRoleColors(styleSheetTemplate(), light);
    struct Image
    {
        const char* placeholder;
        const char* icon;
        Role role;
        int size;
    };
    // Sizes are the logical pixel sizes passed to themeImage, which also writes a twin at twice
    // the size.
    static constexpr Image images[] = {
        {"@img-check@", "check", text, 16},
        {"@img-check-accent@", "check", accentText, 13},
        {"@img-up@", "chevron-up", textDim, 10},
        {"@img-down@", "chevron-down", textDim, 12},
    };
    for (const Image& image : images) {
        sheet.replace(QLatin1String(image.placeholder),
                      themeImage(QLatin1String(image.icon), image.role, light, image.size));
    }
    return sheet;
}

QString themeImageFolder()
{
    if (!g_imageFolder) {
        // QTemporaryDir fills in the XXXXXX part. The cleanup routine is registered once, when the
        // folder is first created.
        g_imageFolder = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/fy-theme-XXXXXX"));
        qAddPostRoutine(removeImageFolder);
    }
    // Gives an empty string when the folder could not be made.
    return g_imageFolder->isValid() ? g_imageFolder->path() : QString();
}

QString themeImage(const QString& iconName, Role role, bool light, int size)
{
    // The name holds the theme letter, icon and role, such as "d-check-text", but not the size.
    // The first size written for a given icon, role and theme is the one kept for the rest of the
    // process.
    const QString base =
        QStringLiteral("%1/%2-%3-%4")
            .arg(themeImageFolder(), light ? QStringLiteral("l") : QStringLiteral("d"), iconName, roleName(role));
    const QString path = base + QStringLiteral(".png");
    // Files are written only when missing, so later style sheets reuse them.
    if (!QFileInfo::exists(path)) {
        const QColor ink = color(role, light);
        writeIconImage(path, iconName, ink, size);
        // The "@2x" file is drawn at twice the pixels with the same colour.
        writeIconImage(base + QStringLiteral("@2x.png"), iconName, ink, size * 2);
    }
    return path;
}

} // namespace qv::ui::Theme

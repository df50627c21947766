/*
 * Builds three gallery pages from the theme: every colour role as a swatch, every icon found in
 * the icon resource directory, and a column of stock Qt widgets. Swatch and IconCell are small
 * fixed-size widgets that read Theme on each paint event. namedCell pairs either one with a
 * small-font label. iconNames lists the icon resources by base name; the icons page uses it, and
 * the header also declares it for other callers.
 */
#include "gallery/gallery_pages.h"

#include "ui/kit/theme.h"
#include "ui/kit/theme_icons.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qv::test::gallery {

namespace {

using namespace qv::ui;

class Swatch : public QWidget
{
public:
    explicit Swatch(Theme::Role role) : m_role(role)
    {
        setFixedSize(28, 14);
        Theme::updateOnChange(this);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The dark transparency colour goes down first, so a role with alpha shows how it reads
        // over a dark base rather than over whatever lies behind the widget.
        painter.fillRect(rect(), Theme::color(Theme::transparencyDark));
        painter.fillRect(rect(), Theme::color(m_role));
        painter.setPen(Theme::color(Theme::border));
        // Shrinking by one pixel keeps the right and bottom edges of the 1 pixel border inside the
        // 28x14 widget.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }

private:
    Theme::Role m_role;
};

class IconCell : public QWidget
{
public:
    explicit IconCell(const QString& name) : m_name(name)
    {
        setFixedSize(16, 16);
        Theme::updateOnChange(this);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        Theme::paintIcon(&painter, rect(), m_name, Theme::color(Theme::text));
    }

private:
    QString m_name;
};

// A sample and its name in the small font.
QHBoxLayout* namedCell(QWidget* sample, const QString& text, bool dim)
{
    auto* cell = new QHBoxLayout;
    cell->setSpacing(5);
    cell->addWidget(sample);
    auto* name = new QLabel(text);
    name->setFont(Theme::smallFont());
    // A dynamic property for style sheet selectors to match; it is set here, before the label is
    // shown and styled.
    name->setProperty("dim", dim);
    cell->addWidget(name, 1);
    return cell;
}

} // namespace

QStringList iconNames()
{
    // initResources runs ahead of the directory listing, which depends on the icon resources being
    // present.
    Theme::initResources();
    QStringList names;
    QDirIterator it(QStringLiteral(":/fy/icons"));
    while (it.hasNext())
        names.append(QFileInfo(it.next()).completeBaseName());
    // Sorted so the order does not depend on how the resource system lists files.
    names.sort();
    return names;
}

QWidget* rolesPage()
{
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(2);
    // Column-major fill: role r goes to row r % 21, column r / 21, so role 25 lands in row 4 of
    // the second column.
    constexpr int rows = 21;
    for (int role = 0; role < Theme::roleCount; ++role) {
        grid->addLayout(namedCell(new Swatch(Theme::Role(role)), Theme::roleName(Theme::Role(role)), false),
                        role % rows, role / rows);
    }
    return page;
}

QWidget* iconsPage()
{
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(3);
    // Row-major fill, six to a row: icon 13 goes to row 2, column 1.
    constexpr int columns = 6;
    const QStringList names = iconNames();
    for (int i = 0; i < names.size(); ++i)
        grid->addLayout(namedCell(new IconCell(names[i]), names[i], true), i / columns, i % columns);
    return page;
}

QWidget* widgetsPage()
{
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);

    auto* buttons = new QHBoxLayout;
    auto* push = new QPushButton(QStringLiteral("Push"));
    push->setDefault(true);
    buttons->addWidget(push);
    auto* disabledPush = new QPushButton(QStringLiteral("Disabled"));
    disabledPush->setEnabled(false);
    buttons->addWidget(disabledPush);
    // Every tool button is checkable; only tool-pen starts checked and only lock is disabled, so
    // one row shows the off, on and disabled states.
    for (const char* name : {"play", "pause", "stop", "tool-pen", "eye", "lock"}) {
        auto* tool = new QToolButton;
        tool->setIcon(Theme::icon(QString::fromLatin1(name)));
        tool->setIconSize(QSize(16, 16));
        tool->setCheckable(true);
        tool->setChecked(qstrcmp(name, "tool-pen") == 0);
        tool->setEnabled(qstrcmp(name, "lock") != 0);
        buttons->addWidget(tool);
    }
    buttons->addStretch(1);
    column->addLayout(buttons);

    auto* inputs = new QHBoxLayout;
    auto* line = new QLineEdit(QStringLiteral("Line edit"));
    inputs->addWidget(line);
    auto* spin = new QSpinBox;
    spin->setValue(42);
    inputs->addWidget(spin);
    auto* combo = new QComboBox;
    combo->addItems({QStringLiteral("Combo box"), QStringLiteral("Second")});
    inputs->addWidget(combo);
    column->addLayout(inputs);

    auto* checks = new QHBoxLayout;
    auto* check = new QCheckBox(QStringLiteral("Checked"));
    check->setChecked(true);
    checks->addWidget(check);
    checks->addWidget(new QCheckBox(QStringLiteral("Unchecked")));
    auto* radio = new QRadioButton(QStringLiteral("Radio"));
    radio->setChecked(true);
    checks->addWidget(radio);
    auto* disabledCheck = new QCheckBox(QStringLiteral("Disabled"));
    disabledCheck->setEnabled(false);
    checks->addWidget(disabledCheck);
    checks->addStretch(1);
    column->addLayout(checks);

    auto* labels = new QHBoxLayout;
    labels->addWidget(new QLabel(QStringLiteral("Label")));
    auto* dim = new QLabel(QStringLiteral("Dim label"));
    dim->setProperty("dim", true);
    labels->addWidget(dim);
    auto* warning = new QLabel(QStringLiteral("Warning label"));
    // The role property, like dim above, lets the style sheet pick out warning and error text.
    warning->setProperty("role", QStringLiteral("warning"));
    labels->addWidget(warning);
    auto* error = new QLabel(QStringLiteral("Error label"));
    error->setProperty("role", QStringLiteral("error"));
    labels->addWidget(error);
    labels->addStretch(1);
    column->addLayout(labels);

    auto* progress = new QProgressBar;
    progress->setValue(60);
    progress->setTextVisible(false);
    column->addWidget(progress);

    auto* tabs = new QTabBar;
    tabs->addTab(QStringLiteral("Tab one"));
    tabs->addTab(QStringLiteral("Tab two"));
    column->addWidget(tabs);

    auto* tree = new QTreeWidget;
    tree->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Type")});
    tree->setAlternatingRowColors(true);
    tree->setRootIsDecorated(false);
    const struct
    {
        const char* icon;
        const char* name;
        const char* type;
    } items[] = {{"comp", "Main comp", "Composition"},
                 {"footage-video", "clip.mp4", "Video"},
                 {"footage-still", "plate.png", "Still"},
                 {"footage-audio", "music.wav", "Audio"},
                 {"folder", "Solids", "Folder"}};
    for (const auto& item : items) {
        auto* row = new QTreeWidgetItem(tree, {QString::fromLatin1(item.name), QString::fromLatin1(item.type)});
        row->setIcon(0, Theme::icon(QString::fromLatin1(item.icon)));
    }
    // Row 1, clip.mp4, becomes current so the selection colour shows against the alternating rows.
    tree->setCurrentItem(tree->topLevelItem(1));
    tree->setFixedHeight(130);
    column->addWidget(tree);
    column->addStretch(1);
    return page;
}

} // namespace qv::test::gallery

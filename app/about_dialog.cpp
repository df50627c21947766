/*
 * Builds the about dialog's widgets once, in the constructor, and keeps no state afterwards. The
 * layout is a header row, with the application pixmap beside a column of name, version and
 * description, followed by a rich-text label of licence links, the library notice, a credits line
 * and a Close button. The static licenseLinks looks for the two licence files in the executable's
 * folder and turns each one found into an escaped file link. The label then opens those links
 * itself. Every widget is parented to the dialog, so the dialog owns them.
 */
#include "app/about_dialog.h"

#include "ui/kit/panel_helpers.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_icons.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QStringList>
#include <QUrl>
#include <QVBoxLayout>

namespace qv::ui {

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("aboutDialog"));
    setWindowTitle(tr("About Quorvane Frayline"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 16);
    layout->setSpacing(8);

    auto* header = new QHBoxLayout;
    auto* picture = new QLabel(this);
    picture->setPixmap(Theme::appPixmap(64, devicePixelRatioF()));
    header->addWidget(picture, 0, Qt::AlignTop);
    header->addSpacing(16);
    auto* column = new QVBoxLayout;
    auto* name = new QLabel(tr("Quorvane Frayline"), this);
    QFont nameFont = Theme::demiBoldFont();
    // The program name is set 5 points above the demi-bold theme font; for example, a 9-point
    // theme font gives a 14-point name.
    nameFont.setPointSizeF(nameFont.pointSizeF() + 5);
    name->setFont(nameFont);
    column->addWidget(name);
    auto* version = new QLabel(tr("Version %1").arg(QCoreApplication::applicationVersion()), this);
    version->setObjectName(QStringLiteral("aboutVersion"));
    // Plain text, so the version string taken from the application metadata is never parsed as
    // markup.
    version->setTextFormat(Qt::PlainText);
    column->addWidget(version);
    column->addSpacing(8);
    auto* description = new QLabel(tr("Motion graphics and compositing of the Quorvane suite.") + QLatin1Char('\n') +
                                       tr("Your footage is never modified."),
                                   this);
    description->setWordWrap(true);
    column->addWidget(description);
    header->addLayout(column, 1);
    layout->addLayout(header);

    // The links are looked up next to the executable. When neither file exists, the label gets
    // empty text but still takes its place in the layout.
    auto* links = new QLabel(licenseLinks(QCoreApplication::applicationDirPath()), this);
    links->setObjectName(QStringLiteral("aboutLinks"));
    links->setTextFormat(Qt::RichText);
    links->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse |
                                   Qt::LinksAccessibleByKeyboard);
    // With external links enabled, a click opens the file URL through the desktop instead of only
    // emitting linkActivated.
    links->setOpenExternalLinks(true);
    layout->addWidget(links);

    QLabel* notice = dimmedCaption(tr("This software uses libraries from the FFmpeg project under the LGPLv2.1. They "
                                      "are separate shared libraries next to the application and can be replaced."),
                                   this);
    notice->setObjectName(QStringLiteral("aboutFfmpeg"));
    notice->setMinimumWidth(440);
    layout->addWidget(notice);
    layout->addWidget(dimmedCaption(tr("Built with Qt and FFmpeg."), this));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // The Close button has the reject role, so its rejected signal closes the dialog through
    // reject().
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// The two files are checked in a fixed order, and any path that is not a regular file is skipped.
// With only LICENSE.txt present, the result is a single anchor with no separator. With both
// present, the two anchors are joined.
QString AboutDialog::licenseLinks(const QString& folder)
{
    const QDir dir(folder);
    const QList<QPair<QString, QString>> files = {
        {QStringLiteral("LICENSE.txt"), tr("License Agreement")},
        {QStringLiteral("THIRD-PARTY-NOTICES.txt"), tr("Third-Party Notices")},
    };
    QStringList links;
    for (const auto& [file, label] : files) {
        const QString path = dir.filePath(file);
        if (!QFileInfo(path).isFile())
            continue;
        // The folder may hold any character; both parts are escaped for the rich-text label.
        links << QStringLiteral("<a href=\"%1\">%2</a>")
                     .arg(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded).toHtmlEscaped(),
                          label.toHtmlEscaped());
    }
    // The separator is a middle dot with non-breaking spaces on each side, so it never wraps apart
    // from its neighbours. An empty list joins to an empty string.
    return links.join(QStringLiteral(" &nbsp;·&nbsp; "));
}

} // namespace qv::ui

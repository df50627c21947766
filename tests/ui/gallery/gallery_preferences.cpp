#include "gallery/gallery_pages.h"

#include "app/preferences_dialog.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QVBoxLayout>

namespace qv::test::gallery {

namespace {

// One Preferences window drawn in place on the page given, inside a titled frame.
QGroupBox* preferencesFrame(const QString& title, const ui::Preferences& record, const QString& pageId)
{
    auto* box = new QGroupBox(title);
    auto* layout = new QVBoxLayout(box);
    auto* dialog = new ui::PreferencesDialog(record, box);
    dialog->setWindowFlags(Qt::Widget);
    dialog->selectPage(pageId);
    layout->addWidget(dialog);
    return box;
}

} // namespace

QWidget* preferencesPage()
{
    // A fixed machine, so the cache text and the memory row read the same everywhere.
    ui::PreferencesDialog::setInstalledMemoryForTesting(qint64(6) * 1024 * 1024 * 1024);
    ui::Preferences custom;
    custom.cacheMemoryMb = 1536;
    custom.autosaveEnabled = false;
    custom.audioOutputDevice = QStringLiteral("usb-headset");

    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(12);
    grid->addWidget(preferencesFrame(QStringLiteral("General"), ui::Preferences(), QStringLiteral("general")), 0, 0);
    grid->addWidget(preferencesFrame(QStringLiteral("Previews, 1.5 GB of 6 GB"), custom, QStringLiteral("previews")), 0,
                    1);
    grid->addWidget(preferencesFrame(QStringLiteral("Labels"), ui::Preferences(), QStringLiteral("display")), 1, 0);
    grid->addWidget(
        preferencesFrame(QStringLiteral("Memory && Performance"), ui::Preferences(), QStringLiteral("performance")), 1,
        1);
    ui::PreferencesDialog::setInstalledMemoryForTesting(-1);
    return page;
}

} // namespace qv::test::gallery

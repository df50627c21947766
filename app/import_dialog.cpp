/*
 * Adapts the Qt file dialog for choosing footage and provides two file-name helpers. The
 * constructor forces the non-native dialog so it can append a row of options to the dialog's grid
 * layout. It also restores the last folder and both check boxes from QSettings, and calls
 * updateSequenceHint whenever the current file or selection changes. updateSequenceHint enables
 * "Image sequence" only while a selected existing file is a numbered still, and options() honours
 * the box only while it is enabled. The caller reads pickedFiles and options and calls
 * rememberSettings; nothing is imported here.
 */
#include "app/import_dialog.h"

#include "services/footage_import.h"
#include "services/footage_manager.h"
#include "services/settings.h"
#include "ui/kit/panel_helpers.h"
#include "ui/kit/theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStandardPaths>

#include <algorithm>

namespace qv::ui {

namespace {

// Keys read by the constructor and written by rememberSettings. Renaming one drops the value
// already stored under it.
constexpr const char* kImportFolderKey = "import/dialogFolder";
constexpr const char* kImportSequenceKey = "import/dialogSequence";
constexpr const char* kImportAlphabeticalKey = "import/dialogAlphabetical";

// Lower-case suffixes, built once. isNumberedStill lower-cases the file's suffix before looking it
// up.
const QStringList& sequenceStillSuffixes()
{
    static const QStringList suffixes = {
        QStringLiteral("png"),  QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("tif"),
        QStringLiteral("tiff"), QStringLiteral("bmp"), QStringLiteral("webp"), QStringLiteral("exr"),
        QStringLiteral("tga"),  QStringLiteral("dpx"),
    };
    return suffixes;
}

} // namespace

bool isNumberedStill(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    // The last dot splits the name, so "a.b.0001.png" gives suffix "png" and base "a.b.0001". A
    // name without a dot is never a numbered still.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    if (!sequenceStillSuffixes().contains(name.mid(dot + 1).toLower()))
        return false;
    static const QRegularExpression trailingDigits(QStringLiteral("[0-9]+$"));
    // The base must end in at least one digit. "shot_0001.png" and "0001.png" match;
    // "shot_v2a.png" does not, and neither does ".png", whose base is empty.
    return trailingDigits.match(name.left(dot)).hasMatch();
}

bool fileNameLess(const QString& a, const QString& b)
{
    // Only the file names are compared, so "/b/a.png" sorts before "/a/b.png". Names that differ
    // only in case compare equal, and std::sort leaves their relative order unspecified.
    return QFileInfo(a).fileName().compare(QFileInfo(b).fileName(), Qt::CaseInsensitive) < 0;
}

ImportDialog::ImportDialog(QWidget* parent) : QFileDialog(parent, QString(), QString(), QString())
{
    setObjectName(QStringLiteral("importDialog"));
    setWindowTitle(tr("Import File"));
    // Only the non-native dialog has a Qt layout and child widgets, which the options row and the
    // splitter sizing below rely on.
    setOption(QFileDialog::DontUseNativeDialog, true);
    setFileMode(QFileDialog::ExistingFiles);
    setAcceptMode(QFileDialog::AcceptOpen);
    setNameFilters(services::FootageManager::importFileFilters());
    setLabelText(QFileDialog::Accept, tr("Import"));

    QSettings settings;
    const QString folder = settings.value(QLatin1String(kImportFolderKey)).toString();
    // The stored folder is used only if it is still a directory; otherwise the dialog opens in the
    // user's Movies location.
    setDirectory(!folder.isEmpty() && QFileInfo(folder).isDir()
                     ? folder
                     : QStandardPaths::writableLocation(QStandardPaths::MoviesLocation));

    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("import.options"));
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 4, 0, 0);
    rowLayout->setSpacing(8);
    auto* asLabel = new QLabel(tr("Import As:"), row);
    m_importAs = new QComboBox(row);
    m_importAs->setObjectName(QStringLiteral("import.as"));
    m_importAs->addItem(tr("Footage"));
    m_importAs->addItem(tr("Composition"));
    // Item 1 is the "Composition" entry added just above. The cast is checked because the combo
    // box's model is only expected to be a QStandardItemModel.
    if (auto* model = qobject_cast<QStandardItemModel*>(m_importAs->model())) {
        QStandardItem* composition = model->item(1);
        composition->setEnabled(false);
        composition->setToolTip(tr("Importing files as compositions is not available yet."));
    }
    asLabel->setBuddy(m_importAs);
    m_sequence = new QCheckBox(tr("Image sequence"), row);
    m_sequence->setObjectName(QStringLiteral("import.sequence"));
    // With nothing stored, "Image sequence" starts checked and "Force alphabetical order" starts
    // unchecked.
    m_sequence->setChecked(settings.value(QLatin1String(kImportSequenceKey), true).toBool());
    m_sequence->setToolTip(tr("Import the numbered files of the picked still as one footage item."));
    m_alphabetical = new QCheckBox(tr("Force alphabetical order"), row);
    m_alphabetical->setObjectName(QStringLiteral("import.alphabetical"));
    m_alphabetical->setChecked(settings.value(QLatin1String(kImportAlphabeticalKey), false).toBool());
    m_alphabetical->setToolTip(tr("Import the picked files in name order instead of the order they were picked in."));
    m_hint = new QLabel(row);
    m_hint->setObjectName(QStringLiteral("import.hint"));
    setPaletteColor(m_hint, QPalette::WindowText, Theme::textDim);
    rowLayout->addWidget(asLabel);
    rowLayout->addWidget(m_importAs);
    rowLayout->addWidget(m_sequence);
    rowLayout->addWidget(m_alphabetical);
    rowLayout->addWidget(m_hint, 1);
    // The row is appended as a new last row spanning every column. If the layout is not a grid,
    // the row stays an unplaced child widget.
    if (auto* grid = qobject_cast<QGridLayout*>(layout()))
        grid->addWidget(row, grid->rowCount(), 0, 1, grid->columnCount());

    connect(this, &QFileDialog::currentChanged, this, &ImportDialog::updateSequenceHint);
    connect(this, &QFileDialog::filesSelected, this, &ImportDialog::updateSequenceHint);
    // The initial call sets the box's enabled state before any selection signal arrives.
    updateSequenceHint();

    resize(960, 600);
    // The sidebar gets 170 pixels and the file view 790 pixels of the 960-pixel width.
    if (auto* splitter = findChild<QSplitter*>())
        splitter->setSizes({170, 790});
}

QStringList ImportDialog::pickedFiles() const
{
    QStringList files;
    for (const QString& file : selectedFiles())
        files << QFileInfo(file).absoluteFilePath();
    // The sort uses fileNameLess, so files from different folders are merged by name alone.
    if (m_alphabetical->isChecked())
        std::sort(files.begin(), files.end(), fileNameLess);
    return files;
}

services::ImportOptions ImportDialog::options() const
{
    services::ImportOptions options;
    // A checked but disabled box counts as off. For example, selecting only movie files while the
    // box is checked gives sequences = false.
    options.sequences = m_sequence->isEnabled() && m_sequence->isChecked();
    return options;
}

void ImportDialog::rememberSettings() const
{
    QSettings settings;
    settings.setValue(QLatin1String(kImportSequenceKey), m_sequence->isChecked());
    settings.setValue(QLatin1String(kImportAlphabeticalKey), m_alphabetical->isChecked());
    // Stores the folder shown at the moment of the call, which is not necessarily the folder of
    // the picked files.
    settings.setValue(QLatin1String(kImportFolderKey), directory().absolutePath());
    services::settings::finishWrite(settings);
}

void ImportDialog::updateSequenceHint()
{
    const QStringList files = selectedFiles();
    const bool numbered = std::any_of(files.cbegin(), files.cend(), [](const QString& file) {
        const QFileInfo info(file);
        // isFile() rules out folders and typed names that do not exist; the suffix and digit test
        // then decides.
        return info.isFile() && isNumberedStill(file);
    });
    m_sequence->setEnabled(numbered);
    m_hint->setText(numbered ? tr("Numbered stills: the whole run is imported as one item.") : QString());
}

} // namespace qv::ui

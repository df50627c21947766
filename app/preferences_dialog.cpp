/*
 * A dialog that edits a Preferences record across eleven pages, chosen from a list beside a
 * stacked widget. The list and the stack stay in step because addPage appends to both together.
 * The constructor builds every page, then fills the widgets from the given record with
 * setPreferences, and preferences() reads them back into a fresh record. OK and Apply both emit
 * applied, and OK then also closes the dialog, so a slot connected to applied can read
 * preferences(). The cache limit is held on a slider in 256 MB steps whose upper bound depends on
 * the installed memory, read once per dialog.
 */
#include "app/preferences_dialog.h"

#include "app/main_window.h"
#include "services/output_module_templates.h"
#include "services/physical_memory.h"
#include "services/settings.h"
#include "ui/kit/color_button.h"
#include "ui/kit/file_dialogs.h"
#include "ui/kit/panel_helpers.h"
#include "ui/kit/theme.h"

#include <QAudioDevice>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMediaDevices>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableWidget>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>

namespace qv::ui {

namespace {

// Rows of the label table, one for each of the sixteen labels a Preferences record keeps.
constexpr int kPrefsLabelCount = 16;
// Bytes in a mebibyte, used to turn slider steps and memory figures from megabytes into bytes.
constexpr qint64 kPrefsMebibyte = 1024 * 1024;
// Size of one cache-slider step. A cacheMemoryMb produced by preferences() is always a multiple of
// it.
constexpr int kPrefsCacheStepMb = 256;

// Negative: the machine's own figure.
std::atomic<qint64> prefsMemoryStandIn{-1};

// Pairs a page id with its untranslated title. QT_TRANSLATE_NOOP only marks the text, and
// pageTitle translates it at run time under the same PreferencesDialog context.
struct PrefsPageTitle
{
    const char* id;
    const char* title;
};

// pageIds returns ids in this order. addPage looks titles up here by id, so the order of pages on
// screen comes from the constructor's build calls, not from this table.
const PrefsPageTitle kPrefsPageTitles[] = {
    {"general", QT_TRANSLATE_NOOP("qv::ui::PreferencesDialog", "General")},
    {"previews", QT_TRANSLATE_NOOP("qv::ui::PreferencesDialog", "Previews")},
    {"display", QT_TRANSLATE_NOOP("qv::ui::PreferencesDialog", "Display")},
    {"import", QT_TRANSLATE_NOOP("qv::ui::PreferencesDialog", "Import")},
    {"output", QT_TRANSLATE_NOOP("qv::ui::PreferencesDialog", "Output")},
    {"grids", QT_TRANSLATE_NOOP("qv::ui::PreferencesDialog", "Grids & Guides")},
    {"autosave", QT_TRANSLATE_NOOP("qv::ui::PreferencesDialog", "Auto-Save")},
    {"performance", QT_TRANSLATE_NOOP("qv::ui::PreferencesDialog", "Memory & Performance")},
    {"audio", QT_TRANSLATE_NOOP("qv::ui::PreferencesDialog", "Audio Hardware")},
    {"scripting", QT_TRANSLATE_NOOP("qv::ui::PreferencesDialog", "Scripting & Expressions")},
    {"updates", QT_TRANSLATE_NOOP("qv::ui::PreferencesDialog", "Updates")},
};

// Sets the object name and returns the widget as its own type, so creating, naming and assigning
// fit in one expression.
template <typename W> W* prefsNamed(W* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// The default width of 110 suits short suffixes. The performance page passes 170 for its longer
// one.
QSpinBox* prefsSpin(QWidget* parent, const char* name, int minimum, int maximum, const QString& suffix,
                    int minimumWidth = 110)
{
    auto* spin = prefsNamed(new QSpinBox(parent), name);
    spin->setRange(minimum, maximum);
    spin->setSuffix(suffix);
    spin->setMinimumWidth(minimumWidth);
    return spin;
}

// A count's unit follows the count: "1 minute", "2 minutes".
void prefsCountSuffix(QSpinBox* spin, const QString& singular, const QString& plural)
{
    // Compares before setting, so a change that keeps the same form, such as 3 to 4, leaves the
    // suffix alone.
    const auto follow = [spin, singular, plural](int value) {
        const QString& suffix = value == 1 ? singular : plural;
        if (spin->suffix() != suffix)
            spin->setSuffix(suffix);
    };
    // Applied at once, because range setup can already leave the box at 1. For example, the undo
    // box starts at its minimum of 1, and this turns the " steps" that prefsSpin gave it into "
    // step".
    follow(spin->value());
    // The spin box is also the context object, so the connection ends when the box is destroyed.
    QObject::connect(spin, &QSpinBox::valueChanged, spin, follow);
}

QDoubleSpinBox* prefsDecimalSpin(QWidget* parent, const char* name, double minimum, double maximum, int decimals,
                                 const QString& suffix)
{
    auto* spin = prefsNamed(new QDoubleSpinBox(parent), name);
    spin->setRange(minimum, maximum);
    spin->setDecimals(decimals);
    spin->setSuffix(suffix);
    spin->setMinimumWidth(190);
    return spin;
}

// Plain text, so translated notes are never read as rich text. Notes are dimmed through the
// palette with Theme::textDim.
QLabel* prefsNote(QWidget* parent, const QString& text)
{
    auto* note = new QLabel(text, parent);
    note->setTextFormat(Qt::PlainText);
    note->setWordWrap(true);
    note->setMinimumWidth(400);
    setPaletteColor(note, QPalette::WindowText, Theme::textDim);
    return note;
}

ColorButton* prefsColorButton(QWidget* parent, const char* name)
{
    auto* button = prefsNamed(new ColorButton(parent), name);
    button->setFixedSize(56, 22);
    return button;
}

// The item carrying value, or the first item when none does.
void prefsSelectValue(QComboBox* combo, const QVariant& value)
{
    // findData returns -1 when no item carries the value, and max turns that into 0. For example,
    // a stored theme "blue" selects Dark.
    combo->setCurrentIndex(std::max(combo->findData(value), 0));
}

// Drops the items a previous load added behind the built ones, then adds one for a value none of them carries.
void prefsKeepStoredValue(QComboBox* combo, int builtCount, const QString& value, const QString& text)
{
    // Items from builtCount onward were all added by earlier calls. Removing them first keeps
    // repeated setPreferences calls from piling up entries.
    while (combo->count() > builtCount)
        combo->removeItem(combo->count() - 1);
    // An empty value is never added, because both callers' built lists carry empty data as their
    // first entry. A stored device that is no longer present is added and then selected by
    // prefsSelectValue.
    if (!value.isEmpty() && combo->findData(value) < 0)
        combo->addItem(text, value);
}

} // namespace

PreferencesDialog::PreferencesDialog(const Preferences& preferences, QWidget* parent)
    : QDialog(parent), m_memory(installedMemory())
{
    // m_memory is already set by the initialiser list, so the slider range computed next uses the
    // same figure as every label that shows it.
    setObjectName(QStringLiteral("preferencesDialog"));
    setWindowTitle(tr("Preferences"));
    // Half the memory in 256 MB steps, at least four of them; 32 when the memory is unknown.
    m_cacheSteps = m_memory > 0 ? int(std::max<qint64>(4, m_memory / (512 * kPrefsMebibyte))) : 32;

    // For the step count above: 16 GiB gives 16384 MiB / 512 = 32 steps, and 32 × 256 MB = 8 GiB,
    // half the memory. 1 GiB gives 2 steps, which are raised to 4.
    auto* layout = new QVBoxLayout(this);
    auto* body = new QHBoxLayout;
    m_pageList = prefsNamed(new QListWidget(this), "prefs.pages");
    m_pageList->setFixedWidth(190);
    m_stack = new QStackedWidget(this);
    body->addWidget(m_pageList);
    body->addWidget(m_stack, 1);
    layout->addLayout(body, 1);

    // addPage appends each page's list row and stack page together, so row n shows page n.
    // setPreferences must come after these calls because it fills the widgets they create.
    buildGeneralPage();
    buildPreviewsPage();
    buildDisplayPage();
    buildImportPage();
    buildOutputPage();
    buildGridsPage();
    buildAutosavePage();
    buildPerformancePage();
    buildAudioPage();
    buildScriptingPage();
    buildUpdatesPage();

    auto* buttons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, this);
    layout->addWidget(buttons);
    // OK emits applied before accept, so listeners read the values while the dialog is still open.
    // Cancel only rejects and emits nothing.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        emit applied();
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Apply emits the same signal but leaves the dialog open for further edits.
    connect(buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, this, &PreferencesDialog::applied);
    // The current list row selects the stack page. selectPage works by setting this row.
    connect(m_pageList, &QListWidget::currentRowChanged, m_stack, &QStackedWidget::setCurrentIndex);

    setPreferences(preferences);
    // The list has no current row until this call, so without it the stack's first page would show
    // with nothing highlighted.
    m_pageList->setCurrentRow(0);
    resize(780, 520);
}

qint64 PreferencesDialog::installedMemory()
{
    // Any non-negative figure set by setInstalledMemoryForTesting wins, including 0, which the
    // dialog then treats as unknown memory. Only a negative figure falls through to
    // services::totalPhysicalMemory.
    const qint64 standIn = prefsMemoryStandIn.load(std::memory_order_relaxed);
    return standIn >= 0 ? standIn : services::totalPhysicalMemory();
}

void PreferencesDialog::setInstalledMemoryForTesting(qint64 bytes)
{
    // Every negative input is stored as -1. Dialogs that already exist keep the figure they read
    // in their constructor.
    prefsMemoryStandIn.store(bytes < 0 ? -1 : bytes, std::memory_order_relaxed);
}

QWidget* PreferencesDialog::addPage(const QString& id)
{
    // pageTitle returns the id itself for an id missing from kPrefsPageTitles. m_pageIds keeps the
    // ids in list order for selectPage.
    m_pageList->addItem(pageTitle(id));
    m_pageIds.append(id);
    auto* page = new QWidget(m_stack);
    page->setObjectName(QStringLiteral("prefs.page.") + id);
    m_stack->addWidget(page);
    return page;
}

QFormLayout* PreferencesDialog::addForm(QWidget* page, bool growFields)
{
    auto* form = new QFormLayout;
    form->setHorizontalSpacing(12);
    form->setVerticalSpacing(8);
    form->setFieldGrowthPolicy(growFields ? QFormLayout::ExpandingFieldsGrow : QFormLayout::FieldsStayAtSizeHint);
    // With a null page, the form is returned unattached and without margins, for a caller that
    // nests it in its own layout as the display page does.
    if (page) {
        page->setLayout(form);
        form->setContentsMargins(16, 12, 16, 12);
    }
    return form;
}

void PreferencesDialog::buildGeneralPage()
{
    QWidget* page = addPage(QStringLiteral("general"));
    QFormLayout* form = addForm(page, false);

    m_theme = prefsNamed(new QComboBox(page), "prefs.theme");
    m_theme->addItem(tr("Dark"), QStringLiteral("dark"));
    m_theme->addItem(tr("Light"), QStringLiteral("light"));
    form->addRow(tr("Theme:"), m_theme);

    m_showTimecode = prefsNamed(new QComboBox(page), "prefs.showTimecode");
    // The item data is the bool stored in showTimecode, so prefsSelectValue matches the record's
    // value directly.
    m_showTimecode->addItem(tr("Timecode (0:00:02:15)"), true);
    m_showTimecode->addItem(tr("Frames (00075)"), false);
    form->addRow(tr("Show time as:"), m_showTimecode);

    m_undoLevels = prefsSpin(page, "prefs.undoLevels", 1, 1000, tr(" steps"));
    // prefsSpin gave the plural suffix, and this corrects it for the current value and keeps it in
    // step afterwards.
    prefsCountSuffix(m_undoLevels, tr(" step"), tr(" steps"));
    form->addRow(tr("Levels of undo:"), m_undoLevels);
    form->addRow(QString(), prefsNote(page, tr("An undo step shares everything it does not change with its "
                                               "neighbours, so many steps cost little memory.")));

    // No member holds this box, so neither setPreferences nor preferences() reads or writes a
    // language.
    auto* language = prefsNamed(new QComboBox(page), "prefs.language");
    language->addItem(tr("English"));
    language->setEnabled(false);
    form->addRow(tr("Language:"), language);
}

void PreferencesDialog::buildPreviewsPage()
{
    QWidget* page = addPage(QStringLiteral("previews"));
    QFormLayout* form = addForm(page, true);

    m_cacheSlider = prefsNamed(new QSlider(Qt::Horizontal, page), "prefs.cacheMemoryMb");
    // 0 is automatic, and each step adds 256 MB. The upper bound comes from the memory read in the
    // constructor.
    m_cacheSlider->setRange(0, m_cacheSteps);
    m_cacheSlider->setPageStep(4);
    m_cacheSlider->setTickPosition(QSlider::TicksBelow);
    // Four steps per tick, so each tick marks 1024 MB.
    m_cacheSlider->setTickInterval(4);
    form->addRow(tr("RAM preview cache:"), m_cacheSlider);
    m_cacheLabel = prefsNamed(new QLabel(page), "prefs.cacheLabel");
    m_cacheLabel->setTextFormat(Qt::PlainText);
    form->addRow(QString(), m_cacheLabel);
    form->addRow(QString(),
                 prefsNote(page, tr("Rendered frames are kept in memory up to this limit so that previews play in "
                                    "real time. All the way to the left lets Frayline choose. The cache never takes "
                                    "more than half of the installed memory.")));
    // Every slider move rewrites the text below it. setPreferences calls updateCacheLabel itself
    // for the case where the value does not change.
    connect(m_cacheSlider, &QSlider::valueChanged, this, &PreferencesDialog::updateCacheLabel);

    auto* row = new QWidget(page);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    m_adaptiveResolution = prefsNamed(new QComboBox(row), "prefs.adaptiveResolution");
    m_adaptiveResolution->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Item data uses the same texts as Preferences::adaptiveResolution. "off" means full
    // resolution when the record is saved.
    m_adaptiveResolution->addItem(tr("Off (always the viewer's resolution)"), QStringLiteral("off"));
    m_adaptiveResolution->addItem(tr("Half"), QStringLiteral("half"));
    m_adaptiveResolution->addItem(tr("Third"), QStringLiteral("third"));
    m_adaptiveResolution->addItem(tr("Quarter"), QStringLiteral("quarter"));
    rowLayout->addWidget(m_adaptiveResolution);
    rowLayout->addStretch(1);
    form->addRow(tr("Adaptive resolution:"), row);
    form->addRow(QString(), prefsNote(page, tr("While you drag, frames are first drawn at this resolution and "
                                               "sharpened when you pause.")));
}

void PreferencesDialog::buildDisplayPage()
{
    QWidget* page = addPage(QStringLiteral("display"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 12, 16, 12);
    // Passed no page, so the form comes back unattached and is nested above the label table.
    QFormLayout* form = addForm(nullptr, false);
    layout->addLayout(form);

    m_motionPathKeys = prefsSpin(page, "prefs.motionPathKeys", 0, 100, tr(" keyframes"));
    prefsCountSuffix(m_motionPathKeys, tr(" keyframe"), tr(" keyframes"));
    m_motionPathKeys->setSpecialValueText(tr("All keyframes"));
    form->addRow(tr("Motion path shows:"), m_motionPathKeys);
    m_thumbnails = prefsNamed(new QCheckBox(tr("Show thumbnails in the Project panel"), page), "prefs.thumbnails");
    form->addRow(QString(), m_thumbnails);

    layout->addSpacing(8);
    layout->addWidget(new QLabel(tr("Labels (used by new projects):"), page));
    // Sixteen rows and two columns: a colour button in column 0 and an editable name item in
    // column 1.
    m_labels = prefsNamed(new QTableWidget(kPrefsLabelCount, 2, page), "prefs.labels");
    m_labels->setHorizontalHeaderLabels({tr("Colour"), tr("Name")});
    m_labels->verticalHeader()->hide();
    m_labels->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_labels->verticalHeader()->setDefaultSectionSize(24);
    m_labels->setSelectionMode(QAbstractItemView::SingleSelection);
    m_labels->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    m_labels->horizontalHeader()->resizeSection(0, 64);
    m_labels->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    // Each row's button is also kept in m_labelColors in row order. Each row gets its own name
    // item, because setPreferences, preferences() and resetLabels read item(row, 1) without a null
    // check.
    for (int row = 0; row < kPrefsLabelCount; ++row) {
        auto* button = new ColorButton(m_labels);
        button->setObjectName(QStringLiteral("prefs.labelColor%1").arg(row + 1));
        m_labels->setCellWidget(row, 0, button);
        m_labelColors.append(button);
        m_labels->setItem(row, 1, new QTableWidgetItem);
    }
    layout->addWidget(m_labels, 1);

    auto* reset = prefsNamed(new QPushButton(tr("Reset Labels"), page), "prefs.resetLabels");
    layout->addWidget(reset, 0, Qt::AlignLeft);
    connect(reset, &QPushButton::clicked, this, &PreferencesDialog::resetLabels);
}

void PreferencesDialog::buildImportPage()
{
    QWidget* page = addPage(QStringLiteral("import"));
    QFormLayout* form = addForm(page, false);
    m_stillDuration = prefsDecimalSpin(page, "prefs.stillDuration", 0.0, 3600.0, 2, tr(" s"));
    // At the minimum of 0 the box shows this text instead of a number.
    m_stillDuration->setSpecialValueText(tr("Length of the composition"));
    form->addRow(tr("Still footage duration:"), m_stillDuration);
    // Same 1 to 240 range that load clamps sequenceFps to.
    m_sequenceFps = prefsDecimalSpin(page, "prefs.sequenceFps", 1.0, 240.0, 3, tr(" fps"));
    form->addRow(tr("Image sequences:"), m_sequenceFps);
    form->addRow(QString(), prefsNote(page, tr("Both are the starting values of a new project; File > Project "
                                               "Settings changes them for the open one.")));
}

void PreferencesDialog::buildOutputPage()
{
    QWidget* page = addPage(QStringLiteral("output"));
    QFormLayout* form = addForm(page, true);

    auto* row = new QWidget(page);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    m_outputFolder = prefsNamed(new QLineEdit(row), "prefs.outputFolder");
    m_outputFolder->setClearButtonEnabled(true);
    m_outputFolder->setPlaceholderText(tr("Beside the project"));
    auto* browse = prefsNamed(new QPushButton(tr("Choose..."), row), "prefs.outputFolderBrowse");
    rowLayout->addWidget(m_outputFolder, 1);
    rowLayout->addWidget(browse);
    form->addRow(tr("Default output folder:"), row);
    connect(browse, &QPushButton::clicked, this, &PreferencesDialog::chooseOutputFolder);

    m_outputTemplate = prefsNamed(new QComboBox(page), "prefs.outputTemplate");
    const QStringList names = services::outputModuleTemplateNames();
    for (qsizetype i = 0; i < names.size(); ++i)
        m_outputTemplate->addItem(names.at(i), i == 0 ? QString() : names.at(i));
    // Items from this index on are ones that prefsKeepStoredValue adds for a stored template this
    // list does not contain.
    m_builtTemplates = m_outputTemplate->count();
    form->addRow(tr("Default output template:"), m_outputTemplate);
    form->addRow(QString(), prefsNote(page, tr("New render-queue items start with this template and write into this "
                                               "folder. An unsaved project renders into your Videos folder.")));
}

void PreferencesDialog::buildGridsPage()
{
    QWidget* page = addPage(QStringLiteral("grids"));
    QFormLayout* form = addForm(page, false);
    m_gridColor = prefsColorButton(page, "prefs.gridColor");
    form->addRow(tr("Grid colour:"), m_gridColor);
    // The ranges of the grid boxes match the clamps in Preferences::load: 4 to 2000, 1 to 32, and
    // 0 to 50 for both margins.
    m_gridSpacing = prefsSpin(page, "prefs.gridSpacing", 4, 2000, tr(" px"));
    form->addRow(tr("Gridline every:"), m_gridSpacing);
    m_gridSubdivisions = prefsSpin(page, "prefs.gridSubdivisions", 1, 32, QString());
    form->addRow(tr("Subdivisions:"), m_gridSubdivisions);
    m_guideColor = prefsColorButton(page, "prefs.guideColor");
    form->addRow(tr("Guide colour:"), m_guideColor);
    m_actionSafe = prefsSpin(page, "prefs.actionSafe", 0, 50, tr(" %"));
    form->addRow(tr("Action-safe margin:"), m_actionSafe);
    m_titleSafe = prefsSpin(page, "prefs.titleSafe", 0, 50, tr(" %"));
    form->addRow(tr("Title-safe margin:"), m_titleSafe);
}

void PreferencesDialog::buildAutosavePage()
{
    QWidget* page = addPage(QStringLiteral("autosave"));
    QFormLayout* form = addForm(page, false);
    m_autosaveEnabled = prefsNamed(new QCheckBox(tr("Automatically save projects"), page), "prefs.autosaveEnabled");
    form->addRow(QString(), m_autosaveEnabled);
    m_autosaveMinutes = prefsSpin(page, "prefs.autosaveMinutes", 1, 120, tr(" minutes"));
    prefsCountSuffix(m_autosaveMinutes, tr(" minute"), tr(" minutes"));
    form->addRow(tr("Save every:"), m_autosaveMinutes);
    m_autosaveCopies = prefsSpin(page, "prefs.autosaveCopies", 1, 50, tr(" versions"));
    prefsCountSuffix(m_autosaveCopies, tr(" version"), tr(" versions"));
    form->addRow(tr("Keep the last:"), m_autosaveCopies);
    form->addRow(QString(),
                 prefsNote(page, tr("Automatic saves go into an Auto-Save folder beside the project and never replace "
                                    "the project file. After a crash, Frayline offers the newest one.")));
    // Both boxes follow the check box. setPreferences also sets their enabled state directly,
    // because setChecked emits toggled only when the state changes.
    connect(m_autosaveEnabled, &QCheckBox::toggled, m_autosaveMinutes, &QWidget::setEnabled);
    connect(m_autosaveEnabled, &QCheckBox::toggled, m_autosaveCopies, &QWidget::setEnabled);
}

void PreferencesDialog::buildPerformancePage()
{
    QWidget* page = addPage(QStringLiteral("performance"));
    QFormLayout* form = addForm(page, false);
    const int ideal = QThread::idealThreadCount();
    // The upper bound is 64, or the machine's ideal thread count when that is higher. At 0 the box
    // shows Automatic.
    m_renderThreads = prefsSpin(page, "prefs.renderThreads", 0, std::max(64, ideal), tr(" frames at once"), 170);
    prefsCountSuffix(m_renderThreads, tr(" frame at once"), tr(" frames at once"));
    m_renderThreads->setSpecialValueText(tr("Automatic"));
    form->addRow(tr("Render threads:"), m_renderThreads);
    form->addRow(QString(),
                 prefsNote(page, tr("Previews and the render queue render this many frames in parallel. This "
                                    "computer has %1 processor threads; Automatic uses all but one, so the "
                                    "application stays responsive.")
                                     .arg(ideal)));
    auto* memory = prefsNamed(new QLabel(page), "prefs.installedMemory");
    // A figure of 0 or less, including memory that could not be read, shows as Unknown.
    memory->setText(m_memory > 0 ? MainWindow::dataSizeText(m_memory) : tr("Unknown"));
    form->addRow(tr("Installed memory:"), memory);
    form->addRow(QString(), prefsNote(page, tr("The preview cache limit is on the Previews page.")));
}

void PreferencesDialog::buildAudioPage()
{
    QWidget* page = addPage(QStringLiteral("audio"));
    QFormLayout* form = addForm(page, false);
    m_audioDevice = prefsNamed(new QComboBox(page), "prefs.audioDevice");
    m_audioDevice->setMinimumWidth(320);
    // Empty data is the value Preferences uses for the system's default output.
    m_audioDevice->addItem(tr("Default"), QString());
    const QList<QAudioDevice> devices = QMediaDevices::audioOutputs();
    for (const QAudioDevice& device : devices)
        m_audioDevice->addItem(device.description(), QString::fromUtf8(device.id()));
    // Items from this index on are ones that prefsKeepStoredValue adds for a stored device that is
    // not present.
    m_builtDevices = m_audioDevice->count();
    form->addRow(tr("Output device:"), m_audioDevice);
    form->addRow(QString(), prefsNote(page, tr("\"Default\" follows the system's sound settings. The change applies "
                                               "the next time a preview plays.")));
}

void PreferencesDialog::buildScriptingPage()
{
    QWidget* page = addPage(QStringLiteral("scripting"));
    QFormLayout* form = addForm(page, false);
    // Same 100 to 10000 ms range that load clamps to, in steps of 100.
    m_expressionBudget = prefsSpin(page, "prefs.expressionBudgetMs", 100, 10000, tr(" ms"));
    m_expressionBudget->setSingleStep(100);
    form->addRow(tr("Expression time limit:"), m_expressionBudget);
    form->addRow(QString(),
                 prefsNote(page, tr("An expression that runs longer than this for one value is stopped and reported, "
                                    "so a loop that never ends cannot hang a render.")));
}

void PreferencesDialog::buildUpdatesPage()
{
    QWidget* page = addPage(QStringLiteral("updates"));
    QFormLayout* form = addForm(page, false);
    m_autoCheckUpdates =
        prefsNamed(new QCheckBox(tr("Check for updates automatically"), page), "prefs.autoCheckUpdates");
    form->addRow(QString(), m_autoCheckUpdates);
    form->addRow(QString(), prefsNote(page, tr("Frayline looks for a new version a minute after it starts and once "
                                               "a day. It tells you in the status bar; it never interrupts.")));
    m_updateChannel = prefsNamed(new QComboBox(page), "prefs.updateChannel");
    // Item data matches the two values load accepts for updateChannel.
    m_updateChannel->addItem(tr("Stable"), QStringLiteral("stable"));
    m_updateChannel->addItem(tr("Beta"), QStringLiteral("beta"));
    form->addRow(tr("Update channel:"), m_updateChannel);
}

QStringList PreferencesDialog::pageIds()
{
    QStringList ids;
    // Uses only kPrefsPageTitles, in table order, and reads no widget.
    for (const PrefsPageTitle& entry : kPrefsPageTitles)
        ids.append(QString::fromLatin1(entry.id));
    return ids;
}

QString PreferencesDialog::pageTitle(const QString& id)
{
    for (const PrefsPageTitle& entry : kPrefsPageTitles) {
        // Translates under the same context that QT_TRANSLATE_NOOP marked. An unknown id comes
        // back unchanged.
        if (id == QLatin1String(entry.id))
            return tr(entry.title);
    }
    return id;
}

void PreferencesDialog::setPreferences(const Preferences& p)
{
    // Stored values missing from the two combos are added first, so the prefsSelectValue calls
    // below can find them. A template is listed under its own name, and a device under its id
    // marked as not connected.
    prefsKeepStoredValue(m_outputTemplate, m_builtTemplates, p.defaultTemplate, p.defaultTemplate);
    prefsKeepStoredValue(m_audioDevice, m_builtDevices, p.audioOutputDevice,
                         tr("%1 (not connected)").arg(p.audioOutputDevice));
    prefsSelectValue(m_theme, p.theme);
    // Matched as a bool against the Timecode and Frames items.
    prefsSelectValue(m_showTimecode, p.showTimecode);
    prefsSelectValue(m_adaptiveResolution, p.adaptiveResolution);
    prefsSelectValue(m_outputTemplate, p.defaultTemplate);
    prefsSelectValue(m_audioDevice, p.audioOutputDevice);
    prefsSelectValue(m_updateChannel, p.updateChannel);

    // QSpinBox::setValue holds each figure to its box's range. Service-setting values outside it,
    // such as autosave minutes, show at the bound and are saved that way if applied.
    m_undoLevels->setValue(p.undoLevels);
    m_motionPathKeys->setValue(p.motionPathKeyframes);
    m_thumbnails->setChecked(p.thumbnails);
    m_stillDuration->setValue(p.stillDuration);
    m_sequenceFps->setValue(p.sequenceFps);
    m_gridColor->setColor(p.gridColor);
    m_gridSpacing->setValue(p.gridSpacing);
    m_gridSubdivisions->setValue(p.gridSubdivisions);
    m_guideColor->setColor(p.guideColor);
    m_actionSafe->setValue(p.actionSafePercent);
    m_titleSafe->setValue(p.titleSafePercent);
    m_autosaveEnabled->setChecked(p.autosaveEnabled);
    m_autosaveMinutes->setValue(p.autosaveIntervalMinutes);
    m_autosaveCopies->setValue(p.autosaveCopies);
    // Set directly because setChecked above emits toggled only on a change, so the boxes could
    // otherwise keep a stale enabled state.
    m_autosaveMinutes->setEnabled(p.autosaveEnabled);
    m_autosaveCopies->setEnabled(p.autosaveEnabled);
    m_renderThreads->setValue(p.previewThreads);
    m_expressionBudget->setValue(p.expressionTimeBudgetMs);
    m_autoCheckUpdates->setChecked(p.autoCheckUpdates);

    // Rounded up, so a stored limit is never lowered by opening and applying the dialog.
    // In 64 bits: a stored figure near the int limit must not wrap when rounded up.
    const qint64 steps =
        p.cacheMemoryMb > 0 ? (qint64(p.cacheMemoryMb) + kPrefsCacheStepMb - 1) / kPrefsCacheStepMb : 0;
    // For example, 1000 MB gives (1000 + 255) / 256 = 4 steps, shown as 1024 MB. With m_cacheSteps
    // at 32, a stored 20000 MB gives 79 steps and is held to 32.
    m_cacheSlider->setValue(int(std::min<qint64>(steps, m_cacheSteps)));
    // Called directly because setValue emits no valueChanged when the slider already holds the
    // value.
    updateCacheLabel();

    for (int row = 0; row < kPrefsLabelCount; ++row) {
        // Lists shorter than sixteen fall back to Theme's name and colour for the missing rows.
        m_labels->item(row, 1)->setText(row < p.labelNames.size() ? p.labelNames.at(row) : Theme::labelName(row + 1));
        m_labelColors.at(row)->setColor(row < p.labelColors.size() ? p.labelColors.at(row)
                                                                   : Theme::labelColor(row + 1));
    }
    // Shown with the platform's separators. preferences() turns them back before storing.
    m_outputFolder->setText(QDir::toNativeSeparators(p.defaultFolder));
}

Preferences PreferencesDialog::preferences() const
{
    Preferences p;
    p.theme = m_theme->currentData().toString();
    p.showTimecode = m_showTimecode->currentData().toBool();
    p.undoLevels = m_undoLevels->value();
    // Steps times 256 MB: 4 steps give 1024, and 0 stays automatic.
    p.cacheMemoryMb = m_cacheSlider->value() * kPrefsCacheStepMb;
    p.adaptiveResolution = m_adaptiveResolution->currentData().toString();
    p.motionPathKeyframes = m_motionPathKeys->value();
    p.thumbnails = m_thumbnails->isChecked();
    // The constructor filled these lists with the defaults, so they are cleared before the sixteen
    // rows are appended.
    p.labelNames.clear();
    p.labelColors.clear();
    for (int row = 0; row < kPrefsLabelCount; ++row) {
        const QString name = m_labels->item(row, 1)->text().trimmed();
        // A blank or whitespace-only name falls back to the theme's name for that label, so no
        // label is stored empty.
        p.labelNames.append(name.isEmpty() ? Theme::labelName(row + 1) : name);
        p.labelColors.append(m_labelColors.at(row)->color());
    }
    p.stillDuration = m_stillDuration->value();
    p.sequenceFps = m_sequenceFps->value();
    // Trimmed and converted to forward slashes. An empty field stores an empty folder, which the
    // placeholder describes as beside the project.
    p.defaultFolder = QDir::fromNativeSeparators(m_outputFolder->text().trimmed());
    // Empty for the first template, as buildOutputPage set its data.
    p.defaultTemplate = m_outputTemplate->currentData().toString();
    p.gridColor = m_gridColor->color();
    p.gridSpacing = m_gridSpacing->value();
    p.gridSubdivisions = m_gridSubdivisions->value();
    p.guideColor = m_guideColor->color();
    p.actionSafePercent = m_actionSafe->value();
    p.titleSafePercent = m_titleSafe->value();
    p.autosaveEnabled = m_autosaveEnabled->isChecked();
    p.autosaveIntervalMinutes = m_autosaveMinutes->value();
    p.autosaveCopies = m_autosaveCopies->value();
    p.previewThreads = m_renderThreads->value();
    // Empty for Default. For an added item that is not connected, it is the stored id, so that
    // choice survives saving unchanged.
    p.audioOutputDevice = m_audioDevice->currentData().toString();
    p.expressionTimeBudgetMs = m_expressionBudget->value();
    p.autoCheckUpdates = m_autoCheckUpdates->isChecked();
    p.updateChannel = m_updateChannel->currentData().toString();
    return p;
}

void PreferencesDialog::selectPage(const QString& id)
{
    const qsizetype row = m_pageIds.indexOf(id);
    // An unknown id leaves the current page as it is.
    if (row >= 0)
        m_pageList->setCurrentRow(int(row));
}

void PreferencesDialog::updateCacheLabel()
{
    const QString installed =
        m_memory > 0 ? tr("%1 installed").arg(MainWindow::dataSizeText(m_memory)) : tr("installed memory unknown");
    const int steps = m_cacheSlider->value();
    if (steps > 0) {
        // For example, 4 steps give 4 × 256 × 1048576 bytes, which is 1 GiB. The product is formed
        // in 64 bits because 8 steps already exceed the int range.
        const QString size = MainWindow::dataSizeText(qint64(steps) * kPrefsCacheStepMb * kPrefsMebibyte);
        m_cacheLabel->setText(tr("%1 · %2").arg(size, installed));
    } else {
        // The same figure the preview engine takes for an automatic limit.
        const qint64 automatic = services::settings::previewCacheBytesFor(0, m_memory);
        // The automatic figure is shown next to the installed memory, or next to the note that it
        // is unknown.
        m_cacheLabel->setText(tr("Automatic (%1) · %2").arg(MainWindow::dataSizeText(automatic), installed));
    }
}

void PreferencesDialog::resetLabels()
{
    // Puts Theme's names and colours back into all sixteen rows. The record changes only when
    // preferences() is next read.
    for (int row = 0; row < kPrefsLabelCount; ++row) {
        m_labels->item(row, 1)->setText(Theme::labelName(row + 1));
        m_labelColors.at(row)->setColor(Theme::labelColor(row + 1));
    }
}

void PreferencesDialog::chooseOutputFolder()
{
    // The chooser starts at the field's current text. An empty result leaves the field unchanged.
    const QString folder = askFolder(this, tr("Default Output Folder"), m_outputFolder->text());
    if (!folder.isEmpty())
        m_outputFolder->setText(QDir::toNativeSeparators(folder));
}

} // namespace qv::ui

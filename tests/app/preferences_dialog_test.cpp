// The Preferences window offscreen: its pages and controls, loading and collecting the record, the cache slider,
// and the main window applying what the window hands back.
#include "app/main_window.h"
#include "app/preferences_dialog.h"
#include "app/update/update_checker.h"

#include "model/composition.h"
#include "model/document/project.h"
#include "render/expressions/expression_engine.h"
#include "render/renderer.h"
#include "services/output_module_templates.h"
#include "services/preview_engine.h"
#include "services/render_queue.h"
#include "services/session.h"
#include "ui/kit/color_button.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_notifier.h"
#include "ui/kit/ui_state.h"

#include "support/qt_printers.h"
#include "support/temp_environment.h"
#include "support/ui_fixtures.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <QThread>
#include <QToolButton>
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>

namespace preferences_dialog_test {

using namespace qv::ui;

// Bytes in a gibibyte, kept 64-bit so products such as 16 * kGiB do not overflow int.
constexpr qint64 kGiB = qint64(1024) * 1024 * 1024;

// Finds a child by object name and records a non-fatal failure naming it when it is absent;
// callers either assert the result or use it at once.
template <typename T> T* prefsWidget(QWidget* root, const char* name)
{
    T* widget = root->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

// Null when the dialog has no button box or the box lacks that standard button.
QPushButton* prefsButton(QDialog* dialog, QDialogButtonBox::StandardButton which)
{
    auto* box = dialog->findChild<QDialogButtonBox*>();
    return box ? box->button(which) : nullptr;
}

// Builds the Preferences dialog on its own, with no main window, inside a temporary environment.
class PreferencesDialogTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(environment.isValid()); }
    // The installed-memory override is static, so it is reset after every test to keep one test's
    // figure from reaching the next.
    void TearDown() override { PreferencesDialog::setInstalledMemoryForTesting(-1); }

    // The memory figure is set before construction because the cache slider's range and text are
    // built from it; 16 GiB is the default.
    std::unique_ptr<PreferencesDialog> open(const Preferences& record, qint64 memory = 16 * kGiB)
    {
        PreferencesDialog::setInstalledMemoryForTesting(memory);
        return std::make_unique<PreferencesDialog>(record);
    }

    qv::test::InProcessEnvironment environment;
};

TEST_F(PreferencesDialogTest, ListsElevenPagesInOrderAndShowsTheChosenOne)
{
    auto dialog = open(Preferences());
    EXPECT_EQ(dialog->objectName(), "preferencesDialog");
    EXPECT_EQ(dialog->windowTitle(), "Preferences");
    // The dialog opens at a fixed size.
    EXPECT_EQ(dialog->size(), QSize(780, 520));
    auto* list = prefsWidget<QListWidget>(dialog.get(), "prefs.pages");
    auto* stack = dialog->findChild<QStackedWidget*>();
    ASSERT_TRUE(list && stack);

    const QStringList ids = {"general",  "previews",    "display", "import",    "output", "grids",
                             "autosave", "performance", "audio",   "scripting", "updates"};
    const QStringList titles = {"General",        "Previews",
                                "Display",        "Import",
                                "Output",         "Grids & Guides",
                                "Auto-Save",      "Memory & Performance",
                                "Audio Hardware", "Scripting & Expressions",
                                "Updates"};
    // The list and the page stack are paired by index: row i titles the page whose object name
    // ends in id i.
    ASSERT_EQ(list->count(), 11);
    ASSERT_EQ(stack->count(), 11);
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(list->item(i)->text(), titles.at(i));
        EXPECT_EQ(stack->widget(i)->objectName(), "prefs.page." + ids.at(i));
    }
    // With no page chosen, the first one, General, is current.
    EXPECT_EQ(stack->currentWidget()->objectName(), "prefs.page.general");

    dialog->selectPage("audio");
    EXPECT_EQ(stack->currentWidget()->objectName(), "prefs.page.audio");
    EXPECT_EQ(list->currentItem()->text(), "Audio Hardware");
    // Page ids match exactly: case matters, and an unknown id changes nothing.
    dialog->selectPage("Audio");
    dialog->selectPage("nothing");
    EXPECT_EQ(stack->currentWidget()->objectName(), "prefs.page.audio");

    // Choosing a row in the list shows its page.
    dialog->show();
    // Row 5 is "Grids & Guides"; the dialog is shown first so the row has geometry to click.
    const QRect row = list->visualItemRect(list->item(5));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_EQ(stack->currentWidget()->objectName(), "prefs.page.grids");
}

// Every field set away from its default comes back from the controls unchanged.
TEST_F(PreferencesDialogTest, EveryFieldSurvivesLoadingAndCollecting)
{
    // At least two templates are needed so that a name other than the first can be stored.
    const QStringList templates = qv::services::outputModuleTemplateNames();
    ASSERT_GE(templates.size(), 2);

    Preferences record;
    record.theme = "light";
    record.showTimecode = false;
    record.undoLevels = 42;
    record.cacheMemoryMb = 1024;
    record.adaptiveResolution = "third";
    // A value of 0 is shown as "All keyframes", which is checked further down.
    record.motionPathKeyframes = 0;
    record.thumbnails = false;
    record.labelNames = Preferences::defaultLabelNames();
    // Index 3 is the fourth label; the ampersand must come back unchanged.
    record.labelNames[3] = "Footage & more";
    record.labelColors = Preferences::defaultLabelColors();
    // Colour index 15 belongs to the button named prefs.labelColor16, because the buttons count
    // from 1.
    record.labelColors[15] = QColor(1, 2, 3);
    record.stillDuration = 2.5;
    record.sequenceFps = 23.976;
    // Stored with forward slashes; the field below shows it with the platform's separators.
    record.defaultFolder = "/renders/final";
    record.defaultTemplate = templates.at(1);
    record.gridColor = QColor(10, 20, 30);
    record.gridSpacing = 64;
    record.gridSubdivisions = 8;
    record.guideColor = QColor(200, 100, 50);
    record.actionSafePercent = 7;
    record.titleSafePercent = 15;
    record.autosaveEnabled = false;
    record.autosaveIntervalMinutes = 17;
    record.autosaveCopies = 9;
    record.previewThreads = 3;
    record.expressionTimeBudgetMs = 2500;
    record.autoCheckUpdates = false;
    record.updateChannel = "beta";

    auto dialog = open(record);
    // preferences() collects the record back from the controls, so each field below passes through
    // a widget.
    const Preferences back = dialog->preferences();
    EXPECT_EQ(back.theme, record.theme);
    EXPECT_EQ(back.showTimecode, record.showTimecode);
    EXPECT_EQ(back.undoLevels, record.undoLevels);
    EXPECT_EQ(back.cacheMemoryMb, record.cacheMemoryMb);
    EXPECT_EQ(back.adaptiveResolution, record.adaptiveResolution);
    EXPECT_EQ(back.motionPathKeyframes, record.motionPathKeyframes);
    EXPECT_EQ(back.thumbnails, record.thumbnails);
    EXPECT_EQ(back.labelNames, record.labelNames);
    EXPECT_EQ(back.labelColors, record.labelColors);
    EXPECT_DOUBLE_EQ(back.stillDuration, record.stillDuration);
    EXPECT_DOUBLE_EQ(back.sequenceFps, record.sequenceFps);
    EXPECT_EQ(back.defaultFolder, record.defaultFolder);
    EXPECT_EQ(back.defaultTemplate, record.defaultTemplate);
    EXPECT_EQ(back.gridColor, record.gridColor);
    EXPECT_EQ(back.gridSpacing, record.gridSpacing);
    EXPECT_EQ(back.gridSubdivisions, record.gridSubdivisions);
    EXPECT_EQ(back.guideColor, record.guideColor);
    EXPECT_EQ(back.actionSafePercent, record.actionSafePercent);
    EXPECT_EQ(back.titleSafePercent, record.titleSafePercent);
    EXPECT_EQ(back.autosaveEnabled, record.autosaveEnabled);
    EXPECT_EQ(back.autosaveIntervalMinutes, record.autosaveIntervalMinutes);
    EXPECT_EQ(back.autosaveCopies, record.autosaveCopies);
    EXPECT_EQ(back.previewThreads, record.previewThreads);
    // audioOutputDevice keeps its default on both sides.
    EXPECT_EQ(back.audioOutputDevice, record.audioOutputDevice);
    EXPECT_EQ(back.expressionTimeBudgetMs, record.expressionTimeBudgetMs);
    EXPECT_EQ(back.autoCheckUpdates, record.autoCheckUpdates);
    EXPECT_EQ(back.updateChannel, record.updateChannel);

    // What the user sees of a few of them.
    EXPECT_EQ(prefsWidget<QComboBox>(dialog.get(), "prefs.theme")->currentText(), "Light");
    // For 0 the spin box shows its special text instead of a number.
    EXPECT_EQ(prefsWidget<QSpinBox>(dialog.get(), "prefs.motionPathKeys")->text(), "All keyframes");
    EXPECT_EQ(prefsWidget<QTableWidget>(dialog.get(), "prefs.labels")->item(3, 1)->text(), "Footage & more");
    EXPECT_EQ(prefsWidget<ColorButton>(dialog.get(), "prefs.labelColor16")->color(), QColor(1, 2, 3));
    EXPECT_EQ(prefsWidget<QLineEdit>(dialog.get(), "prefs.outputFolder")->text(),
              QDir::toNativeSeparators("/renders/final"));
}

TEST_F(PreferencesDialogTest, CacheSliderRangeAndTextFollowTheInstalledMemory)
{
    struct Case
    {
        qint64 memory;
        int top;
        const char* automatic;
        const char* installed;
    };
    // Slider steps are 256 MB, and the top step is half the memory, at least 1024 MB. So 3 GiB
    // gives 1536 / 256 = 6, and 1 GiB gives 1024 / 256 = 4. Unknown memory (0) gives 32 steps.
    // Automatic is half the memory, at most 4.0 GB, and 2.0 GB when the memory is unknown.
    const Case cases[] = {
        {3 * kGiB, 6, "Automatic (1.5 GB) · 3.0 GB installed", "3.0 GB"},
        {1 * kGiB, 4, "Automatic (512.0 MB) · 1.0 GB installed", "1.0 GB"},
        {6 * kGiB, 12, "Automatic (3.0 GB) · 6.0 GB installed", "6.0 GB"},
        {12 * kGiB, 24, "Automatic (4.0 GB) · 12.0 GB installed", "12.0 GB"},
        {0, 32, "Automatic (2.0 GB) · installed memory unknown", "Unknown"},
    };
    // Each case gets its own dialog, opened with that memory figure.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.memory);
        auto dialog = open(Preferences(), c.memory);
        auto* slider = prefsWidget<QSlider>(dialog.get(), "prefs.cacheMemoryMb");
        auto* text = prefsWidget<QLabel>(dialog.get(), "prefs.cacheLabel");
        ASSERT_TRUE(slider && text);
        EXPECT_EQ(slider->minimum(), 0);
        EXPECT_EQ(slider->maximum(), c.top);
        // Step 0 is Automatic, which the default record holds.
        EXPECT_EQ(slider->value(), 0);
        EXPECT_EQ(text->text(), QString::fromUtf8(c.automatic));
        EXPECT_EQ(prefsWidget<QLabel>(dialog.get(), "prefs.installedMemory")->text(), c.installed);

        // The top step stands for half the memory (at least 1024 MB) and is what gets stored.
        QTest::keyClick(slider, Qt::Key_End);
        // End moves to the top step; with 3 GiB that is 6 steps, stored as 6 * 256 = 1536 MB.
        EXPECT_EQ(dialog->preferences().cacheMemoryMb, c.top * 256);
        // The label then starts with that size, written in the main window's size format.
        EXPECT_TRUE(text->text().startsWith(MainWindow::dataSizeText(qint64(c.top) * 256 * 1024 * 1024) + " · "))
            << text->text().toStdString();
    }
}

TEST_F(PreferencesDialogTest, StoredCacheRoundsUpToAStepAndStopsAtTheTop)
{
    Preferences record;
    record.cacheMemoryMb = 300;
    // With 3 GiB installed the top step is 6, that is 1536 MB.
    auto dialog = open(record, 3 * kGiB);
    auto* slider = prefsWidget<QSlider>(dialog.get(), "prefs.cacheMemoryMb");
    ASSERT_TRUE(slider);
    // 300 MB lies between step 1 (256 MB) and step 2 (512 MB) and rounds up to 2, so 512 is what
    // comes back.
    EXPECT_EQ(slider->value(), 2);
    EXPECT_EQ(dialog->preferences().cacheMemoryMb, 512);
    EXPECT_EQ(prefsWidget<QLabel>(dialog.get(), "prefs.cacheLabel")->text(),
              QString::fromUtf8("512.0 MB · 3.0 GB installed"));

    // Larger figures stop at the top step, the largest one the settings hold included.
    for (const int stored : {100000, std::numeric_limits<int>::max()}) {
        // Even the largest int has to round without overflowing and land on step 6.
        record.cacheMemoryMb = stored;
        // setPreferences reloads the open dialog in place.
        dialog->setPreferences(record);
        EXPECT_EQ(slider->value(), 6) << stored;
        EXPECT_EQ(dialog->preferences().cacheMemoryMb, 1536) << stored;
    }
}

// Stored values no item carries: the plain choices fall back to their first item, while a template or a device the
// user picked is kept and stays chosen.
TEST_F(PreferencesDialogTest, UnknownStoredChoicesFallBackOrAreKept)
{
    // Three plain choices get values that no item holds; the template and the device get names
    // that are not in their lists.
    Preferences record;
    record.theme = "purple";
    record.adaptiveResolution = "bogus";
    record.updateChannel = "nightly";
    record.defaultTemplate = "My <b>Template</b>";
    record.audioOutputDevice = "usb-headset-7";
    auto dialog = open(record);

    struct Case
    {
        const char* name;
        const char* text;
    };
    // Plain choices show their first item. The template shows its name as plain text. The unknown
    // device is added with a "(not connected)" suffix.
    const Case cases[] = {
        {"prefs.theme", "Dark"},
        {"prefs.adaptiveResolution", "Off (always the viewer's resolution)"},
        {"prefs.updateChannel", "Stable"},
        {"prefs.outputTemplate", "My <b>Template</b>"},
        {"prefs.audioDevice", "usb-headset-7 (not connected)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(prefsWidget<QComboBox>(dialog.get(), c.name)->currentText(), c.text) << c.name;

    const Preferences back = dialog->preferences();
    // Collected back, the plain choices hold their first item's value, not the stored one.
    EXPECT_EQ(back.theme, "dark");
    EXPECT_EQ(back.adaptiveResolution, "off");
    EXPECT_EQ(back.updateChannel, "stable");
    EXPECT_EQ(back.defaultTemplate, record.defaultTemplate);
    EXPECT_EQ(back.audioOutputDevice, record.audioOutputDevice);

    // Loading again does not pile up extra items: only the current record's stay.
    auto* device = prefsWidget<QComboBox>(dialog.get(), "prefs.audioDevice");
    // The count includes the one item added for the missing device.
    const int withExtra = device->count();
    record.audioOutputDevice = "usb-headset-8";
    dialog->setPreferences(record);
    // The new device's item replaces the earlier added one instead of joining it.
    EXPECT_EQ(device->count(), withExtra);
    EXPECT_EQ(device->currentText(), "usb-headset-8 (not connected)");
    EXPECT_EQ(device->findText("usb-headset-7 (not connected)"), -1);
    record.audioOutputDevice.clear();
    dialog->setPreferences(record);
    EXPECT_EQ(device->currentText(), "Default");
    // An empty device selects "Default", and the added item goes away.
    EXPECT_EQ(device->count(), withExtra - 1);
}

TEST_F(PreferencesDialogTest, TheFirstOutputTemplateStoresAnEmptyName)
{
    const QStringList templates = qv::services::outputModuleTemplateNames();
    ASSERT_GE(templates.size(), 2);
    Preferences record;
    record.defaultTemplate = templates.at(1);
    auto dialog = open(record);
    auto* combo = prefsWidget<QComboBox>(dialog.get(), "prefs.outputTemplate");
    ASSERT_TRUE(combo);
    // A stored name that is already listed adds no item: the count equals the template count.
    EXPECT_EQ(combo->count(), templates.size());
    // Home selects item 0, the first template.
    QTest::keyClick(combo, Qt::Key_Home);
    EXPECT_EQ(combo->currentText(), templates.first());
    // The first template is stored as an empty name, not under its own name.
    EXPECT_EQ(dialog->preferences().defaultTemplate, "");
}

TEST_F(PreferencesDialogTest, AutoSaveCheckBoxEnablesItsSpinBoxes)
{
    Preferences record;
    record.autosaveEnabled = false;
    auto dialog = open(record);
    auto* check = prefsWidget<QCheckBox>(dialog.get(), "prefs.autosaveEnabled");
    auto* minutes = prefsWidget<QSpinBox>(dialog.get(), "prefs.autosaveMinutes");
    auto* copies = prefsWidget<QSpinBox>(dialog.get(), "prefs.autosaveCopies");
    ASSERT_TRUE(check && minutes && copies);
    // The record loads unchecked, so both spin boxes start disabled.
    EXPECT_FALSE(minutes->isEnabled());
    EXPECT_FALSE(copies->isEnabled());

    // The page is shown before clicking so the checkbox is visible and takes mouse input.
    dialog->selectPage("autosave");
    dialog->show();
    // Clicked near its left edge, at half its height.
    QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(8, check->height() / 2));
    EXPECT_TRUE(check->isChecked());
    EXPECT_TRUE(minutes->isEnabled());
    EXPECT_TRUE(copies->isEnabled());
    // Space on the box toggles it back off, and both spin boxes follow it.
    QTest::keyClick(check, Qt::Key_Space);
    EXPECT_FALSE(minutes->isEnabled());
    EXPECT_FALSE(copies->isEnabled());
    EXPECT_FALSE(dialog->preferences().autosaveEnabled);
}

// A count's unit follows the count as the user changes it, whether by the arrow keys or by typing.
TEST_F(PreferencesDialogTest, CountUnitsAreSingularForOneAndPluralOtherwise)
{
    struct Case
    {
        const char* spin;
        int value;
        const char* shown;
    };
    // Each row names a spin box, a value, and the text that value must show; motionPathKeys 0
    // shows its special text.
    const Case cases[] = {
        {"prefs.autosaveMinutes", 1, "1 minute"},
        {"prefs.autosaveMinutes", 2, "2 minutes"},
        {"prefs.autosaveMinutes", 120, "120 minutes"},
        {"prefs.autosaveCopies", 1, "1 version"},
        {"prefs.autosaveCopies", 50, "50 versions"},
        {"prefs.undoLevels", 1, "1 step"},
        {"prefs.undoLevels", 2, "2 steps"},
        {"prefs.motionPathKeys", 1, "1 keyframe"},
        {"prefs.motionPathKeys", 2, "2 keyframes"},
        {"prefs.motionPathKeys", 0, "All keyframes"},
        {"prefs.renderThreads", 2, "2 frames at once"},
    };
    Preferences record;
    // Auto-save is on so that its spin boxes are enabled and take keys.
    record.autosaveEnabled = true;
    auto dialog = open(record);
    dialog->show();
    for (const Case& row : cases) {
        SCOPED_TRACE(row.shown);
        auto* spin = prefsWidget<QSpinBox>(dialog.get(), row.spin);
        ASSERT_TRUE(spin);
        // One step away and back with the arrow keys, so the text is the one the keys leave.
        spin->setValue(row.value == spin->maximum() ? row.value - 1 : row.value + 1);
        spin->setFocus();
        QTest::keyClick(spin, row.value == spin->maximum() ? Qt::Key_Up : Qt::Key_Down);
        EXPECT_EQ(spin->value(), row.value);
        EXPECT_EQ(spin->text(), QString::fromLatin1(row.shown));
    }

    // Typing over the whole text: the unit changes under the cursor and the digits keep going.
    auto* minutes = prefsWidget<QSpinBox>(dialog.get(), "prefs.autosaveMinutes");
    ASSERT_TRUE(minutes);
    dialog->selectPage(QStringLiteral("autosave"));
    minutes->setFocus();
    // Ctrl+A selects the whole text, so the first digit replaces it.
    QTest::keyClick(minutes, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(minutes, QStringLiteral("1"));
    EXPECT_EQ(minutes->text(), QStringLiteral("1 minute"));
    // The second digit joins the first: 1 then 2 make 12, and the unit turns plural.
    QTest::keyClicks(minutes, QStringLiteral("2"));
    EXPECT_EQ(minutes->text(), QStringLiteral("12 minutes"));
    // The typed value reaches the record without the field losing focus.
    EXPECT_EQ(dialog->preferences().autosaveIntervalMinutes, 12);
}

TEST_F(PreferencesDialogTest, LabelNamesNeverStoreEmptyAndResetRestoresTheTable)
{
    Preferences record;
    // A short list is filled from the theme's labels.
    record.labelNames = QStringList{"Mine"};
    // A one-entry colour list is padded the same way as the names.
    record.labelColors = QList<QColor>{QColor(9, 9, 9)};
    auto dialog = open(record);
    auto* table = prefsWidget<QTableWidget>(dialog.get(), "prefs.labels");
    ASSERT_TRUE(table);
    // The table always has 16 rows, whatever the stored list's length.
    ASSERT_EQ(table->rowCount(), 16);
    EXPECT_EQ(table->item(0, 1)->text(), "Mine");
    // Row i holds the theme's label i + 1: rows count from 0, theme labels from 1.
    EXPECT_EQ(table->item(1, 1)->text(), Theme::labelName(2));
    EXPECT_EQ(prefsWidget<ColorButton>(dialog.get(), "prefs.labelColor1")->color(), QColor(9, 9, 9));
    EXPECT_EQ(prefsWidget<ColorButton>(dialog.get(), "prefs.labelColor2")->color(), Theme::labelColor(2));

    // A name of spaces only is collected as the theme's name for that row, here label 5.
    table->item(4, 1)->setText("   ");
    Preferences back = dialog->preferences();
    ASSERT_EQ(back.labelNames.size(), 16);
    ASSERT_EQ(back.labelColors.size(), 16);
    EXPECT_EQ(back.labelNames.at(0), "Mine");
    EXPECT_EQ(back.labelNames.at(4), Theme::labelName(5));

    // The labels are on the Display page, which is shown so the reset button can be clicked.
    dialog->selectPage("display");
    dialog->show();
    auto* reset = prefsWidget<QPushButton>(dialog.get(), "prefs.resetLabels");
    ASSERT_TRUE(reset);
    QTest::mouseClick(reset, Qt::LeftButton);
    back = dialog->preferences();
    // After reset every row is the theme's again, including row 0, which held "Mine".
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(back.labelNames.at(i), Theme::labelName(i + 1)) << i;
        EXPECT_EQ(back.labelColors.at(i), Theme::labelColor(i + 1)) << i;
    }
}

TEST_F(PreferencesDialogTest, RenderThreadsReachTheMachinesThreadsAndZeroIsAutomatic)
{
    auto dialog = open(Preferences());
    auto* threads = prefsWidget<QSpinBox>(dialog.get(), "prefs.renderThreads");
    ASSERT_TRUE(threads);
    const int ideal = QThread::idealThreadCount();
    // The top is the machine's thread count or 64, whichever is larger.
    EXPECT_EQ(threads->maximum(), std::max(64, ideal));
    // 0 is shown as Automatic.
    EXPECT_EQ(threads->text(), "Automatic");
    // Up from 0 gives 1, shown in the singular.
    QTest::keyClick(threads, Qt::Key_Up);
    EXPECT_EQ(threads->text(), "1 frame at once");
    EXPECT_EQ(dialog->preferences().previewThreads, 1);

    bool named = false;
    // The performance page names this machine's thread count in one of its labels.
    for (QLabel* label : dialog->findChild<QWidget*>("prefs.page.performance")->findChildren<QLabel*>()) {
        if (label->text().contains(QStringLiteral("This computer has %1 processor threads").arg(ideal)))
            named = true;
    }
    EXPECT_TRUE(named);
}

TEST_F(PreferencesDialogTest, ChooseReplacesTheFolderOnlyWhenOneIsChosen)
{
    // Scripted dialogs answer file choices with queued paths and record each request.
    qv::test::ScriptedDialogs dialogs;
    Preferences record;
    record.defaultFolder = "/start/here";
    auto dialog = open(record);
    auto* edit = prefsWidget<QLineEdit>(dialog.get(), "prefs.outputFolder");
    auto* choose = prefsWidget<QPushButton>(dialog.get(), "prefs.outputFolderBrowse");
    ASSERT_TRUE(edit && choose);
    dialog->selectPage("output");
    dialog->show();

    // One path is queued, so only the first click gets an answer.
    dialogs.choosePaths({"/chosen/folder"});
    QTest::mouseClick(choose, Qt::LeftButton);
    ASSERT_EQ(dialogs.fileChoices.size(), 1);
    // The request records the kind, the title and the starting folder, which is the current field
    // shown with native separators.
    EXPECT_EQ(dialogs.fileChoices.at(0),
              (QStringList{"folder", "Default Output Folder", QDir::toNativeSeparators("/start/here")}));
    EXPECT_EQ(edit->text(), QDir::toNativeSeparators("/chosen/folder"));

    // Nothing is queued now, so the field keeps the first choice.
    QTest::mouseClick(choose, Qt::LeftButton);
    EXPECT_EQ(edit->text(), QDir::toNativeSeparators("/chosen/folder"));

    // What was typed is stored trimmed.
    edit->setText("  /typed/folder  ");
    EXPECT_EQ(dialog->preferences().defaultFolder, "/typed/folder");
}

TEST_F(PreferencesDialogTest, ApplyStaysOpenOkClosesAndCancelAppliesNothing)
{
    auto dialog = open(Preferences());
    // Counts every applied signal across Apply, OK and Cancel.
    QSignalSpy applied(dialog.get(), &PreferencesDialog::applied);
    dialog->show();
    QTest::mouseClick(prefsButton(dialog.get(), QDialogButtonBox::Apply), Qt::LeftButton);
    EXPECT_EQ(applied.count(), 1);
    EXPECT_TRUE(dialog->isVisible());

    // The receiver must still be able to read the record when OK is pressed.
    bool visibleWhenApplied = false;
    // Connected after the first click, so it records visibility only for the OK press.
    QObject::connect(dialog.get(), &PreferencesDialog::applied, dialog.get(),
                     [&] { visibleWhenApplied = dialog->isVisible(); });
    QTest::mouseClick(prefsButton(dialog.get(), QDialogButtonBox::Ok), Qt::LeftButton);
    EXPECT_EQ(applied.count(), 2);
    EXPECT_TRUE(visibleWhenApplied);
    // OK emits applied first, then accepts and hides the dialog.
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_FALSE(dialog->isVisible());

    dialog->show();
    // Cancel rejects without emitting applied, so the count stays at 2.
    QTest::mouseClick(prefsButton(dialog.get(), QDialogButtonBox::Cancel), Qt::LeftButton);
    EXPECT_EQ(applied.count(), 2);
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
}

// The main window opening the window and applying its record.
class PreferencesApplyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(environment.isValid());
        // Memory is fixed before the main window exists, so any dialog it builds sees 16 GiB.
        PreferencesDialog::setInstalledMemoryForTesting(16 * kGiB);
        window = std::make_unique<MainWindow>();
    }
    void TearDown() override
    {
        // The window is destroyed before the override is cleared, the reverse of the order in
        // SetUp.
        window.reset();
        PreferencesDialog::setInstalledMemoryForTesting(-1);
    }

    // Opens the window on that page and lets drive act on it; the dialog's result is what it leaves.
    void runPreferences(const QString& page, const std::function<void(PreferencesDialog*)>& drive)
    {
        // Scripted dialogs hand this the dialog the window shows. drive presses its buttons, and
        // whatever result they leave is returned to the window.
        dialogs.answer([drive](QDialog* shown) {
            auto* prefs = qobject_cast<PreferencesDialog*>(shown);
            EXPECT_NE(prefs, nullptr);
            if (prefs)
                drive(prefs);
            return shown->result();
        });
        // An empty page name opens General, as a later test checks.
        window->showPreferences(page);
    }

    qv::render::ExpressionEngine* expressionEngine() const
    {
        qv::render::Renderer* renderer = window->sessionObject()->previewEngine()->renderer();
        // Null when the preview engine has no renderer.
        return renderer ? renderer->expressionEngine() : nullptr;
    }

    QString cacheIndicatorText() const
    {
        auto* indicator = window->findChild<QToolButton*>("cacheIndicator");
        // Empty when the window has no cache indicator.
        return indicator ? indicator->text() : QString();
    }

    qv::test::InProcessEnvironment environment;
    qv::test::ScriptedDialogs dialogs;
    std::unique_ptr<MainWindow> window;
};

TEST_F(PreferencesApplyTest, ApplyStoresTheRecordAndReachesTheRunningServices)
{
    qv::model::Project* project = window->sessionObject()->project();
    // Twenty folders give at least twenty undo entries to trim.
    for (int i = 0; i < 20; ++i)
        ASSERT_NE(project->newFolder(QStringLiteral("Folder %1").arg(i)), 0);
    ASSERT_GE(project->historyLabels().size(), 20);
    ASSERT_NE(expressionEngine(), nullptr);
    const QString indicatorBefore = cacheIndicatorText();

    runPreferences("general", [](PreferencesDialog* dialog) {
        // End picks the last item of the timecode choice, which turns timecode off.
        QTest::keyClick(prefsWidget<QComboBox>(dialog, "prefs.showTimecode"), Qt::Key_End);
        prefsWidget<QSpinBox>(dialog, "prefs.undoLevels")->setValue(5);
        prefsWidget<QSpinBox>(dialog, "prefs.expressionBudgetMs")->setValue(2500);
        // Step 2 stands for 2 * 256 = 512 MB.
        prefsWidget<QSlider>(dialog, "prefs.cacheMemoryMb")->setValue(2);
        QTest::mouseClick(prefsButton(dialog, QDialogButtonBox::Apply), Qt::LeftButton);
        // Cancel comes after Apply, so Apply's changes must already be in effect.
        QTest::mouseClick(prefsButton(dialog, QDialogButtonBox::Cancel), Qt::LeftButton);
    });

    EXPECT_FALSE(window->uiStateObject()->showTimecode());
    // Five undo levels leave at most six history labels.
    EXPECT_LE(project->historyLabels().size(), 6);
    EXPECT_EQ(expressionEngine()->timeLimit(), 2500);
    const qv::services::PreviewCacheStats stats = window->sessionObject()->previewEngine()->cacheStats();
    // The preview cache budget is those 512 MB in bytes.
    EXPECT_EQ(stats.budgetBytes, qint64(512) * 1024 * 1024);
    // Refreshed at once, not on the indicator's timer.
    EXPECT_NE(cacheIndicatorText(), indicatorBefore);
    EXPECT_TRUE(cacheIndicatorText().endsWith(MainWindow::dataSizeText(stats.budgetBytes)))
        << cacheIndicatorText().toStdString();

    // Stored, and the window's record is the stored one; Cancel after Apply keeps what Apply stored.
    const Preferences stored = Preferences::load();
    EXPECT_FALSE(stored.showTimecode);
    EXPECT_EQ(stored.undoLevels, 5);
    EXPECT_EQ(stored.expressionTimeBudgetMs, 2500);
    EXPECT_EQ(stored.cacheMemoryMb, 512);
    EXPECT_EQ(window->preferences().undoLevels, 5);

    // The next start of the program comes up with them.
    window.reset();
    // Settings are read from disk again, as a fresh start of the program would read them.
    qv::test::rereadSettingsFromDisk();
    window = std::make_unique<MainWindow>();
    EXPECT_FALSE(window->uiStateObject()->showTimecode());
    project = window->sessionObject()->project();
    // Twenty new folders again, to check the stored undo limit in the new window.
    for (int i = 0; i < 20; ++i)
        ASSERT_NE(project->newFolder(QStringLiteral("Folder %1").arg(i)), 0);
    EXPECT_LE(project->historyLabels().size(), 6);
}

TEST_F(PreferencesApplyTest, CancelAppliesNothingAndEveryOpeningStartsFromTheStoredRecord)
{
    runPreferences("scripting", [](PreferencesDialog* dialog) {
        // showPreferences opened the page it was given.
        EXPECT_EQ(dialog->findChild<QStackedWidget*>()->currentWidget()->objectName(), "prefs.page.scripting");
        prefsWidget<QSpinBox>(dialog, "prefs.expressionBudgetMs")->setValue(300);
        QTest::mouseClick(prefsButton(dialog, QDialogButtonBox::Cancel), Qt::LeftButton);
    });
    // Cancel alone stored nothing: the budget is still 1000, and the engine is unchanged.
    EXPECT_EQ(Preferences::load().expressionTimeBudgetMs, 1000);
    EXPECT_EQ(expressionEngine()->timeLimit(), 1000);

    // An empty page name opens General, and the spin box shows the stored 1000, not the 300 left
    // in the cancelled dialog.
    runPreferences(QString(), [](PreferencesDialog* dialog) {
        EXPECT_EQ(dialog->findChild<QStackedWidget*>()->currentWidget()->objectName(), "prefs.page.general");
        EXPECT_EQ(prefsWidget<QSpinBox>(dialog, "prefs.expressionBudgetMs")->value(), 1000);
        prefsWidget<QSpinBox>(dialog, "prefs.expressionBudgetMs")->setValue(300);
        QTest::mouseClick(prefsButton(dialog, QDialogButtonBox::Ok), Qt::LeftButton);
    });
    // OK both stores and applies 300.
    EXPECT_EQ(Preferences::load().expressionTimeBudgetMs, 300);
    EXPECT_EQ(expressionEngine()->timeLimit(), 300);
}

TEST_F(PreferencesApplyTest, ARelativeOutputFolderLiesBesideTheProject)
{
    qv::services::Session* session = window->sessionObject();
    qv::model::CompSettings settings;
    settings.name = QStringLiteral("Shot");
    const qv::model::Id comp = session->project()->newComposition(settings, 0);
    ASSERT_NE(comp, 0);
    // The project is saved in a "projects" folder under the environment root, so a relative output
    // folder has something to resolve against.
    const QString projectFolder = QDir(environment.root()).filePath(QStringLiteral("projects"));
    ASSERT_TRUE(QDir().mkpath(projectFolder));
    ASSERT_TRUE(session->saveAs(QDir(projectFolder).filePath(QStringLiteral("show.qvfray"))).ok());

    runPreferences("output", [](PreferencesDialog* dialog) {
        auto* edit = prefsWidget<QLineEdit>(dialog, "prefs.outputFolder");
        edit->clear();
        // Typed key by key; the space inside the name is kept.
        QTest::keyClicks(edit, QStringLiteral("relative/out dir"));
        QTest::mouseClick(prefsButton(dialog, QDialogButtonBox::Ok), Qt::LeftButton);
    });
    // Kept as typed, so it follows the project that is open.
    EXPECT_EQ(Preferences::load().defaultFolder, "relative/out dir");

    qv::services::RenderQueue* queue = session->renderQueue();
    // A composition added to the queue gets its output path from the preferences.
    const qv::model::Id id = queue->addComposition(comp);
    ASSERT_NE(queue->item(id), nullptr);
    const QString output = queue->resolvedOutputPath(*queue->item(id));
    // The relative folder resolves under the saved project's folder.
    EXPECT_EQ(QFileInfo(output).absolutePath(), projectFolder + QStringLiteral("/relative/out dir"));
}

TEST_F(PreferencesApplyTest, UpdateChecksAndChannelFollowTheAppliedRecord)
{
    qv::update::UpdateChecker* checker = window->updateCheckerObject();
    ASSERT_NE(checker, nullptr);
    // Nothing is scheduled until update checks are allowed.
    EXPECT_FALSE(checker->isScheduled());
    window->setUpdateChecksAllowed(true);
    EXPECT_TRUE(checker->isScheduled());
    // Sets the automatic check and the channel on the Updates page, then presses OK; the channel
    // is picked by its item data, such as "beta".
    const auto applyUpdates = [this](bool autoCheck, const char* channel) {
        runPreferences("updates", [autoCheck, channel](PreferencesDialog* dialog) {
            prefsWidget<QCheckBox>(dialog, "prefs.autoCheckUpdates")->setChecked(autoCheck);
            auto* channels = prefsWidget<QComboBox>(dialog, "prefs.updateChannel");
            channels->setCurrentIndex(channels->findData(QString::fromLatin1(channel)));
            QTest::mouseClick(prefsButton(dialog, QDialogButtonBox::Ok), Qt::LeftButton);
        });
    };

    applyUpdates(false, "beta");
    // Turning checks off unschedules them, and the beta channel's feed is in use.
    EXPECT_FALSE(checker->isScheduled());
    EXPECT_EQ(checker->feed().url, qv::update::feedForChannel(qv::update::UpdateChannel::Beta).url);
    applyUpdates(true, "beta");
    EXPECT_TRUE(checker->isScheduled());

    // A feed named by the environment is not replaced by the channel's.
    const QUrl named = checker->feed().url;
    // The variable is set only while the record is applied and removed right after.
    qputenv("QUORVANE_UPDATE_FEED", "https://example.invalid/feed.json");
    applyUpdates(true, "stable");
    qunsetenv("QUORVANE_UPDATE_FEED");
    // The feed stays as it was even though the channel is now stable, and the record still stores
    // stable.
    EXPECT_EQ(checker->feed().url, named);
    EXPECT_EQ(window->preferences().updateChannel, "stable");
}

TEST_F(PreferencesApplyTest, ApplyingTheSameNewThemeTwiceRestylesOnce)
{
    QSignalSpy restyled(Theme::notifier(), &ThemeNotifier::changed);
    // Probe whether switching the theme restyles in this build at all.
    window->applyTheme(window->preferences());
    if (restyled.isEmpty())
        GTEST_SKIP() << "switching the theme does not restyle in this build";
    restyled.clear();

    // The starting theme is dark, so one step down in the combo box picks light.
    ASSERT_EQ(window->preferences().theme, "dark");
    runPreferences("general", [](PreferencesDialog* dialog) {
        QTest::keyClick(prefsWidget<QComboBox>(dialog, "prefs.theme"), Qt::Key_Down);
        QTest::mouseClick(prefsButton(dialog, QDialogButtonBox::Apply), Qt::LeftButton);
        // The second Apply carries the same theme and must not restyle again.
        QTest::mouseClick(prefsButton(dialog, QDialogButtonBox::Apply), Qt::LeftButton);
        QTest::mouseClick(prefsButton(dialog, QDialogButtonBox::Cancel), Qt::LeftButton);
    });
    EXPECT_EQ(restyled.count(), 1);
    EXPECT_EQ(window->preferences().theme, "light");
    EXPECT_TRUE(Theme::isLight());
    // Restores the default theme, since the theme and its notifier are shared with the tests that
    // follow.
    window->applyTheme(Preferences());
}

} // namespace preferences_dialog_test

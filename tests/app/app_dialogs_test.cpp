// The shell's small dialogs: recovery, report, about, project settings and import, and the dimmed caption label.
#include "app/about_dialog.h"
#include "app/import_dialog.h"
#include "app/project_settings_dialog.h"
#include "app/recovery_dialog.h"
#include "app/report_dialog.h"

#include "services/footage_import.h"
#include "ui/kit/panel_helpers.h"
#include "ui/kit/theme.h"

#include "support/qt_printers.h"
#include "support/temp_environment.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace app_dialogs_test {

using namespace qv::ui;
using qv::services::RecoveryItem;

QList<RecoveryItem> twoRecoveryItems()
{
    // Both rows share one timestamp, so the time check on the first row uses the same value the
    // second row would.
    const QDateTime time(QDate(2026, 3, 4), QTime(5, 6));
    return {
        {QString(), QStringLiteral("/auto/Untitled 3.qvfray"), time, QStringLiteral("Untitled"), QString()},
        {QStringLiteral("/work/shots/Shot.qvfray"), QStringLiteral("/work/shots/Auto-Save/Shot 1.qvfray"), time,
         QStringLiteral("Shot"), QString()},
    };
}

// The dialog takes the items at construction; the checks below read its tree and buttons by object
// name.
TEST(RecoveryDialogTest, RowsShowNameTimeAndLocationAndTheFirstIsCurrent)
{
    const QList<RecoveryItem> items = twoRecoveryItems();
    RecoveryDialog dialog(items);
    EXPECT_EQ(dialog.objectName(), QStringLiteral("recoveryDialog"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Recover Unsaved Work"));
    auto* list = dialog.findChild<QTreeWidget*>(QStringLiteral("recoveryList"));
    ASSERT_TRUE(list);
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->headerItem()->text(1), QStringLiteral("Auto-saved"));
    const QTreeWidgetItem* untitled = list->topLevelItem(0);
    EXPECT_EQ(untitled->text(0), QStringLiteral("Untitled"));
    // Paths reach tooltips as text, never markup.
    EXPECT_EQ(untitled->toolTip(0), Qt::convertFromPlainText(QDir::toNativeSeparators(items.at(0).autosavePath)));
    // The time column uses the default locale's short format, so the expected text is built the
    // same way and not written out.
    EXPECT_EQ(untitled->text(1), QLocale().toString(items.at(0).autosaveTime, QLocale::ShortFormat));
    // An item with an empty first field is shown as never saved in the location column.
    EXPECT_EQ(untitled->text(2), QStringLiteral("Never saved"));
    // The location column shows the folder of the saved project's path with native separators:
    // "/work/shots/Shot.qvfray" becomes "/work/shots".
    EXPECT_EQ(list->topLevelItem(1)->text(2), QDir::toNativeSeparators(QStringLiteral("/work/shots")));
    EXPECT_EQ(list->topLevelItem(1)->toolTip(2), Qt::convertFromPlainText(list->topLevelItem(1)->text(2)));
    // The first row is current as soon as the dialog is built, so selectedItem returns the first
    // item with no click.
    EXPECT_EQ(list->currentItem(), untitled);
    EXPECT_EQ(dialog.selectedItem().autosavePath, items.at(0).autosavePath);

    // The second row, then no row at all: the open button follows, and the selected item empties.
    auto* open = dialog.findChild<QPushButton*>(QStringLiteral("recoveryOpen"));
    list->setCurrentItem(list->topLevelItem(1));
    EXPECT_EQ(dialog.selectedItem().displayName, QStringLiteral("Shot"));
    EXPECT_TRUE(open->isEnabled());
    // With no current row and nothing selected, the open button turns off, and selectedItem
    // returns a default item with an empty path and an invalid time.
    list->setCurrentItem(nullptr);
    list->clearSelection();
    EXPECT_FALSE(open->isEnabled());
    EXPECT_TRUE(dialog.selectedItem().autosavePath.isEmpty());
    EXPECT_FALSE(dialog.selectedItem().autosaveTime.isValid());
}

// Open ends the dialog with 1, discard with 2 and later with 0. Each case builds a fresh dialog,
// because a click closes the one it is in.
TEST(RecoveryDialogTest, EachButtonEndsWithItsCode)
{
    const struct
    {
        const char* button;
        int code;
    } cases[] = {{"recoveryOpen", 1}, {"recoveryDiscard", 2}, {"recoveryLater", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        RecoveryDialog dialog(twoRecoveryItems());
        // Shown first, so that the hidden state after the click proves the button closed the
        // dialog.
        dialog.show();
        auto* button = dialog.findChild<QPushButton*>(QString::fromLatin1(c.button));
        ASSERT_TRUE(button);
        button->click();
        EXPECT_EQ(dialog.result(), c.code);
        EXPECT_FALSE(dialog.isVisible());
    }
    // A double-click on a row opens it.
    RecoveryDialog dialog(twoRecoveryItems());
    auto* list = dialog.findChild<QTreeWidget*>(QStringLiteral("recoveryList"));
    // Emitting the tree's double-click signal reaches the dialog's handler without mouse events;
    // the result matches the open button's code.
    emit list->itemDoubleClicked(list->topLevelItem(1), 0);
    EXPECT_EQ(dialog.result(), 1);
}

TEST(ReportDialogTest, ShowsTheSummaryOverOneRowPerFileEvenWhenEmpty)
{
    // An empty row list still builds the dialog with its summary and headers.
    ReportDialog empty(QStringLiteral("Import Report"), QStringLiteral("<b>0 imported</b>"), {});
    EXPECT_EQ(empty.objectName(), QStringLiteral("reportDialog"));
    EXPECT_EQ(empty.windowTitle(), QStringLiteral("Import Report"));
    auto* summary = empty.findChild<QLabel*>(QStringLiteral("reportSummary"));
    EXPECT_EQ(summary->text(), QStringLiteral("<b>0 imported</b>"));
    // The summary is plain text, so the bold tags stay visible as written.
    EXPECT_EQ(summary->textFormat(), Qt::PlainText);
    auto* rows = empty.findChild<QTreeWidget*>(QStringLiteral("reportRows"));
    EXPECT_EQ(rows->topLevelItemCount(), 0);
    EXPECT_EQ(rows->headerItem()->text(0), QStringLiteral("File"));
    EXPECT_EQ(rows->headerItem()->text(1), QStringLiteral("What went wrong"));

    // The path is 213 characters: 9 for the folder prefix, 200 letters and 4 for the extension.
    // The row text must keep it whole.
    const QString longPath = QStringLiteral("/footage/") + QString(200, QLatin1Char('a')) + QStringLiteral(".png");
    ReportDialog report(QStringLiteral("Import Report"), QStringLiteral("1 failed"),
                        {{longPath, QStringLiteral("Not <a> picture")}});
    rows = report.findChild<QTreeWidget*>(QStringLiteral("reportRows"));
    ASSERT_EQ(rows->topLevelItemCount(), 1);
    EXPECT_EQ(rows->topLevelItem(0)->text(0), longPath);
    // The tooltip holds the converted text, so the check looks for the path inside it rather than
    // for an exact match.
    EXPECT_TRUE(rows->topLevelItem(0)->toolTip(0).contains(longPath));
    // Messages are text, never markup, in their tooltip too.
    EXPECT_TRUE(rows->topLevelItem(0)->toolTip(1).contains(QStringLiteral("&lt;a&gt;")));
}

TEST(AboutDialogTest, LinksOnlyTheLicenceFilesThatExist)
{
    // QTemporaryDir replaces the X characters with random ones. The ampersand, space and quotes in
    // the folder name test how the links escape the path.
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/a&b \"c\"-XXXXXX"));
    ASSERT_TRUE(folder.isValid());
    // A folder with neither licence file gives an empty string.
    EXPECT_TRUE(AboutDialog::licenseLinks(folder.path()).isEmpty());

    // An ASSERT inside this lambda ends only the lambda, not the test.
    auto touch = [&folder](const char* name) {
        QFile file(folder.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    };
    touch("THIRD-PARTY-NOTICES.txt");
    const QString one = AboutDialog::licenseLinks(folder.path());
    EXPECT_EQ(one.count(QStringLiteral("<a ")), 1);
    // A single link has no separator.
    EXPECT_FALSE(one.contains(QStringLiteral("·")));
    EXPECT_TRUE(one.contains(QStringLiteral(">Third-Party Notices</a>")));
    // The folder's quote and ampersand cannot end the attribute.
    EXPECT_FALSE(one.contains(QStringLiteral("a&b"))) << one.toStdString();
    // The only two double quotes are the ones that open and close the link's attribute. The
    // folder's own quotes and ampersand must appear escaped.
    EXPECT_EQ(one.count(QLatin1Char('"')), 2) << one.toStdString();

    touch("LICENSE.txt");
    const QString both = AboutDialog::licenseLinks(folder.path());
    EXPECT_EQ(both.count(QStringLiteral("<a ")), 2);
    // The licence agreement comes before the notices, even though it was created second.
    EXPECT_TRUE(both.indexOf(QStringLiteral("License Agreement")) < both.indexOf(QStringLiteral("Third-Party")));
    // Two links have exactly one separator between them.
    EXPECT_EQ(both.count(QStringLiteral(" &nbsp;·&nbsp; ")), 1);

    // The dialog builds its version line from the application version set here.
    QCoreApplication::setApplicationVersion(QStringLiteral("1.2.3"));
    AboutDialog dialog;
    EXPECT_EQ(dialog.objectName(), QStringLiteral("aboutDialog"));
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("aboutVersion"))->text(), QStringLiteral("Version 1.2.3"));
    auto* links = dialog.findChild<QLabel*>(QStringLiteral("aboutLinks"));
    // The dialog looks for licence files in the application's own folder.
    EXPECT_EQ(links->text(), AboutDialog::licenseLinks(QCoreApplication::applicationDirPath()));
    EXPECT_TRUE(links->textInteractionFlags().testFlag(Qt::LinksAccessibleByKeyboard));
    auto* notice = dialog.findChild<QLabel*>(QStringLiteral("aboutFfmpeg"));
    EXPECT_TRUE(notice->text().contains(QStringLiteral("shared libraries")));
    EXPECT_GE(notice->minimumWidth(), 440);
}

class ProjectSettingsDialogTest : public ::testing::Test
{
protected:
    // The rate texts depend on the locale's decimal point, so every test here runs in US English,
    // and the system locale is restored afterward.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }

    static QComboBox* rates(QDialog& dialog)
    {
        return dialog.findChild<QComboBox*>(QStringLiteral("project.sampleRate"));
    }
    static QDoubleSpinBox* still(QDialog& dialog)
    {
        return dialog.findChild<QDoubleSpinBox*>(QStringLiteral("project.stillDuration"));
    }
};

// The five standard rates come first. A stored rate outside them is added at the end, in whole
// hertz, and selected.
TEST_F(ProjectSettingsDialogTest, OffersFiveRatesAndAddsAnUnusualOne)
{
    qv::model::ProjectSettings settings;
    settings.sampleRate = 11025;
    settings.labelNames[3] = QStringLiteral("Kept");
    ProjectSettingsDialog unusual(settings, true);
    QComboBox* combo = rates(unusual);
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    // Whole kilohertz rates have no decimals, and the others have two: 32000 becomes "32 kHz",
    // while 22050 and 44100 become "22.05 kHz" and "44.10 kHz".
    EXPECT_EQ(texts, (QStringList{"22.05 kHz", "32 kHz", "44.10 kHz", "48 kHz", "96 kHz", "11025 Hz"}));
    EXPECT_EQ(combo->currentText(), QStringLiteral("11025 Hz"));
    EXPECT_EQ(unusual.settings().sampleRate, 11025);
    // Fields the dialog has no control for, such as label names, pass through settings()
    // unchanged.
    EXPECT_EQ(unusual.settings().labelNames.value(3), QStringLiteral("Kept"));
    // The second constructor argument comes back through showTimecode.
    EXPECT_TRUE(unusual.showTimecode());

    settings.sampleRate = 44100;
    ProjectSettingsDialog usual(settings, false);
    EXPECT_EQ(rates(usual)->count(), 5);
    EXPECT_EQ(rates(usual)->currentText(), QStringLiteral("44.10 kHz"));
    EXPECT_FALSE(usual.showTimecode());
    // Each rate item holds its rate in hertz as data. Changing the combo shows in settings() at
    // once, with no accept.
    rates(usual)->setCurrentIndex(rates(usual)->findData(96000));
    EXPECT_EQ(usual.settings().sampleRate, 96000);
}

// A stored zero shows the special text for the composition's length, and a value above 3600
// seconds is clamped to 3600.
TEST_F(ProjectSettingsDialogTest, StillDurationKeepsToItsRange)
{
    const struct
    {
        double stored;
        double returned;
        const char* shown;
    } cases[] = {
        {0.0, 0.0, "Length of the composition"},
        {2.5, 2.5, "2.50 s"},
        {4000.0, 3600.0, "3600.00 s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        qv::model::ProjectSettings settings;
        settings.stillDuration = c.stored;
        ProjectSettingsDialog dialog(settings, true);
        EXPECT_EQ(still(dialog)->text(), QString::fromUtf8(c.shown));
        EXPECT_DOUBLE_EQ(dialog.settings().stillDuration, c.returned);
    }
}

TEST(DimmedCaptionTest, WrapsInTheDimColourAndPanelCaptionsShareIt)
{
    QWidget parent;
    QLabel* caption = dimmedCaption(QStringLiteral("Explains"), &parent);
    EXPECT_EQ(caption->parent(), &parent);
    EXPECT_TRUE(caption->wordWrap());
    // All three colour groups are checked, so the caption stays dim in an inactive or disabled
    // window as well.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        EXPECT_EQ(caption->palette().color(group, QPalette::WindowText), Theme::color(Theme::textDim)) << group;
}

// The cases show the rule: a still image extension, in any case, after a name ending in digits. A
// movie extension, a missing extension or an empty name before ".png" is not numbered.
TEST(ImportDialogTest, NumberedStillsAndNameOrder)
{
    const struct
    {
        const char* path;
        bool numbered;
    } cases[] = {
        {"/f/shot_0001.png", true}, {"/f/shot.0001.png", true}, {"/f/frame7.TIF", true},
        {"/f/0001.exr", true},      {"/f/still.png", false},    {"/f/shot_0001.mov", false},
        {"/f/shot_0001", false},    {"/f/7.dpx", true},         {"/f/.png", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isNumberedStill(QString::fromLatin1(c.path)), c.numbered) << c.path;

    // Only file names are compared, without regard to case: "a.png" sorts before "B.png" even
    // though its folder sorts after. "same" and "SAME" are equal, so neither is less.
    EXPECT_TRUE(fileNameLess(QStringLiteral("/z/a.png"), QStringLiteral("/a/B.png")));
    EXPECT_FALSE(fileNameLess(QStringLiteral("/a/B.png"), QStringLiteral("/z/a.png")));
    EXPECT_FALSE(fileNameLess(QStringLiteral("/a/same.png"), QStringLiteral("/b/SAME.png")));
}

class ImportDialogFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(environment.isValid());
        folder = environment.root() + QStringLiteral("/footage");
        // With nothing remembered, the dialog opens in the Movies location, so that folder must
        // exist.
        movies = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
        ASSERT_TRUE(QDir().mkpath(movies));
        // A folder given a numbered still's name checks that only real files enable the sequence
        // box.
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/render_0001.png")));
        // Empty files are enough, because only the names are examined.
        for (const char* name : {"clip.mov", "shot_0001.png", "B.png", "a.png"}) {
            QFile file(folder + QLatin1Char('/') + QLatin1String(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
    }

    // Picks the names in the dialog's folder as a person typing them would.
    void pick(ImportDialog& dialog, const QStringList& names)
    {
        // A single name is typed as it is, and several are each quoted and separated by spaces.
        dialog.setDirectory(folder);
        QStringList quoted;
        for (const QString& name : names)
            quoted << QLatin1Char('"') + name + QLatin1Char('"');
        dialog.selectFile(names.size() == 1 ? names.constFirst() : quoted.join(QLatin1Char(' ')));
        // Called after the pick so the box and hint reflect it before the checks read them.
        dialog.updateSequenceHint();
    }

    static QCheckBox* box(QDialog& dialog, const char* name)
    {
        return dialog.findChild<QCheckBox*>(QString::fromLatin1(name));
    }
    static QString hint(QDialog& dialog) { return dialog.findChild<QLabel*>(QStringLiteral("import.hint"))->text(); }

    qv::test::InProcessEnvironment environment;
    QString folder;
    QString movies;
};

TEST_F(ImportDialogFilesTest, TheSequenceBoxFollowsThePickedStills)
{
    ImportDialog dialog;
    EXPECT_EQ(dialog.objectName(), QStringLiteral("importDialog"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Import File"));
    // Nothing is remembered yet, so the dialog starts in the Movies folder.
    EXPECT_EQ(dialog.directory().absolutePath(), movies);
    // Nothing picked: disabled with its remembered state, no hint.
    EXPECT_FALSE(box(dialog, "import.sequence")->isEnabled());
    // The sequence box starts checked but disabled until a numbered still is picked.
    EXPECT_TRUE(box(dialog, "import.sequence")->isChecked());
    EXPECT_FALSE(box(dialog, "import.alphabetical")->isChecked());
    EXPECT_TRUE(hint(dialog).isEmpty());
    auto* importAs = dialog.findChild<QComboBox*>(QStringLiteral("import.as"));
    EXPECT_EQ(importAs->currentText(), QStringLiteral("Footage"));
    // The second "Import As" entry is there but cannot be chosen.
    EXPECT_FALSE(importAs->model()->flags(importAs->model()->index(1, 0)).testFlag(Qt::ItemIsEnabled));

    const struct
    {
        QStringList names;
        bool numbered;
    } cases[] = {
        {{"clip.mov"}, false},
        {{"clip.mov", "shot_0001.png"}, true},
        {{"render_0001.png"}, false},
        {{"a.png"}, false},
    };
    // Movie alone: no sequence. Movie plus numbered still: sequence. Folder named like a still: no
    // sequence. Still without digits: no sequence.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.names.join(',').toStdString());
        pick(dialog, c.names);
        EXPECT_EQ(box(dialog, "import.sequence")->isEnabled(), c.numbered);
        EXPECT_EQ(hint(dialog).isEmpty(), !c.numbered);
        // Checked but disabled is no sequence.
        EXPECT_TRUE(box(dialog, "import.sequence")->isChecked());
        // The options ask for sequences only when the box is both checked and enabled.
        EXPECT_EQ(dialog.options().sequences, c.numbered);
    }
}

TEST_F(ImportDialogFilesTest, NameOrderAndRememberedChoices)
{
    {
        // This dialog sits in its own scope, so it is destroyed before the next one reads the
        // remembered choices.
        ImportDialog dialog;
        pick(dialog, {"B.png", "a.png"});
        QStringList names;
        for (const QString& file : dialog.pickedFiles())
            names << QFileInfo(file).fileName();
        // Without the alphabetical box, the files come back in the order they were typed.
        EXPECT_EQ(names, (QStringList{"B.png", "a.png"}));
        box(dialog, "import.alphabetical")->setChecked(true);
        box(dialog, "import.sequence")->setChecked(false);
        // With the alphabetical box, files are sorted by name regardless of case, so "a.png" comes
        // before "B.png", as full paths.
        EXPECT_EQ(dialog.pickedFiles(), (QStringList{folder + "/a.png", folder + "/B.png"}));
        // Choices reach QSettings only through rememberSettings, not when a box changes.
        EXPECT_FALSE(QSettings().contains(QStringLiteral("import/dialogSequence")));
        dialog.rememberSettings();
        EXPECT_EQ(QSettings().value(QStringLiteral("import/dialogFolder")).toString(), folder);
    }
    ImportDialog again;
    EXPECT_EQ(again.directory().absolutePath(), folder);
    EXPECT_TRUE(box(again, "import.alphabetical")->isChecked());
    EXPECT_FALSE(box(again, "import.sequence")->isChecked());

    // A remembered folder that went away opens the Movies folder.
    QSettings().setValue(QStringLiteral("import/dialogFolder"), folder + QStringLiteral("/gone"));
    // A remembered folder that no longer exists falls back to the Movies folder.
    ImportDialog moved;
    EXPECT_EQ(moved.directory().absolutePath(), movies);
}

} // namespace app_dialogs_test

/*
 * Tests the composition settings dialog on its own and through ItemDialogs::compositionSettings,
 * which opens it for a new composition (id 0) or an existing one. In the entry tests, the
 * ScriptedDialogs fixture stands in for running each dialog: the function given to answer()
 * receives the dialog and returns its result code, and scripted.dialogs lists each dialog shown
 * with its object name, title and text. The standalone tests drive the fields by typing, read the
 * problem label, the OK button state and settings(), and check the aspect text and the preset
 * list. The entry tests check what reaches the project: history entries, selection, active
 * composition, opened panels and exact stored values.
 */
#include "ui/panels/composition_settings_dialog.h"

#include "model/composition.h"
#include "model/document/project.h"
#include "model/document/project_items.h"
#include "model/document/selection.h"
#include "model/frame_rate.h"
#include "model/item.h"
#include "model/project_data.h"
#include "model/vocabulary.h"
#include "support/ui_fixtures.h"
#include "support/widget_input.h"
#include "ui/kit/color_button.h"
#include "ui/kit/theme.h"
#include "ui/kit/timecode_edit.h"
#include "ui/panels/item_dialogs.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <functional>

namespace composition_settings_dialog_test {
namespace {

using qv::model::CompSettings;
using qv::model::FrameRate;
using qv::model::Id;
using qv::ui::CompositionSettingsDialog;
using qv::ui::ItemDialogs;
using qv::ui::TimecodeEdit;

// The EXPECT records a missing widget as a test failure, but the null pointer is still returned,
// so a later use in the same test can crash.
template <typename T> T* child(QObject* dialog, const char* name)
{
    T* widget = dialog->findChild<T*>(QLatin1String(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

// Matches whole label texts exactly; used for the frame aspect text, which has no object name
// here.
bool showsLabel(QObject* dialog, const QString& text)
{
    for (const QLabel* label : dialog->findChildren<QLabel*>()) {
        if (label->text() == text)
            return true;
    }
    return false;
}

QPushButton* okButton(QObject* dialog)
{
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        // The "&" is removed so the button is matched whatever mnemonic its text carries.
        if (button->text().remove(QLatin1Char('&')) == QStringLiteral("OK"))
            return button;
    }
    ADD_FAILURE() << "no OK button";
    return nullptr;
}

// Replaces the text of the editable rate combo by typing, as the user does.
void typeRate(QDialog* dialog, const QString& text)
{
    QLineEdit* edit = child<QComboBox>(dialog, "compFrameRate")->lineEdit();
    // Backspace after selecting all empties the combo first, so the dialog sees each intermediate
    // text: empty, then every prefix of what is typed.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

void typeSide(QDialog* dialog, const char* name, int value)
{
    QSpinBox* spin = child<QSpinBox>(dialog, name);
    // Selecting all makes the typed digits replace the spin box's value instead of being inserted
    // into it.
    spin->selectAll();
    QTest::keyClicks(spin, QString::number(value));
}

// Default settings with only the frame rate changed.
CompSettings at(const FrameRate& rate)
{
    CompSettings s;
    s.frameRate = rate;
    return s;
}

class CompositionSettingsEntryTest : public qv::test::UiSessionTest
{
protected:
    qv::test::ScriptedDialogs scripted;
};

// What the dialog offers for a new composition: the defaults, and the first Comp number no composition carries.
TEST_F(CompositionSettingsEntryTest, NewCompositionOffersTheDefaultsUnderAFreeName)
{
    QString offeredName;
    scripted.answer([&](QDialog* dialog) {
        offeredName = child<QLineEdit>(dialog, "compName")->text();
        EXPECT_EQ(child<QSpinBox>(dialog, "compWidth")->value(), 1920);
        EXPECT_EQ(child<QSpinBox>(dialog, "compHeight")->value(), 1080);
        EXPECT_EQ(child<QComboBox>(dialog, "compFrameRate")->currentText(), QStringLiteral("30"));
        EXPECT_DOUBLE_EQ(child<TimecodeEdit>(dialog, "compDuration")->time(), 10.0);
        EXPECT_DOUBLE_EQ(child<TimecodeEdit>(dialog, "compStartTimecode")->time(), 0.0);
        EXPECT_EQ(child<qv::ui::ColorButton>(dialog, "compBackground")->color(), QColor(Qt::black));
        EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>(dialog, "compShutterAngle")->value(), 180.0);
        EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>(dialog, "compShutterPhase")->value(), -90.0);
        EXPECT_EQ(child<QSpinBox>(dialog, "compSamples")->value(), 16);
        EXPECT_EQ(child<QSpinBox>(dialog, "compAdaptiveSamples")->value(), 128);
        EXPECT_EQ(child<QComboBox>(dialog, "compPreset")->currentText(), QStringLiteral("HD 1080p 30"));
        EXPECT_TRUE(showsLabel(dialog, QStringLiteral("16:9 (1.78)")));
        EXPECT_TRUE(child<QLabel>(dialog, "compProblem")->text().isEmpty());
        EXPECT_TRUE(okButton(dialog)->isEnabled());
        return int(QDialog::Rejected);
    });
    ItemDialogs dialogs(context);
    const QStringList history = session.project()->historyLabels();
    // Rejecting a new composition returns false, adds no history entry and opens no panel.
    EXPECT_FALSE(dialogs.compositionSettings(0));
    EXPECT_EQ(offeredName, QStringLiteral("Comp 1"));
    ASSERT_EQ(scripted.dialogs.size(), 1);
    EXPECT_EQ(scripted.dialogs[0].objectName, QStringLiteral("compositionSettingsDialog"));
    EXPECT_EQ(scripted.dialogs[0].title, QStringLiteral("New Composition"));
    EXPECT_EQ(session.project()->historyLabels(), history);
    EXPECT_TRUE(recorded.panels.isEmpty());

    addComposition(QStringLiteral("Comp 1"));
    addComposition(QStringLiteral("Comp 2"));
    ASSERT_NE(session.project()->newSolid(QStringLiteral("Comp 3"), QSize(10, 10), Qt::red), 0);
    scripted.answer([&](QDialog* dialog) {
        offeredName = child<QLineEdit>(dialog, "compName")->text();
        return int(QDialog::Rejected);
    });
    EXPECT_FALSE(dialogs.compositionSettings(0));
    // Compositions named Comp 1 and Comp 2 take those numbers, while the solid named "Comp 3" does
    // not block that name.
    EXPECT_EQ(offeredName, QStringLiteral("Comp 3"));
}

// The rate and the other fields as typed: the problem shown, OK's state, and what settings would return.
TEST(CompositionSettingsDialogTest, ValidatesWhatIsTyped)
{
    const QString badRate = QStringLiteral("The frame rate must be between 1 and 999 frames per second.");
    struct Case
    {
        QString rate;
        QString name;
        bool zeroDuration;
        QString problem;
        FrameRate rateKept;
        QString preset;
    };
    const Case cases[] = {
        {QStringLiteral("29,97"), QStringLiteral("Shot"), false, {}, {30000, 1001}, QStringLiteral("HD 1080p 29.97")},
        {QStringLiteral(" 24 "), QStringLiteral("Shot"), false, {}, {24, 1}, QStringLiteral("HD 1080p 24")},
        {QStringLiteral("12.5"), QStringLiteral("Shot"), false, {}, {12500, 1000}, QStringLiteral("Custom")},
        {QStringLiteral("0.5"), QStringLiteral("Shot"), false, badRate, {30, 1}, QStringLiteral("Custom")},
        {QStringLiteral("1000"), QStringLiteral("Shot"), false, badRate, {30, 1}, QStringLiteral("Custom")},
        {QStringLiteral("abc"), QStringLiteral("Shot"), false, badRate, {30, 1}, QStringLiteral("Custom")},
        {QStringLiteral("30"),
         QStringLiteral("Shot"),
         true,
         QStringLiteral("The duration must be at least one frame."),
         {30, 1},
         QStringLiteral("HD 1080p 30")},
        {QStringLiteral("abc"),
         QStringLiteral("  "),
         false,
         QStringLiteral("Give the composition a name."),
         {30, 1},
         QStringLiteral("Custom")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate.toStdString() + " / " + c.name.toStdString());
        CompositionSettingsDialog dialog;
        QLineEdit* name = child<QLineEdit>(&dialog, "compName");
        name->selectAll();
        QTest::keyClicks(name, c.name);
        typeRate(&dialog, c.rate);
        if (c.zeroDuration)
            qv::test::typeInto(child<TimecodeEdit>(&dialog, "compDuration"), QStringLiteral("0"));

        EXPECT_EQ(dialog.problem(), c.problem);
        EXPECT_EQ(child<QLabel>(&dialog, "compProblem")->text(), c.problem);
        EXPECT_EQ(okButton(&dialog)->isEnabled(), c.problem.isEmpty());
        EXPECT_EQ(dialog.settings().frameRate, c.rateKept);
        EXPECT_EQ(child<QComboBox>(&dialog, "compPreset")->currentText(), c.preset);
        if (c.problem != badRate) {
            // The duration field's rate is checked only when the typed rate was valid, since it
            // follows valid rates only.
            EXPECT_EQ(child<TimecodeEdit>(&dialog, "compDuration")->frameRate(), c.rateKept);
        }

        // OK does not close the dialog over a problem.
        QTest::mouseClick(okButton(&dialog), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), c.problem.isEmpty() ? int(QDialog::Accepted) : int(QDialog::Rejected));
    }

    CompositionSettingsDialog dialog;
    const QLabel* problem = child<QLabel>(&dialog, "compProblem");
    // The problem label keeps a minimum height of at least 22 and uses the theme's error colour in
    // every palette group, disabled and inactive included.
    EXPECT_GE(problem->minimumHeight(), 22);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        EXPECT_EQ(problem->palette().color(group, problem->foregroundRole()),
                  qv::ui::Theme::color(qv::ui::Theme::error));
}

// The lock keeps the ratio it was switched on with; a rate change keeps times, rounded to whole frames.
TEST(CompositionSettingsDialogTest, LockAndRetimeKeepWhatTheUserSet)
{
    CompositionSettingsDialog dialog;
    CompSettings start;
    start.startTimecode = 0.1;
    dialog.setSettings(start);
    dialog.show();

    QCheckBox* lock = child<QCheckBox>(&dialog, "compLockAspect");
    QTest::mouseClick(lock, Qt::LeftButton);
    ASSERT_TRUE(lock->isChecked());
    typeSide(&dialog, "compWidth", 100);
    // The lock keeps the 1920:1080 ratio it was switched on with: width 100 gives 100 * 1080 /
    // 1920 = 56.25, so height 56; height 1 then gives 1.78, so width 2, not the 100:56 just shown.
    EXPECT_EQ(child<QSpinBox>(&dialog, "compHeight")->value(), 56);
    typeSide(&dialog, "compHeight", 1);
    EXPECT_EQ(child<QSpinBox>(&dialog, "compWidth")->value(), 2);
    EXPECT_EQ(child<QComboBox>(&dialog, "compPreset")->currentText(), QStringLiteral("Custom"));

    // Picked from the list, as one change.
    QComboBox* rate = child<QComboBox>(&dialog, "compFrameRate");
    // At 24 fps the 10 s duration is 240 whole frames and stays exact, while the 0.1 s start is
    // 2.4 frames and rounds to 2, so 2/24 s.
    rate->setCurrentIndex(rate->findText(QStringLiteral("24")));
    EXPECT_DOUBLE_EQ(child<TimecodeEdit>(&dialog, "compDuration")->time(), 10.0);
    EXPECT_NEAR(child<TimecodeEdit>(&dialog, "compStartTimecode")->time(), 2.0 / 24.0, 1e-9);
    EXPECT_EQ(child<TimecodeEdit>(&dialog, "compStartTimecode")->frameRate(), (FrameRate{24, 1}));
    EXPECT_EQ(dialog.settings().frameRate, (FrameRate{24, 1}));

    // With the lock off, sizes move on their own.
    QTest::mouseClick(lock, Qt::LeftButton);
    ASSERT_FALSE(lock->isChecked());
    typeSide(&dialog, "compWidth", 1000);
    typeSide(&dialog, "compHeight", 999);
    EXPECT_EQ(child<QSpinBox>(&dialog, "compWidth")->value(), 1000);
    // 1000x999 shows only the decimal ratio, and 1080x1350 reduces to the named 4:5.
    EXPECT_TRUE(showsLabel(&dialog, QStringLiteral("1.00")));
    typeSide(&dialog, "compWidth", 1080);
    typeSide(&dialog, "compHeight", 1350);
    EXPECT_TRUE(showsLabel(&dialog, QStringLiteral("4:5 (0.80)")));
}

TEST(CompositionSettingsDialogTest, FrameAspectTexts)
{
    struct Case
    {
        int width;
        int height;
        const char* text;
    };
    // A reduced W:H is shown only in some cases: 64:63 has one and 65:64 does not, and neither do
    // 1000:999 or 16384:1, which fits a limit of 64 on the reduced terms. A zero side gives an
    // empty text.
    const Case cases[] = {{1920, 1080, "16:9 (1.78)"}, {1000, 999, "1.00"},   {1080, 1350, "4:5 (0.80)"},
                          {64, 63, "64:63 (1.02)"},    {65, 64, "1.02"},      {0, 1080, ""},
                          {1, 1, "1:1 (1.00)"},        {16384, 1, "16384.00"}};
    for (const Case& c : cases)
        EXPECT_EQ(qv::ui::frameAspectText(c.width, c.height), QLatin1String(c.text)) << c.width << "x" << c.height;
}

// Presets from the keyboard: a preset writes size and exact rate, "Custom" leaves everything as it was.
TEST(CompositionSettingsDialogTest, PresetsApplyAndCustomChangesNothing)
{
    const QList<qv::ui::CompPreset>& presets = qv::ui::compositionPresets();
    ASSERT_EQ(presets.size(), 13);
    EXPECT_EQ(presets[2].name, QStringLiteral("HD 1080p 29.97"));
    EXPECT_EQ(presets[2].frameRate, (FrameRate{30000, 1001}));
    EXPECT_EQ(presets[12].size, QSize(1080, 1350));

    CompositionSettingsDialog dialog;
    dialog.setSettings(at({2997, 100}));
    QComboBox* preset = child<QComboBox>(&dialog, "compPreset");
    // Thirteen presets plus a trailing Custom entry make 14 items, so End selects Custom.
    ASSERT_EQ(preset->count(), 14);

    QTest::keyClick(preset, Qt::Key_End);
    EXPECT_EQ(preset->currentText(), QStringLiteral("Custom"));
    // Choosing Custom leaves the odd rate 2997/100 and the default 1920x1080 size as they were.
    EXPECT_EQ(dialog.settings().frameRate, (FrameRate{2997, 100}));
    EXPECT_EQ(dialog.settings().size, QSize(1920, 1080));

    QTest::keyClick(preset, Qt::Key_Home);
    EXPECT_EQ(preset->currentText(), QStringLiteral("HD 1080p 24"));
    EXPECT_EQ(child<QComboBox>(&dialog, "compFrameRate")->currentText(), QStringLiteral("24"));
    QTest::keyClick(preset, Qt::Key_Down);
    QTest::keyClick(preset, Qt::Key_Down);
    EXPECT_EQ(preset->currentText(), QStringLiteral("HD 1080p 29.97"));
    // The preset's rate, though the text matches the one the dialog was opened with.
    EXPECT_EQ(dialog.settings().frameRate, (FrameRate{30000, 1001}));
    EXPECT_EQ(child<TimecodeEdit>(&dialog, "compDuration")->frameRate(), (FrameRate{30000, 1001}));

    QTest::keyClick(preset, Qt::Key_End);
    QTest::keyClick(preset, Qt::Key_Up);
    // End then Up reaches the last preset, index 12, whose 1080x1350 size gives the 4:5 aspect
    // text.
    EXPECT_EQ(preset->currentText(), QStringLiteral("Social 4:5 1080 x 1350 30"));
    EXPECT_EQ(dialog.settings().size, QSize(1080, 1350));
    EXPECT_TRUE(showsLabel(&dialog, QStringLiteral("4:5 (0.80)")));
}

// OK on an untouched dialog keeps the composition's exact rate, though its text shows only three decimals, and its
// exact times, though the fields show whole frames (10 s at 29.97 is 299.7 frames).
TEST_F(CompositionSettingsEntryTest, AcceptingUntouchedKeepsAnExactRate)
{
    qv::model::Project& project = *session.project();
    CompSettings s = at({2997, 100});
    s.name = QStringLiteral("Odd Rate");
    s.startTimecode = 1.0;
    const Id comp = project.newComposition(s);
    ASSERT_NE(comp, 0);

    scripted.answer([&](QDialog* dialog) {
        EXPECT_EQ(child<QLineEdit>(dialog, "compName")->text(), QStringLiteral("Odd Rate"));
        EXPECT_EQ(child<QComboBox>(dialog, "compFrameRate")->currentText(), QStringLiteral("29.97"));
        QTest::mouseClick(okButton(dialog), Qt::LeftButton);
        return dialog->result();
    });
    ItemDialogs dialogs(context);
    EXPECT_TRUE(dialogs.compositionSettings(comp));
    ASSERT_EQ(scripted.dialogs.size(), 1);
    EXPECT_EQ(scripted.dialogs[0].title, QStringLiteral("Composition Settings"));
    const qv::model::ProjectSnapshot snapshot = project.snapshot();
    EXPECT_EQ(snapshot.compositionById(comp)->frameRate, (FrameRate{2997, 100}));
    EXPECT_DOUBLE_EQ(snapshot.compositionById(comp)->duration, 10.0);
    EXPECT_DOUBLE_EQ(snapshot.compositionById(comp)->startTimecode, 1.0);
    EXPECT_EQ(snapshot.itemById(comp)->name, QStringLiteral("Odd Rate"));

    // A typed rate is taken as typed.
    scripted.answer([&](QDialog* dialog) {
        typeRate(dialog, QStringLiteral("23,976"));
        return int(QDialog::Accepted);
    });
    EXPECT_TRUE(dialogs.compositionSettings(comp));
    // Typed "23,976" is stored as 24000/1001, just as "29,97" becomes 30000/1001 in the validation
    // cases.
    EXPECT_EQ(project.snapshot().compositionById(comp)->frameRate, (FrameRate{24000, 1001}));
}

TEST_F(CompositionSettingsEntryTest, AcceptingANewCompositionMakesItTheActiveOne)
{
    qv::model::Project& project = *session.project();
    const Id folder = project.newFolder(QStringLiteral("Shots"));
    // The folder is selected beforehand, so the new composition is created inside it.
    session.selection()->setItems({folder});
    scripted.answer([&](QDialog* dialog) {
        // Only the width changes, and the aspect lock starts off, so the height stays 1080.
        typeSide(dialog, "compWidth", 1280);
        return int(QDialog::Accepted);
    });
    ItemDialogs dialogs(context);
    const QStringList before = project.historyLabels();
    EXPECT_TRUE(dialogs.compositionSettings(0));

    QStringList after = project.historyLabels();
    ASSERT_EQ(after.size(), before.size() + 1);
    EXPECT_EQ(after.last(), QStringLiteral("New Composition"));
    const QList<Id> selected = session.selection()->items();
    ASSERT_EQ(selected.size(), 1);
    const Id comp = selected.first();
    EXPECT_EQ(session.selection()->activeComp(), comp);
    const qv::model::ProjectSnapshot snapshot = project.snapshot();
    ASSERT_NE(snapshot.itemById(comp), nullptr);
    EXPECT_EQ(snapshot.itemById(comp)->name, QStringLiteral("Comp 1"));
    EXPECT_EQ(snapshot.itemById(comp)->parent, folder);
    EXPECT_EQ(snapshot.compositionById(comp)->size, QSize(1280, 1080));
    // After acceptance the new composition is the only selected item and the active composition,
    // and the timeline panel is opened once.
    EXPECT_EQ(recorded.panels, QStringList{QStringLiteral("timeline")});
}

// A composition that is gone ends the call quietly; one that goes while the dialog is open is reported.
TEST_F(CompositionSettingsEntryTest, MissingCompositionsAndRefusals)
{
    qv::model::Project& project = *session.project();
    ItemDialogs dialogs(context);
    // An unknown id returns false without showing any dialog.
    EXPECT_FALSE(dialogs.compositionSettings(987654));
    EXPECT_TRUE(scripted.dialogs.isEmpty());

    const Id comp = addComposition(QStringLiteral("Comp 1"));
    const QStringList before = project.historyLabels();
    scripted.answer([&](QDialog*) {
        // The composition is deleted while its dialog is open, so accepting cannot apply. An error
        // dialog titled "Composition Settings" with the project's last error is shown, and the
        // only new history entry is the deletion.
        EXPECT_TRUE(project.deleteItems({comp}, true).ok);
        return int(QDialog::Accepted);
    });
    EXPECT_FALSE(dialogs.compositionSettings(comp));
    ASSERT_EQ(scripted.dialogs.size(), 2);
    EXPECT_EQ(scripted.dialogs[1].title, QStringLiteral("Composition Settings"));
    EXPECT_FALSE(scripted.dialogs[1].text.isEmpty());
    EXPECT_EQ(scripted.dialogs[1].text, project.lastError());
    EXPECT_EQ(project.historyLabels().size(), before.size() + 1);
    // The composition is now gone, so the call returns false quietly and no third dialog appears.
    EXPECT_FALSE(dialogs.compositionSettings(comp));
    EXPECT_EQ(scripted.dialogs.size(), 2);
}

// OK on a dialog nobody touched leaves the composition as it was: no undo step, still clean, every value exact,
// including those the fields show rounded or would have cut to their range.
TEST_F(CompositionSettingsEntryTest, UntouchedOkWritesNothing)
{
    struct Case
    {
        const char* name;
        std::function<void(CompSettings&)> change;
    };
    // Each case is a value the fields would show rounded or outside their range, such as a size
    // past 16384, a start between frames, a duration over a day, or shutter values finer than a
    // tenth; an untouched OK must still write nothing.
    const Case cases[] = {
        {"wider than 16384 px", [](CompSettings& s) { s.size = QSize(20000, 12000); }},
        {"start between frames at 29.97",
         [](CompSettings& s) {
             s.frameRate = {30000, 1001};
             s.startTimecode = 4.0;
             s.duration = 10.0;
         }},
        {"longer than a day", [](CompSettings& s) { s.duration = 200000.0; }},
        {"half a frame per second",
         [](CompSettings& s) {
             s.frameRate = {1, 2};
             s.duration = 20.0;
         }},
        {"motion blur finer than a tenth",
         [](CompSettings& s) {
             s.shutterAngle = 172.8125;
             s.shutterPhase = -45.125;
         }},
        {"a name with spaces around it", [](CompSettings& s) { s.name = QStringLiteral(" Shot 1 "); }},
        {"a background a shade off black", [](CompSettings& s) { s.background = QColor::fromRgba64(3, 0, 0); }},
    };
    qv::model::Project& project = *session.project();
    ItemDialogs dialogs(context);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CompSettings s;
        c.change(s);
        const Id comp = project.newComposition(s);
        ASSERT_NE(comp, 0) << project.lastError().toStdString();
        // Marking clean before the dialog lets isClean() afterwards prove that OK changed nothing.
        project.markClean();
        const QStringList history = project.historyLabels();
        const qv::model::Composition before = *project.snapshot().compositionById(comp);

        scripted.answer([](QDialog* dialog) {
            QTest::mouseClick(okButton(dialog), Qt::LeftButton);
            return dialog->result();
        });
        EXPECT_TRUE(dialogs.compositionSettings(comp));
        EXPECT_EQ(project.historyLabels(), history);
        EXPECT_TRUE(project.isClean());
        const qv::model::ProjectSnapshot after = project.snapshot();
        const qv::model::Composition& now = *after.compositionById(comp);
        EXPECT_EQ(after.itemById(comp)->name, s.name);
        EXPECT_EQ(now.size, before.size);
        EXPECT_EQ(now.frameRate, before.frameRate);
        EXPECT_EQ(now.duration, before.duration);
        EXPECT_EQ(now.startTimecode, before.startTimecode);
        EXPECT_EQ(now.background, before.background);
        EXPECT_EQ(now.shutterAngle, before.shutterAngle);
        EXPECT_EQ(now.shutterPhase, before.shutterPhase);
        EXPECT_EQ(now.workArea, before.workArea);
    }

    // The size boxes reach the project's own limit.
    CompositionSettingsDialog dialog;
    // The 16384 pixels of the untouched case are no limit on typing: 30000 is accepted on both
    // sides.
    typeSide(&dialog, "compWidth", 30000);
    typeSide(&dialog, "compHeight", 30000);
    EXPECT_EQ(dialog.settings().size, QSize(30000, 30000));
}

// A rate typed key by key passes through rates ("2", "29", "29.") whose frames are coarse; the times are shown anew
// from the seconds they stand for at each step, so none is rounded away, and the final rate rounds them once.
TEST(CompositionSettingsDialogTest, TypingARateKeyByKeyKeepsTheTimes)
{
    struct Case
    {
        FrameRate given;
        double start;
        double duration;
        QString typed;
        double startAfter;
        double durationAfter;
    };
    // At 29.97 the start 0.3 s is 8.99 frames, so 9 frames, and the duration 10.2 s is 305.69
    // frames, so 306. At 24 fps they are 7.2 frames (7) and 244.8 frames (245). Had the passing
    // rate "2" rounded them, 0.3 s would already have become 0.5 s.
    const Case cases[] = {
        {{30, 1}, 0.3, 10.2, QStringLiteral("29.97"), 9 * 1001.0 / 30000, 306 * 1001.0 / 30000},
        {{30, 1}, 0.3, 10.2, QStringLiteral("24"), 7 / 24.0, 245 / 24.0},
        {{30, 1}, 0.1, 10.0, QStringLiteral("60"), 0.1, 10.0},
        // Back to the rate it was opened with, the given times come back exactly.
        {{30000, 1001}, 4.0, 10.0, QStringLiteral("29.97"), 4.0, 10.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        CompositionSettingsDialog dialog;
        CompSettings s = at(c.given);
        s.startTimecode = c.start;
        s.duration = c.duration;
        dialog.setSettings(s);
        typeRate(&dialog, QStringLiteral("2"));
        typeRate(&dialog, c.typed);
        const CompSettings result = dialog.settings();
        EXPECT_NEAR(result.startTimecode, c.startAfter, 1e-9);
        EXPECT_NEAR(result.duration, c.durationAfter, 1e-9);
        // The start field shows whole frames, so it is compared with the returned seconds only to
        // within 0.04 s.
        EXPECT_NEAR(child<TimecodeEdit>(&dialog, "compStartTimecode")->time(), result.startTimecode, 0.04);
    }
}

} // namespace
} // namespace composition_settings_dialog_test

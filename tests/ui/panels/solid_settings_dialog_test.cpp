/*
 * Opens the solid settings dialog through ItemDialogs::solidSettings and plays the user's part in
 * scripted answers that read fields, type, click and press OK. A new solid is asked for with id 0,
 * and an existing one with its id. Afterwards the tests check the project snapshot, the undo
 * history labels and the selection. shownIn captures the opening state, and retype and clickOk do
 * the input. The SolidSettingsTest fixture gives each test the session's project and selection,
 * plus the ScriptedDialogs that records each dialog shown, including message boxes raised after
 * OK.
 */
#include "ui/panels/solid_settings_dialog.h"

#include "model/composition.h"
#include "model/document/project.h"
#include "model/document/project_items.h"
#include "model/document/selection.h"
#include "model/item.h"
#include "model/layer.h"
#include "model/project_data.h"
#include "support/ui_fixtures.h"
#include "ui/kit/color_button.h"
#include "ui/panels/item_dialogs.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSize>
#include <QSpinBox>
#include <QTest>

#include <functional>

namespace solid_settings_dialog_test {
namespace {

using qv::model::Id;
using qv::ui::ItemDialogs;
using qv::ui::SolidSettingsDialog;

// What a person sees in the dialog when it opens.
struct Shown
{
    QString name;
    QSize size;
    QColor color;
    bool makeCompSizeEnabled = false;
};

// Each named widget must exist in the dialog, because findChild's result is dereferenced directly.
// Width and height come from two separate spin boxes.
Shown shownIn(QDialog* dialog)
{
    Shown shown;
    shown.name = dialog->findChild<QLineEdit*>(QStringLiteral("solidName"))->text();
    shown.size = QSize(dialog->findChild<QSpinBox*>(QStringLiteral("solidWidth"))->value(),
                       dialog->findChild<QSpinBox*>(QStringLiteral("solidHeight"))->value());
    shown.color = dialog->findChild<qv::ui::ColorButton*>(QStringLiteral("solidColor"))->color();
    shown.makeCompSizeEnabled = dialog->findChild<QPushButton*>(QStringLiteral("solidMakeCompSize"))->isEnabled();
    return shown;
}

// Takes the OK button of the first QDialogButtonBox that findChild finds.
QPushButton* okButton(QDialog* dialog)
{
    return dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
}

// Replaces the text of a field by typing, as a person does after selecting all.
void retype(QWidget* field, const QString& text)
{
    // Focus comes first so the shortcut and keys reach this field. Ctrl+A then Delete clears it,
    // so the typed text becomes the whole new value.
    field->setFocus();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
}

// Clicks OK and reports what the dialog ended with.
int clickOk(QDialog* dialog)
{
    // With Rejected set beforehand, a click that does not accept leaves Rejected, so the returned
    // result shows whether OK accepted.
    dialog->setResult(QDialog::Rejected);
    QTest::mouseClick(okButton(dialog), Qt::LeftButton);
    return dialog->result();
}

class SolidSettingsTest : public qv::test::UiSessionTest
{
protected:
    // Bound once from the session, so project.reset empties the same project that these references
    // name.
    qv::model::Project& project = *session.project();
    qv::model::Selection& selection = *session.selection();
    // answer sets the callback that acts inside the dialog and returns its result. dialogs lists
    // every dialog seen, with its object name, title and text.
    qv::test::ScriptedDialogs scripted;
};

// A new solid takes the active composition's size and becomes its top layer; without one it is a 1920x1080 item in
// the default folder. Numbers count solids only.
TEST_F(SolidSettingsTest, NewSolidFollowsTheActiveComposition)
{
    struct Case
    {
        bool activeComp;
        QString expectedName;
    };
    // Worked case without a composition: Solid 1 and Solid 2 exist and a composition is named
    // Solid 3. The next name is still Solid 3, because only solids are counted.
    for (const Case& c : {Case{true, QStringLiteral("Solid 1")}, Case{false, QStringLiteral("Solid 3")}}) {
        SCOPED_TRACE(c.activeComp);
        // Resetting the project and clearing the record makes each case start from an empty
        // project and no recorded dialogs.
        project.reset(qv::model::ProjectSnapshot());
        scripted.dialogs.clear();
        Id comp = 0;
        Id folder = 0;
        if (c.activeComp) {
            qv::model::CompSettings settings;
            settings.name = QStringLiteral("UHD");
            settings.size = QSize(3840, 2160);
            comp = project.newComposition(settings);
            // The null layer makes the composition non-empty, so finding the solid at layers[0]
            // shows it went on top.
            addNullLayer(comp);
            selection.setActiveComp(comp);
        } else {
            ASSERT_NE(project.newSolid(QStringLiteral("Solid 1"), QSize(8, 8), Qt::red), 0);
            ASSERT_NE(project.newSolid(QStringLiteral("Solid 2"), QSize(8, 8), Qt::red), 0);
            addComposition(QStringLiteral("Solid 3"));
            folder = project.newFolder(QStringLiteral("Plates"));
            selection.setActiveComp(0);
            // With no active composition and a folder selected, the new solid is expected inside
            // that folder.
            selection.setItems({folder});
        }

        Shown shown;
        QSize afterMakeCompSize;
        scripted.answer([&](QDialog* dialog) {
            shown = shownIn(dialog);
            auto* width = dialog->findChild<QSpinBox*>(QStringLiteral("solidWidth"));
            // Width 100 is typed first, so the Make Comp Size click can be seen to overwrite it,
            // or to leave it when the button is disabled.
            retype(width, QStringLiteral("100"));
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("solidMakeCompSize")), Qt::LeftButton);
            afterMakeCompSize = shownIn(dialog).size;
            return clickOk(dialog);
        });
        // Id 0 asks for a new solid rather than an edit.
        ASSERT_TRUE(ItemDialogs(context).solidSettings(0));

        ASSERT_EQ(scripted.dialogs.size(), 1);
        EXPECT_EQ(scripted.dialogs[0].objectName, QStringLiteral("solidSettingsDialog"));
        EXPECT_EQ(scripted.dialogs[0].title, QStringLiteral("Solid Settings"));
        EXPECT_EQ(shown.name, c.expectedName);
        EXPECT_EQ(shown.color, QColor(128, 128, 128));
        EXPECT_EQ(shown.makeCompSizeEnabled, c.activeComp);
        // The size offered is 3840x2160 from the composition, otherwise the 1920x1080 fallback.
        const QSize offered = c.activeComp ? QSize(3840, 2160) : QSize(1920, 1080);
        EXPECT_EQ(shown.size, offered);
        // Without a composition the button stays disabled and the typed width stays.
        EXPECT_EQ(afterMakeCompSize, c.activeComp ? offered : QSize(100, 1080));

        const qv::model::ProjectSnapshot after = project.snapshot();
        const qv::model::Item* solid = after.itemByName(c.expectedName, qv::model::ItemTypeSolid);
        ASSERT_NE(solid, nullptr);
        // The stored size is the one the dialog ended on: 3840x2160 with a composition, 100x1080
        // without.
        EXPECT_EQ(solid->solidSize, afterMakeCompSize);
        EXPECT_EQ(solid->solidColor, QColor(128, 128, 128));
        EXPECT_EQ(project.undoText(), QStringLiteral("New Solid"));
        if (c.activeComp) {
            const qv::model::Composition* composition = after.compositionById(comp);
            ASSERT_EQ(composition->layers.size(), 2);
            EXPECT_EQ(composition->layers[0]->source, solid->id);
            // Selection moves to the new layer when there is a composition, and to the new item
            // when there is not.
            EXPECT_EQ(selection.layers(), QList<Id>{composition->layers[0]->id});
        } else {
            EXPECT_EQ(solid->parent, folder);
            EXPECT_EQ(selection.items(), QList<Id>{solid->id});
        }
    }
}

// Editing: a blank name keeps the dialog open, the name is stored trimmed, and the rename and recolour are one entry
// that one undo takes back.
TEST_F(SolidSettingsTest, EditingIsOneEntryWithATrimmedName)
{
    const Id solid = project.newSolid(QStringLiteral("Backdrop"), QSize(640, 480), Qt::red);
    qv::model::CompSettings settings;
    settings.size = QSize(1280, 720);
    selection.setActiveComp(project.newComposition(settings));
    // History is captured here, to show later that the edit adds exactly one entry.
    const QStringList historyBefore = project.historyLabels();

    Shown shown;
    bool okWithBlankName = true;
    int resultWithBlankName = -1;
    QSize afterMakeCompSize;
    scripted.answer([&](QDialog* dialog) {
        shown = shownIn(dialog);
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("solidName"));
        // A name of spaces only counts as blank, so OK is expected to be disabled.
        retype(name, QStringLiteral("   "));
        okWithBlankName = okButton(dialog)->isEnabled();
        // Enter on a blank name must not accept either.
        dialog->setResult(QDialog::Rejected);
        // The result was set to Rejected just before, so an accept caused by Return on the blank
        // name would show here.
        QTest::keyClick(name, Qt::Key_Return);
        resultWithBlankName = dialog->result();
        // The padding is typed on purpose, because the stored name is expected trimmed to Sky.
        retype(name, QStringLiteral("  Sky  "));
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("solidMakeCompSize")), Qt::LeftButton);
        afterMakeCompSize = shownIn(dialog).size;
        // The colour is set straight on the button rather than through its picker.
        dialog->findChild<qv::ui::ColorButton*>(QStringLiteral("solidColor"))->setColor(Qt::blue);
        return clickOk(dialog);
    });
    ASSERT_TRUE(ItemDialogs(context).solidSettings(solid));

    EXPECT_EQ(shown.name, QStringLiteral("Backdrop"));
    EXPECT_EQ(shown.size, QSize(640, 480));
    EXPECT_EQ(shown.color, QColor(Qt::red));
    EXPECT_TRUE(shown.makeCompSizeEnabled);
    EXPECT_FALSE(okWithBlankName);
    EXPECT_EQ(resultWithBlankName, QDialog::Rejected);
    EXPECT_EQ(afterMakeCompSize, QSize(1280, 720));

    const qv::model::Item* edited = project.snapshot().itemById(solid);
    EXPECT_EQ(edited->name, QStringLiteral("Sky"));
    EXPECT_EQ(edited->solidSize, QSize(1280, 720));
    EXPECT_EQ(edited->solidColor, QColor(Qt::blue));
    // Rename, resize and recolour together add one Solid Settings entry.
    EXPECT_EQ(project.historyLabels(), historyBefore + QStringList{QStringLiteral("Solid Settings")});

    // A single undo restores both the name and the colour.
    ASSERT_TRUE(project.undo());
    const qv::model::Item* restored = project.snapshot().itemById(solid);
    EXPECT_EQ(restored->name, QStringLiteral("Backdrop"));
    EXPECT_EQ(restored->solidColor, QColor(Qt::red));
}

// OK on an untouched dialog leaves the solid as it was, also one larger than 16384 px or with spaces in its name;
// the size boxes reach the project's own limit.
TEST_F(SolidSettingsTest, UntouchedOkWritesNothing)
{
    struct Case
    {
        const char* name;
        QSize size;
    };
    // The outer spaces would be trimmed if the name were written, and 24000 and 30000 exceed
    // 16384. An unchanged solid therefore shows that the untouched OK wrote nothing.
    const Case cases[] = {{" Backdrop ", QSize(640, 480)}, {"Sky", QSize(24000, 100)}, {"Floor", QSize(30000, 30000)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A red channel of 3 in 16 bits is not a multiple of 257, so no 8-bit value holds it. The
        // clean check below therefore also catches a colour rounded on its way through the dialog.
        const Id solid = project.newSolid(QLatin1String(c.name), c.size, QColor::fromRgba64(3, 0, 0));
        ASSERT_NE(solid, 0) << project.lastError().toStdString();
        // Marking clean here lets isClean below prove that OK changed nothing at all.
        project.markClean();
        const QStringList history = project.historyLabels();
        const qv::model::Item before = *project.snapshot().itemById(solid);

        // clickOk itself is the answer, so OK is pressed with nothing touched.
        scripted.answer(clickOk);
        EXPECT_TRUE(qv::ui::ItemDialogs(context).solidSettings(solid));
        const qv::model::Item after = *project.snapshot().itemById(solid);
        EXPECT_EQ(after.name, before.name);
        EXPECT_EQ(after.solidSize, before.solidSize);
        EXPECT_EQ(project.historyLabels(), history);
        EXPECT_TRUE(project.isClean());
    }

    qv::ui::SolidSettingsDialog dialog;
    // The width box reaches 30000, the limit named in the project's refusal message below.
    retype(dialog.widthBox(), QStringLiteral("30000"));
    EXPECT_EQ(dialog.widthBox()->value(), 30000);
}

// Only solids can be edited; anything else ends the call before a dialog is shown.
TEST_F(SolidSettingsTest, OtherItemsShowNothing)
{
    qv::model::ItemFootage footage;
    footage.path = QStringLiteral("/footage/clip.mov");
    const Id clip = project.importFootage(footage, QString());
    const Id comp = addComposition();
    const Id folder = project.newFolder(QStringLiteral("Plates"));
    ASSERT_NE(clip, 0);
    // 987654 is not created here, and like the footage, composition and folder it gets false and
    // no dialog.
    for (const Id id : {clip, comp, folder, Id(987654)}) {
        EXPECT_FALSE(ItemDialogs(context).solidSettings(id)) << id;
    }
    EXPECT_TRUE(scripted.dialogs.isEmpty());
}

// The project's refusals reach the user in a box titled after the command, and the call reports failure; what the
// project did take stays as one entry.
TEST_F(SolidSettingsTest, RefusalsAreReported)
{
    struct Case
    {
        const char* what;
        bool editExisting;
        // Runs while the dialog is open, before OK.
        std::function<void(QDialog*, Id solid, Id comp)> meanwhile;
        QString title;
        // The first refusal's message.
        std::function<QString(Id solid, Id comp)> error;
        // Whether the rename is still applied although a later part of the same OK is refused.
        bool renamed;
    };
    // Three refusals: the solid deleted while its edit is open, an invalid colour in an edit, and
    // the active composition deleted while a new-solid dialog is open.
    const Case cases[] = {
        {"solid deleted", true, [this](QDialog*, Id solid, Id) { ASSERT_TRUE(project.deleteItems({solid}, true).ok); },
         QStringLiteral("Solid Settings"),
         [](Id solid, Id) { return QStringLiteral("Item %1 does not exist.").arg(solid); }, false},
        {"colour refused", true,
         [](QDialog* dialog, Id, Id) {
             auto* color = dialog->findChild<qv::ui::ColorButton*>(QStringLiteral("solidColor"));
             // Allowing none lets the button take an invalid QColor, which the project then
             // refuses with the message given below.
             color->setNoneAllowed(true);
             color->setColor(QColor());
         },
         QStringLiteral("Solid Settings"),
         [](Id, Id) { return QStringLiteral("A solid needs a size between 1 and 30000 pixels and a valid colour."); },
         true},
        {"composition deleted", false,
         [this](QDialog*, Id, Id comp) { ASSERT_TRUE(project.deleteItems({comp}, true).ok); },
         QStringLiteral("New Solid"),
         [](Id, Id comp) { return QStringLiteral("Composition %1 does not exist.").arg(comp); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        project.reset(qv::model::ProjectSnapshot());
        scripted.dialogs.clear();
        const Id solid = project.newSolid(QStringLiteral("Backdrop"), QSize(640, 480), Qt::red);
        const Id comp = addComposition();
        selection.setActiveComp(comp);

        QStringList historyBeforeOk;
        scripted.answer([&](QDialog* dialog) {
            retype(dialog->findChild<QLineEdit*>(QStringLiteral("solidName")), QStringLiteral("Sky"));
            // Runs after the name is typed and before history is captured, so a deletion done here
            // is already part of historyBeforeOk.
            c.meanwhile(dialog, solid, comp);
            historyBeforeOk = project.historyLabels();
            return clickOk(dialog);
        });
        // The first two cases edit the existing solid, and the third passes 0 to make a new solid
        // in comp.
        EXPECT_FALSE(ItemDialogs(context).solidSettings(c.editExisting ? solid : 0));

        // The settings dialog plus one message box for the first refusal.
        ASSERT_EQ(scripted.dialogs.size(), 2);
        EXPECT_EQ(scripted.dialogs[1].title, c.title);
        EXPECT_EQ(scripted.dialogs[1].text, c.error(solid, comp));
        // When the colour is refused, the rename is still taken as one Solid Settings entry.
        // Otherwise the history is the same as just before OK.
        const QStringList expectedHistory =
            c.renamed ? historyBeforeOk + QStringList{QStringLiteral("Solid Settings")} : historyBeforeOk;
        EXPECT_EQ(project.historyLabels(), expectedHistory);
        if (c.renamed) {
            EXPECT_EQ(project.snapshot().itemById(solid)->name, QStringLiteral("Sky"));
        }
    }
}

} // namespace
} // namespace solid_settings_dialog_test

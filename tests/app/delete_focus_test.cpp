// The whole window: Delete, Duplicate and Paste go to the panel that has the keyboard focus, from the key and from
// the Edit menu.
#include "app/main_window.h"

#include "effects/built_in_effects.h"
#include "model/composition.h"
#include "model/document/layer_placement.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/item.h"
#include "model/layer.h"
#include "model/project_data.h"
#include "services/render_queue.h"
#include "services/session.h"
#include "ui/kit/panel_interface.h"
#include "ui/kit/panel_section.h"
#include "ui/panels/effect_controls_panel.h"
#include "ui/timeline/expression_editor.h"
#include "ui/timeline/time_graph.h"
#include "ui/timeline/timeline_controller.h"
#include "ui/timeline/timeline_outline.h"
#include "ui/timeline/timeline_panel.h"
#include "ui/timeline/timeline_widget.h"

#include "support/main_window_fixture.h"
#include "support/qt_printers.h"
#include "support/ui_fixtures.h"
#include "support/wait_conditions.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QPair>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <memory>

namespace delete_focus_test {
namespace {

using namespace qv::ui;
using qv::model::Id;

// Each test starts with a composition named "Comp 1", a solid named "Red", a null layer carrying
// Gaussian Blur then Levels, and the composition queued for render. The layer is selected and the
// window is active.
class DeleteFocusTest : public qv::test::MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // A fatal failure in the base set-up leaves no window to build on.
        if (HasFatalFailure())
            return;
        qv::model::Project* project = window->sessionObject()->project();
        qv::model::CompSettings settings;
        settings.name = QStringLiteral("Comp 1");
        comp = project->newComposition(settings, 0);
        ASSERT_NE(comp, 0);
        ASSERT_NE(project->newSolid(QStringLiteral("Red"), QSize(8, 8), Qt::red, 0), 0);
        layer = project->addNullLayer(comp, qv::model::LayerPlacement());
        // Each effect is added after the existing ones, as the initial contents show: blur, then
        // levels.
        blur = project->addEffect(comp, layer, QStringLiteral("fy.gaussianBlur"), -1);
        ASSERT_NE(project->addEffect(comp, layer, QStringLiteral("fy.levels"), -1), 0);
        ASSERT_NE(window->sessionObject()->renderQueue()->addComposition(comp), 0);
        qv::model::Selection* selection = window->sessionObject()->selection();
        selection->setActiveComp(comp);
        selection->setLayers({layer});
        window->show();
        window->activateWindow();
        // Key clicks go to the focused widget, which needs the window to be active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        // The baseline every case must return to after undo.
        initial = contents();
    }

    // Items in name order, then the composition's layers with their effects' match names.
    QString contents() const
    {
        // Item names are sorted, so the text does not depend on project order. The starting state
        // reads "Comp 1,Red|Null 1[fy.gaussianBlur fy.levels ]", with a space after each match
        // name.
        const qv::model::ProjectSnapshot snapshot = window->sessionObject()->project()->snapshot();
        QStringList items;
        for (const auto& item : snapshot->items)
            items.append(item->name);
        items.sort();
        QString text = items.join(QLatin1Char(',')) + QLatin1Char('|');
        // If the composition is gone, the text ends at the bar.
        if (const qv::model::Composition* composition = snapshot.compositionById(comp)) {
            for (const auto& each : composition->layers) {
                text += each->name + QLatin1Char('[');
                for (const qv::model::Effect& effect : each->effects)
                    text += effect.matchName + QLatin1Char(' ');
                text += QLatin1Char(']');
            }
        }
        return text;
    }

    template <typename T> T* find(const char* name) const
    {
        T* found = window->findChild<T*>(QLatin1String(name));
        // A missing widget fails the test but still returns null, so callers check it before use.
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // Inside the row's first column, which the narrow panel shows in any case.
    static QPoint nameCell(const QTreeWidget* tree, QTreeWidgetItem* row)
    {
        // 24 pixels in from the row's left edge, at its vertical centre.
        const QRect rect = tree->visualItemRect(row);
        return {rect.left() + 24, rect.center().y()};
    }

    // A click on the first row of a tree, its panel brought to the front first.
    void clickFirstRow(const QString& panelId, const char* treeName)
    {
        window->focusPanel(panelId);
        auto* tree = find<QTreeWidget>(treeName);
        ASSERT_NE(tree, nullptr);
        // Waits until the panel is shown and its tree has rows before clicking.
        QV_WAIT_TRUE(tree->isVisible() && tree->topLevelItemCount() > 0);
        QTreeWidgetItem* row = tree->topLevelItem(0);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, nameCell(tree, row));
        // The key press that follows goes to the focus widget, so the tree must hold the focus
        // first.
        QV_WAIT_TRUE(tree->hasFocus());
    }

    void clickBlurHeader()
    {
        window->focusPanel(QStringLiteral("effectControls"));
        auto* controls = qobject_cast<EffectControlsPanel*>(window->panel(QStringLiteral("effectControls"))->object());
        ASSERT_NE(controls, nullptr);
        // Waits for the blur's section header to be shown before clicking it.
        QV_WAIT_TRUE(controls->sectionOf(blur) && controls->sectionOf(blur)->header()->isVisible());
        QTest::mouseClick(controls->sectionOf(blur)->header(), Qt::LeftButton, Qt::NoModifier, QPoint(40, 10));
        // A failure here returns only from the helper; the tests check HasFatalFailure after
        // calling it.
        ASSERT_EQ(controls->focusedEffectId(), blur);
    }

    void clickProjectItem(const QString& name)
    {
        window->focusPanel(QStringLiteral("project"));
        auto* tree = find<QTreeWidget>("projectTree");
        ASSERT_NE(tree, nullptr);
        // The recursive match also finds items nested in folders.
        QV_WAIT_TRUE(tree->isVisible() && !tree->findItems(name, Qt::MatchRecursive).isEmpty());
        QTreeWidgetItem* row = tree->findItems(name, Qt::MatchRecursive).constFirst();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, nameCell(tree, row));
        QV_WAIT_TRUE(tree->hasFocus());
    }

    void clickTimeline()
    {
        auto* outline = window->findChild<TimelineOutline*>();
        ASSERT_NE(outline, nullptr);
        QV_WAIT_TRUE(outline->isVisible());
        // Below the rows: the click takes the focus and leaves the layer selected as it is set here.
        QTest::mouseClick(outline, Qt::LeftButton, Qt::NoModifier, QPoint(10, outline->height() - 4));
        // Puts the layer selection back as the test expects, whatever the click did to it.
        window->sessionObject()->selection()->setLayers({layer});
        QV_WAIT_TRUE(outline->hasFocus());
    }

    TimelinePanel* timelinePanel() const
    {
        IPanel* found = window->panel(QStringLiteral("timeline"));
        // Null when the panel is missing or is not a TimelinePanel.
        return found ? qobject_cast<TimelinePanel*>(found->object()) : nullptr;
    }

    // The caret in the expression editor of the layer's opacity, opened as Alt-clicking its stopwatch does.
    void clickIntoExpressionEditor(ExpressionEditor*& editor)
    {
        TimelinePanel* timeline = timelinePanel();
        ASSERT_NE(timeline, nullptr);
        window->focusPanel(QStringLiteral("timeline"));
        timeline->controller()->beginExpressionEdit({comp, layer, QStringLiteral("transform.opacity")});
        TimeGraph* graph = timeline->timelineWidget()->timeGraph();
        QV_WAIT_TRUE(graph->expressionEditor() && graph->expressionEditor()->isVisible());
        editor = graph->expressionEditor();
        // The click puts the caret in the editor at its top-left corner.
        QTest::mouseClick(editor->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
        QV_WAIT_TRUE(editor->hasFocus());
    }

    qsizetype layerCount() const
    {
        const qv::model::Composition* composition =
            window->sessionObject()->project()->snapshot().compositionById(comp);
        // Gives -1 when the composition is missing, so that differs from any real count.
        return composition ? composition->layers.size() : -1;
    }

    Id comp = 0;
    Id layer = 0;
    // The Gaussian Blur effect's id, used to find its section and to copy it.
    Id blur = 0;
    // The contents text taken at the end of set-up.
    QString initial;
};

TEST_F(DeleteFocusTest, DeleteActsOnTheSelectionOfThePanelWithTheFocus)
{
    const QString nullLayer = QStringLiteral("Null 1[");
    const QString bothEffects = QStringLiteral("fy.gaussianBlur fy.levels ]");
    // The cases below assume this exact starting state.
    ASSERT_EQ(initial, QStringLiteral("Comp 1,Red|") + nullLayer + bothEffects);

    enum Place {
        effectControls, // a click on the Gaussian Blur header
        projectPanel,   // a click on the item Red
        effectsPanel,   // a click on the first row of Effects & Presets
        renderQueue,    // a click on the queued composition
        timeline,       // a click in the layer outline
    };
    const struct
    {
        const char* name;
        Place place;
        bool fromMenu;
        int presses;
        QString after;
    } cases[] = {
        {"Effect Controls", effectControls, false, 1,
         QStringLiteral("Comp 1,Red|") + nullLayer + QStringLiteral("fy.levels ]")},
        // The focus stays in the panel: the second press finds no effect selected, and the layer stays.
        {"Effect Controls, Delete twice", effectControls, false, 2,
         QStringLiteral("Comp 1,Red|") + nullLayer + QStringLiteral("fy.levels ]")},
        {"Effect Controls, Edit > Delete", effectControls, true, 1,
         QStringLiteral("Comp 1,Red|") + nullLayer + QStringLiteral("fy.levels ]")},
        {"Project panel", projectPanel, false, 1, QStringLiteral("Comp 1|") + nullLayer + bothEffects},
        {"Project panel, Edit > Delete", projectPanel, true, 1, QStringLiteral("Comp 1|") + nullLayer + bothEffects},
        {"Effects & Presets", effectsPanel, false, 1, initial},
        {"Render Queue", renderQueue, false, 1, initial},
        {"Timeline", timeline, false, 1, QStringLiteral("Comp 1,Red|")},
        {"Timeline, Edit > Delete", timeline, true, 1, QStringLiteral("Comp 1,Red|")},
    };
    // The Edit menu's Delete has this one action name for every panel.
    QAction* editDelete = window->action(QStringLiteral("timeline.delete"));
    ASSERT_NE(editDelete, nullptr);
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        switch (row.place) {
        case effectControls:
            clickBlurHeader();
            break;
        case projectPanel:
            clickProjectItem(QStringLiteral("Red"));
            break;
        case effectsPanel:
            clickFirstRow(QStringLiteral("effects"), "effectsTree");
            break;
        case renderQueue:
            clickFirstRow(QStringLiteral("renderQueue"), "rqTree");
            break;
        case timeline:
            clickTimeline();
            break;
        }
        if (HasFatalFailure())
            return;
        // The layer stays selected in the timeline throughout: only the focus tells the panels apart.
        ASSERT_EQ(window->sessionObject()->selection()->layers(), QList<Id>{layer});
        if (row.fromMenu) {
            ASSERT_TRUE(editDelete->isEnabled());
            editDelete->trigger();
        } else {
            for (int press = 0; press < row.presses; ++press) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
                // Lets the delete that the key started finish before the contents are read.
                QCoreApplication::processEvents();
            }
        }
        EXPECT_EQ(contents(), row.after);
        // Undoes at most one step per press and stops as soon as the baseline is back, so cases
        // that changed nothing undo nothing.
        for (int step = 0; step < row.presses && contents() != initial; ++step) {
            ASSERT_TRUE(window->sessionObject()->project()->undo());
        }
        ASSERT_EQ(contents(), initial);
        // Restores the layer selection for the next case.
        window->sessionObject()->selection()->setLayers({layer});
    }
}

// Duplicate and Paste act in the focused panel when it has a command of its own, and do nothing in one that has none;
// only the timeline's own views reach its selected layer. The layer stays selected in the timeline throughout.
TEST_F(DeleteFocusTest, DuplicateAndPasteActOnThePanelWithTheFocus)
{
    // Where the focus is put before the key or menu entry, and what the action should add there.
    enum Place { timeline, projectPanel, effectControls, renderQueue, effectsPanel, expressionEditor };
    enum Outcome {
        nothing,
        layerAdded,  // to the composition
        itemAdded,   // to the project
        effectAdded, // to the layer
        queueItemAdded,
        editorText, // the editor's own paste, nothing else
    };
    const QKeyCombination duplicateKey(Qt::CTRL | Qt::Key_D);
    const QKeyCombination pasteKey(Qt::CTRL | Qt::Key_V);
    const struct
    {
        const char* name;
        Place place;
        QKeyCombination key;
        bool fromMenu;
        Outcome outcome;
    } cases[] = {
        {"Ctrl+D, timeline", timeline, duplicateKey, false, layerAdded},
        {"Edit > Duplicate, timeline", timeline, duplicateKey, true, layerAdded},
        {"Ctrl+D, Project panel", projectPanel, duplicateKey, false, itemAdded},
        {"Edit > Duplicate, Project panel", projectPanel, duplicateKey, true, itemAdded},
        {"Ctrl+D, Effect Controls", effectControls, duplicateKey, false, effectAdded},
        {"Ctrl+D, Render Queue", renderQueue, duplicateKey, false, queueItemAdded},
        {"Ctrl+D, Effects & Presets", effectsPanel, duplicateKey, false, nothing},
        {"Ctrl+D, expression editor", expressionEditor, duplicateKey, false, nothing},
        {"Edit > Duplicate, expression editor", expressionEditor, duplicateKey, true, nothing},
        {"Ctrl+V, timeline", timeline, pasteKey, false, layerAdded},
        {"Edit > Paste, timeline", timeline, pasteKey, true, layerAdded},
        {"Ctrl+V, Project panel", projectPanel, pasteKey, false, nothing},
        {"Edit > Paste, Project panel", projectPanel, pasteKey, true, nothing},
        {"Ctrl+V, Effect Controls", effectControls, pasteKey, false, effectAdded},
        {"Ctrl+V, Render Queue", renderQueue, pasteKey, false, nothing},
        {"Ctrl+V, Effects & Presets", effectsPanel, pasteKey, false, nothing},
        {"Ctrl+V, expression editor", expressionEditor, pasteKey, false, editorText},
        {"Edit > Paste, expression editor", expressionEditor, pasteKey, true, editorText},
    };
    TimelinePanel* timelineOwner = timelinePanel();
    ASSERT_NE(timelineOwner, nullptr);
    auto* controls = qobject_cast<EffectControlsPanel*>(window->panel(QStringLiteral("effectControls"))->object());
    ASSERT_NE(controls, nullptr);
    qv::services::RenderQueue* queue = window->sessionObject()->renderQueue();
    // Baselines for the queue and item counts, compared after each case.
    const qsizetype queued = queue->items().size();
    const qsizetype items = window->sessionObject()->project()->snapshot()->items.size();

    // Layers on the clipboard, with a text for a text field's own paste; an effect where the panel pastes effects.
    QClipboard* clipboard = QGuiApplication::clipboard();
    // The blur's text is saved now, because each case replaces the clipboard.
    controls->copyEffect(blur);
    const QString effectText = clipboard->text();
    ASSERT_FALSE(effectText.isEmpty());
    // The copied layers are kept as every format with its bytes, so each case can rebuild the
    // clipboard.
    timelineOwner->controller()->copy();
    QList<QPair<QString, QByteArray>> layerData;
    for (const QString& format : clipboard->mimeData()->formats())
        layerData.append({format, clipboard->mimeData()->data(format)});
    ASSERT_FALSE(layerData.isEmpty());

    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        if (row.place == effectControls) {
            // Effect Controls gets the effect text. Every other place gets the layer data, plus
            // the word "thisLayer" as text for the expression editor's own paste.
            clipboard->setText(effectText);
        } else {
            // QClipboard takes ownership of the mime data passed to setMimeData.
            auto* data = new QMimeData;
            for (const auto& [format, bytes] : std::as_const(layerData))
                data->setData(format, bytes);
            data->setText(QStringLiteral("thisLayer"));
            clipboard->setMimeData(data);
        }
        ExpressionEditor* editor = nullptr;
        switch (row.place) {
        case timeline:
            clickTimeline();
            break;
        case projectPanel:
            clickProjectItem(QStringLiteral("Red"));
            break;
        case effectControls:
            clickBlurHeader();
            break;
        case renderQueue:
            clickFirstRow(QStringLiteral("renderQueue"), "rqTree");
            break;
        case effectsPanel:
            clickFirstRow(QStringLiteral("effects"), "effectsTree");
            break;
        case expressionEditor:
            clickIntoExpressionEditor(editor);
            break;
        }
        if (HasFatalFailure())
            return;
        ASSERT_EQ(window->sessionObject()->selection()->layers(), QList<Id>{layer});
        // The editor's text before the action, used to see whether the paste went into it.
        const QString editorBefore = editor ? editor->toPlainText() : QString();

        // Duplicate and Paste also use single action names for every panel.
        QAction* action = window->action(row.key == duplicateKey ? QStringLiteral("timeline.duplicate")
                                                                 : QStringLiteral("timeline.paste"));
        ASSERT_NE(action, nullptr);
        // The action is enabled exactly when the focused place has something for it to do.
        EXPECT_EQ(action->isEnabled(), row.outcome != nothing);
        // A menu entry can only be chosen while it is enabled.
        if (!row.fromMenu)
            QTest::keyClick(QApplication::focusWidget(), row.key.key(), row.key.keyboardModifiers());
        else if (action->isEnabled())
            action->trigger();
        QCoreApplication::processEvents();

        const qv::model::ProjectSnapshot snapshot = window->sessionObject()->project()->snapshot();
        const qv::model::Layer* shown = snapshot.layerById(comp, layer);
        ASSERT_NE(shown, nullptr);
        // A duplicated or pasted layer gives two layers; otherwise there is only the original one.
        EXPECT_EQ(layerCount(), row.outcome == layerAdded ? 2 : 1);
        EXPECT_EQ(snapshot->items.size(), items + (row.outcome == itemAdded ? 1 : 0));
        // A duplicated or pasted effect gives the layer three effects instead of two.
        EXPECT_EQ(shown->effects.size(), row.outcome == effectAdded ? 3 : 2);
        EXPECT_EQ(queue->items().size(), queued + (row.outcome == queueItemAdded ? 1 : 0));
        if (editor) {
            EXPECT_EQ(editor->toPlainText() != editorBefore, row.outcome == editorText);
        }

        // Added queue entries are removed through the queue itself, before undo restores the
        // project.
        while (queue->items().size() > queued)
            ASSERT_TRUE(queue->removeItem(queue->items().constLast().id));
        // At most four undo steps, stopping once the baseline is back.
        for (int step = 0; step < 4 && contents() != initial; ++step) {
            ASSERT_TRUE(window->sessionObject()->project()->undo());
        }
        ASSERT_EQ(contents(), initial);
        window->sessionObject()->selection()->setLayers({layer});
    }
}

} // namespace
} // namespace delete_focus_test

/*
 * Test fixture for text panels, built on UiSessionTest. SetUp creates a composition and makes it
 * the active one, so the helpers that add text layers and read them back all work on that
 * composition. A layer's document is read back from the project snapshot's "text.sourceText"
 * property at time 0. showPanel owns the panel it creates, and TearDown deletes that panel's
 * widget.
 */
#pragma once

// Text panel tests: a composition to hold text layers, and the character or paragraph panel shown on the session.
#include "model/document/layer_placement.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/project_data.h"
#include "model/property.h"
#include "model/text_document.h"
#include "support/ui_fixtures.h"
#include "ui/kit/panel_base.h"

#include <QSizeF>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <memory>

namespace qv::test {

class TextPanelTest : public UiSessionTest
{
protected:
    void SetUp() override
    {
        UiSessionTest::SetUp();
        comp = addComposition();
        session.selection()->setActiveComp(comp);
    }

    void TearDown() override
    {
        if (m_panel)
            delete m_panel->widget();
    }

    model::Project& project() { return *session.project(); }

    model::Id addText(const QString& text, const model::CharacterStyle& style = {}, const QSizeF& box = {})
    {
        model::TextDocument document;
        document.text = text;
        document.style = style;
        document.boxSize = box;
        return project().addTextLayer(comp, document, model::LayerPlacement());
    }

    model::Id addDocument(const model::TextDocument& document)
    {
        return project().addTextLayer(comp, document, model::LayerPlacement());
    }

    model::TextDocument documentOf(model::Id layer)
    {
        const model::Property* property =
            project().snapshot().property({comp, layer, QStringLiteral("text.sourceText")});
        // A layer without that property gives a default TextDocument instead of failing.
        return property ? property->valueAtTime(0).value<model::TextDocument>() : model::TextDocument();
    }

    void select(const QList<model::Id>& layers) { session.selection()->setLayers(layers); }

    // Comparing this count before and after a panel edit shows whether the edit added a history
    // entry.
    qsizetype historySize() { return project().historyLabels().size(); }

    // The panel on the test's context, shown so its controls have their geometry.
    template <typename Panel>
    Panel& showPanel(bool withContext = true)
    {
        auto* panel = new Panel;
        // Resetting deletes any panel created earlier, so the fixture owns at most one.
        m_panel.reset(panel);
        // Passing false leaves the panel without any context, which lets a test check its
        // behaviour before one is set.
        if (withContext)
            panel->setContext(context);
        panel->widget()->resize(320, 420);
        panel->widget()->show();
        return *panel;
    }

    template <typename Widget>
    Widget* control(const char* name)
    {
        return m_panel->widget()->findChild<Widget*>(QString::fromLatin1(name));
    }

    model::Id comp = 0;

private:
    std::unique_ptr<ui::PanelBase> m_panel;
};

} // namespace qv::test

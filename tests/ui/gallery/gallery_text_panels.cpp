/*
 * Stacks two rows, each showing the character panel beside the paragraph panel. Each row is its
 * own SamplePage, with its own session. The first row adds a styled text layer and selects it; the
 * second clears the selection. Both do this before the panels get their context. The panels take
 * that context with a UiState of their row's own, so the two rows share no UI state.
 */
#include "gallery/gallery_pages.h"
#include "gallery/gallery_sample_page.h"

#include "model/document/layer_placement.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/text_document.h"
#include "ui/kit/ui_state.h"
#include "ui/panels/character_panel.h"
#include "ui/panels/paragraph_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace qv::test::gallery {

namespace {

// The character and paragraph panels side by side on their own copy of the sample project.
class TextPanelsRow : public SamplePage
{
public:
    // The selection is settled here, before setContext further down attaches the panels.
    TextPanelsRow(const QString& title, bool selectText)
    {
        if (selectText) {
            // A subtitle with every kind of control away from its default.
            model::CharacterStyle style;
            style.font = QStringLiteral("DejaVu Sans");
            style.fontStyle = QStringLiteral("Bold");
            style.fontSize = 48;
            style.fill = QColor(230, 80, 60);
            style.strokeEnabled = true;
            style.strokeWidth = 3;
            style.allCaps = true;
            style.fauxItalic = true;
            style.tracking = 25;
            style.leading = 56;
            model::TextDocument document;
            document.text = QStringLiteral("Subtitle");
            document.style = style;
            document.paragraph.align = model::ParagraphAlignCenter;
            document.paragraph.indentLeft = 12;
            // The new layer's id comes back from the project and becomes the whole layer
            // selection.
            const model::Id subtitle = m_session.project()->addTextLayer(m_ids.mainComp, document, {});
            m_session.selection()->setLayers({subtitle});
        } else {
            // The selection is cleared explicitly rather than left to whatever the sample session
            // starts with.
            m_session.selection()->setLayers({});
        }
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        column->addWidget(new QLabel(title));
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        const ui::PanelContext context = panelContext();
        // A copy of the context, pointed at this row's UiState, so the sibling row never sees
        // these panels' state.
        ui::PanelContext withState = context;
        withState.uiState = &m_uiState;
        // Both are cast to the base so the braced list has one element type.
        for (ui::TextPanelBase* panel : {static_cast<ui::TextPanelBase*>(&m_character),
                                         static_cast<ui::TextPanelBase*>(&m_paragraph)}) {
            panel->setContext(withState);
            QWidget* widget = panel->widget();
            // The widgets are reparented to the row and are not owned by the panel members.
            widget->setParent(this);
            widget->setFixedSize(300, 330);
            row->addWidget(widget);
        }
        row->addStretch(1);
        column->addLayout(row);
    }

    // The body runs before the panel members are destroyed, so each widget goes while its panel
    // still exists; deleting a child also removes it from this widget, so the base destructor does
    // not delete it again.
    ~TextPanelsRow() override
    {
        delete m_character.widget();
        delete m_paragraph.widget();
    }

private:
    // Held by value; the panels keep a pointer to it through the context.
    ui::UiState m_uiState;
    ui::CharacterPanel m_character;
    ui::ParagraphPanel m_paragraph;
};

} // namespace

QWidget* textPanelsPage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->addWidget(new TextPanelsRow(QStringLiteral("A text layer selected"),
                                        true));
    layout->addWidget(new TextPanelsRow(QStringLiteral("Nothing selected: the text defaults"), false));
    layout->addStretch(1);
    return page;
}

} // namespace qv::test::gallery

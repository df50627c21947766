/*
 * Builds the preview sheet from two side-by-side PreviewPanelColumn widgets. Each column is a
 * SamplePage with its own session on the sample project. The first keeps the main composition
 * active. The second clears the active composition before its panel receives the context.
 */
#include "gallery/gallery_pages.h"
#include "gallery/gallery_sample_page.h"

#include "model/document/selection.h"
#include "ui/panels/preview_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace qv::test::gallery {

namespace {

// A preview panel at a dock's width on its own copy of the sample project.
class PreviewPanelColumn : public SamplePage
{
public:
    PreviewPanelColumn(const QString& title, bool activeComposition)
    {
        // This runs after SamplePage's constructor has made the main composition active, so it
        // undoes that choice.
        if (!activeComposition)
            m_session.selection()->setActiveComp(0);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        column->addWidget(new QLabel(title));
        m_panel.setContext(panelContext());
        QWidget* widget = m_panel.widget();
        widget->setParent(this);
        widget->setFixedSize(300, 340);
        column->addWidget(widget);
        column->addStretch(1);
    }

    // Deleted here while m_panel and the session still exist; left to QWidget's destructor, the
    // widget would be destroyed only after both members were gone.
    ~PreviewPanelColumn() override { delete m_panel.widget(); }

private:
    ui::PreviewPanel m_panel;
};

class PreviewPage : public QWidget
{
public:
    PreviewPage()
    {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(24);
        row->addWidget(new PreviewPanelColumn(QStringLiteral("With an active composition"), true));
        row->addWidget(new PreviewPanelColumn(QStringLiteral("Without one: the transport is disabled"), false));
        row->addStretch(1);
    }
};

} // namespace

QWidget* previewPage()
{
    return new PreviewPage;
}

} // namespace qv::test::gallery

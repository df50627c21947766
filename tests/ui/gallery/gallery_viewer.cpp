#include "gallery/gallery_pages.h"
#include "gallery/gallery_sample_page.h"

#include "model/document/selection.h"
#include "ui/viewer/tool_settings.h"
#include "ui/viewer/viewer_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace qv::test::gallery {

namespace {

// Two viewers on the sample's main composition at 2.5 s: fitted with the rulers and grid on, and at 50 % on the red
// channel with an exposure.
class ViewerPage : public SamplePage
{
public:
    ViewerPage()
    {
        m_session.selection()->setCurrentTime(m_ids.mainComp, 2.5);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);

        ui::ViewerWidget* plain = addViewer(row, QStringLiteral("Fit, rulers and grid"));
        plain->setRulersVisible(true);
        plain->setGridVisible(true);
        plain->setTransparencyGrid(true);

        ui::ViewerWidget* zoomed = addViewer(row, QStringLiteral("50 %, red channel, +1.5 stops"));
        zoomed->setZoomPercent(50);
        zoomed->setChannel(1);
        zoomed->setExposure(1.5);
    }

    // The viewers go before the session they read.
    ~ViewerPage() override { qDeleteAll(findChildren<ui::ViewerWidget*>()); }

private:
    ui::ViewerWidget* addViewer(QHBoxLayout* row, const QString& caption)
    {
        auto* column = new QVBoxLayout;
        column->setSpacing(4);
        column->addWidget(new QLabel(caption));
        auto* viewer = new ui::ViewerWidget;
        viewer->setContext(panelContext(), &m_tools);
        viewer->setMinimumSize(760, 600);
        column->addWidget(viewer, 1);
        row->addLayout(column, 1);
        return viewer;
    }

    ui::ToolSettings m_tools;
};

} // namespace

QWidget* viewerPage()
{
    return new ViewerPage;
}

} // namespace qv::test::gallery

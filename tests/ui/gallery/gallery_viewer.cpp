#include "gallery/gallery_pages.h"
#include "gallery/gallery_sample_page.h"

#include "model/composition.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/project_data.h"
#include "ui/panels/project_panel.h"
#include "ui/viewer/tool_settings.h"
#include "ui/viewer/viewer_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace qv::test::gallery {

namespace {

// The project panel on the sample project, its clip selected, beside two viewers on the main composition at 2.5 s:
// fitted with the rulers, grid and two guides on, and at 50 % on the red channel with an exposure. No size is forced on
// the viewers, so their bars keep the room they need.
class ViewerPage : public SamplePage
{
public:
    ViewerPage()
    {
        m_session.selection()->setCurrentTime(m_ids.mainComp, 2.5);
        // A guide each way through the composition's thirds, so the fitted viewer shows them over its grid.
        const QSize compSize = m_session.project()->snapshot().compositionById(m_ids.mainComp)->size;
        m_session.project()->setGuides(
            m_ids.mainComp, {{Qt::Horizontal, compSize.height() / 3.0}, {Qt::Vertical, compSize.width() * 2.0 / 3.0}});
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);

        auto* projectColumn = new QVBoxLayout;
        projectColumn->setSpacing(4);
        projectColumn->addWidget(new QLabel(QStringLiteral("Project panel, the clip selected")));
        m_project.setContext(panelContext());
        QWidget* project = m_project.widget();
        project->setParent(this);
        project->setFixedWidth(420);
        projectColumn->addWidget(project, 1);
        row->addLayout(projectColumn);
        m_project.selectItems({qint64(m_ids.footageItem)});

        // The viewers one above the other, each as wide as its bar needs and more.
        auto* viewers = new QVBoxLayout;
        viewers->setSpacing(8);
        row->addLayout(viewers, 1);
        ui::ViewerWidget* plain = addViewer(viewers, QStringLiteral("Fit, rulers and grid"));
        plain->setRulersVisible(true);
        plain->setGridVisible(true);
        plain->setTransparencyGrid(true);

        ui::ViewerWidget* zoomed = addViewer(viewers, QStringLiteral("50 %, red channel, +1.5 stops"));
        zoomed->setZoomPercent(50);
        zoomed->setChannel(1);
        zoomed->setExposure(1.5);
        zoomed->setGuidesVisible(false);
    }

    // The viewers go before the session they read.
    ~ViewerPage() override
    {
        qDeleteAll(findChildren<ui::ViewerWidget*>());
        delete m_project.widget();
    }

private:
    ui::ViewerWidget* addViewer(QVBoxLayout* viewers, const QString& caption)
    {
        auto* column = new QVBoxLayout;
        column->setSpacing(4);
        column->addWidget(new QLabel(caption));
        auto* viewer = new ui::ViewerWidget;
        viewer->setContext(panelContext(), &m_tools);
        column->addWidget(viewer, 1);
        viewers->addLayout(column, 1);
        return viewer;
    }

    ui::ToolSettings m_tools;
    ui::ProjectPanel m_project;
};

} // namespace

QWidget* viewerPage()
{
    return new ViewerPage;
}

} // namespace qv::test::gallery

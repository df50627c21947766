// The gallery pages that show the timeline sample project share its session.
#pragma once

#include "model/id.h"
#include "services/session.h"
#include "support/timeline_project.h"
#include "ui/kit/panel_context.h"

#include <QTemporaryDir>
#include <QWidget>

namespace qv::test::gallery {

// A session on the timeline sample project, its main composition active, auto-save off and sound silent.
class SamplePage : public QWidget
{
protected:
    SamplePage();

    ui::PanelContext panelContext();

    QTemporaryDir m_media;
    services::Session m_session;
    TimelineProject m_ids;
};

} // namespace qv::test::gallery

/*
 * Sets up the session that gallery pages share. The constructor turns auto-save off and applies
 * settings. It gives the preview engine a NullAudioOutput factory, builds the sample project into
 * the temporary media directory and makes its main composition active. panelContext hands panels
 * this session, with this widget as their host.
 */
#include "gallery/gallery_sample_page.h"

#include "model/document/selection.h"
#include "services/null_audio_output.h"
#include "services/preview_engine.h"
#include "services/settings.h"

#include <cstdio>
#include <memory>

namespace qv::test::gallery {

SamplePage::SamplePage()
{
    services::settings::setAutosaveEnabled(false);
    m_session.applySettings();
    if (services::PreviewEngine* engine = m_session.previewEngine())
        engine->setAudioOutputFactory([] { return std::make_unique<services::NullAudioOutput>(); });
    QString error;
    // A failed build is only reported on stderr; the page is still made, and the main composition
    // id is set active either way.
    if (!buildTimelineProject(*m_session.project(), m_media.path(), &m_ids, &error))
        std::fprintf(stderr, "the timeline project failed: %s\n", qPrintable(error));
    m_session.selection()->setActiveComp(m_ids.mainComp);
}

ui::PanelContext SamplePage::panelContext()
{
    ui::PanelContext context;
    context.session = &m_session;
    context.host = this;
    return context;
}

} // namespace qv::test::gallery

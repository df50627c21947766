#pragma once

// A render queue panel on the test session, shown, with the queue and its widgets at hand.
#include "services/render_queue.h"
#include "support/ui_fixtures.h"
#include "ui/panels/render_queue_panel.h"

#include <QObject>
#include <QString>
#include <QTest>
#include <QWidget>

#include <memory>

namespace qv::test {

class RenderQueuePanelTestBase : public UiSessionTest
{
protected:
    void makePanel(int height = 400)
    {
        panel = std::make_unique<ui::RenderQueuePanel>(&host);
        panel->setContext(context);
        panel->widget()->resize(900, height);
        panel->widget()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel->widget()));
    }

    void TearDown() override { panel.reset(); }

    services::RenderQueue& queue() { return *session.renderQueue(); }
    template <typename T> T* find(const char* name) const
    {
        return panel->widget()->findChild<T*>(QString::fromLatin1(name));
    }

    QObject host;
    std::unique_ptr<ui::RenderQueuePanel> panel;
};

} // namespace qv::test

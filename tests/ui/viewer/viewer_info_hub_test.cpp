#include "ui/viewer/viewer_info_hub.h"

#include <gtest/gtest.h>

#include <QObject>

#include <memory>

namespace viewer_info_hub_test {
namespace {

using qv::ui::ViewerInfoHub;

// Every viewer of one main window and its info panel meet at one hub; without a host each caller owns its own.
TEST(ViewerInfoHubTest, OneHubPerHostMadeOnFirstUse)
{
    QObject host;
    ViewerInfoHub* first = ViewerInfoHub::instance(&host);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->parent(), &host);
    EXPECT_EQ(first->objectName(), QStringLiteral("viewerInfoHub"));
    EXPECT_EQ(ViewerInfoHub::instance(&host), first);

    QObject other;
    EXPECT_NE(ViewerInfoHub::instance(&other), first);

    std::unique_ptr<ViewerInfoHub> loose(ViewerInfoHub::instance(nullptr));
    EXPECT_EQ(loose->parent(), nullptr);
    EXPECT_NE(loose.get(), first);
}

} // namespace
} // namespace viewer_info_hub_test

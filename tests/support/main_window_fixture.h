#pragma once

// The whole window over a private environment, for tests that drive it as a user does. A test's SetUp calls this
// one's first, then fills the project and shows the window.
#include "app/main_window.h"
#include "effects/built_in_effects.h"
#include "services/session.h"
#include "support/temp_environment.h"

#include <gtest/gtest.h>

#include <memory>

namespace qv::test {

class MainWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(environment.isValid());
        // Before the window, whose effect lists are filled when it is made.
        effects::registerBuiltInEffects();
        window = std::make_unique<ui::MainWindow>();
    }

    void TearDown() override { window.reset(); }

    model::Project* project() const { return window->sessionObject()->project(); }
    model::Selection* selection() const { return window->sessionObject()->selection(); }

    InProcessEnvironment environment;
    std::unique_ptr<ui::MainWindow> window;
};

} // namespace qv::test

#pragma once

// A headless session in private settings and paths, with tool arguments written as JSON text.
#include "headless/session.h"
#include "model/document/project.h"
#include "support/json_checks.h"
#include "support/project_builder.h"
#include "support/temp_environment.h"

#include <gtest/gtest.h>

namespace qv::test {

class HeadlessSessionTest : public ::testing::Test
{
protected:
    headless::Session::Result call(const char* tool, const char* arguments = "{}")
    {
        return session.call(QString::fromLatin1(tool), jsonObject(arguments));
    }

    // Replaces the project by the builder's, with a fresh history.
    void load(const ProjectBuilder& builder) { session.project()->reset(builder.snapshot()); }

    model::Project& project() { return *session.project(); }

    InProcessEnvironment environment;
    headless::Session session;
};

} // namespace qv::test

// Small footage files for the footage manager's tests.
#pragma once

#include "support/media_fixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QString>

namespace qv::test {

// A tiny PNG, with any missing folders on the way to it.
inline bool writeTestPng(const QString& path, int width = 4, int height = 4)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    return writeImage(path, testPicture(width, height));
}

} // namespace qv::test

#pragma once

// A session test's private environment (settings, application data, home) and the steps its tests repeat.
#include "model/composition.h"
#include "model/document/project.h"
#include "model/item.h"
#include "model/project_data.h"
#include "services/session.h"
#include "support/qt_printers.h"
#include "support/temp_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace qv::test {

class SessionFixture : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(environment.isValid()); }

    // An absolute path under the test's own folder; the folder holding it is created.
    QString path(const QString& relative) const
    {
        const QString absolute = QDir(environment.root()).filePath(relative);
        QDir().mkpath(QFileInfo(absolute).absolutePath());
        return absolute;
    }

    // An absolute folder under the test's own folder, created.
    QString folder(const QString& relative) const
    {
        const QString absolute = QDir(environment.root()).filePath(relative);
        QDir().mkpath(absolute);
        return absolute;
    }

    // One undoable change: a new composition.
    static void edit(services::Session& session)
    {
        ASSERT_NE(session.project()->newComposition(model::CompSettings(), 0), 0);
    }

    static int compositionCount(const services::Session& session)
    {
        int count = 0;
        for (const auto& item : session.project()->snapshot()->items)
            count += item->type == model::ItemTypeComposition ? 1 : 0;
        return count;
    }

    // The first line of a lock file, as a number; 0 when there is none.
    static qint64 lockHolder(const QString& lockPath)
    {
        QFile file(lockPath);
        if (!file.open(QIODevice::ReadOnly))
            return 0;
        return file.readLine().trimmed().toLongLong();
    }

    static QJsonObject readObject(const QString& filePath)
    {
        QFile file(filePath);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    static bool writeFile(const QString& filePath, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(filePath).absolutePath());
        QFile file(filePath);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }

    InProcessEnvironment environment;
};

} // namespace qv::test

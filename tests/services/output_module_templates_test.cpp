#include "services/output_module_templates.h"

#include "services/output_module.h"
#include "support/qt_printers.h"
#include "support/temp_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace qv::services;

namespace {

class OutputModuleTemplates : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(environment.isValid());
        folder = outputModuleTemplateFolder();
        ASSERT_TRUE(folder.startsWith(environment.root())) << folder.toStdString();
    }

    void write(const QString& fileName, const QByteArray& bytes) const
    {
        QDir().mkpath(folder);
        QFile file(folder + QLatin1Char('/') + fileName);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    qv::test::InProcessEnvironment environment;
    QString folder;
};

} // namespace

TEST_F(OutputModuleTemplates, BuiltIns)
{
    const QStringList names = builtInOutputModuleTemplateNames();
    ASSERT_EQ(names.size(), 8);
    EXPECT_EQ(outputModuleTemplateNames(), names) << "no folder, no saved names";
    const char* summaries[] = {
        "MP4, H.264, AAC",
        "MP4, H.264, AAC",
        "MP4, HEVC, AAC",
        "MOV, ProRes 422, PCM",
        "MOV, ProRes 4444 + Alpha, PCM",
        "PNG Sequence + Alpha",
        "Animated GIF",
        "WAV",
    };
    for (int i = 0; i < names.size(); ++i) {
        OutputModule module;
        ASSERT_TRUE(outputModuleTemplate(names[i], module)) << names[i].toStdString();
        EXPECT_EQ(module.templateName, names[i]);
        EXPECT_EQ(module.summary(), QLatin1String(summaries[i])) << names[i].toStdString();
        OutputModule normal = module;
        EXPECT_FALSE(normal.normalize()) << names[i].toStdString();
    }
    OutputModule web;
    ASSERT_TRUE(outputModuleTemplate(QStringLiteral("H.264 Web 1080p"), web));
    EXPECT_EQ(web.bitRate, 8000000);
    EXPECT_EQ(web.audioBitRate, 128000);

    OutputModule untouched;
    untouched.jpegQuality = 12;
    EXPECT_FALSE(outputModuleTemplate(QStringLiteral("gif"), untouched));
    EXPECT_FALSE(outputModuleTemplate(QString(), untouched));
    EXPECT_EQ(untouched.jpegQuality, 12);
}

TEST_F(OutputModuleTemplates, SaveListAndLookUp)
{
    OutputModule module;
    module.bitRate = 4000000;
    QString error;
    ASSERT_TRUE(saveOutputModuleTemplate(QStringLiteral("My: Web"), module, &error)) << error.toStdString();
    const QString path = folder + QStringLiteral("/My_ Web.json");
    ASSERT_TRUE(QFileInfo::exists(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QJsonDocument::fromJson(file.readAll()).object().value(QLatin1String("template")).toString(),
              QStringLiteral("My_ Web"));

    write(QStringLiteral("alpha.json"), "{}");
    write(QStringLiteral(".hidden.json"), "{}");
    write(QStringLiteral("notes.txt"), "{}");
    QDir().mkpath(folder + QStringLiteral("/dir.json"));
    EXPECT_EQ(savedOutputModuleTemplateNames(), QStringList({QStringLiteral("alpha"), QStringLiteral("My_ Web")}));
    EXPECT_EQ(outputModuleTemplateNames().mid(8), savedOutputModuleTemplateNames());

    OutputModule found;
    ASSERT_TRUE(outputModuleTemplate(QStringLiteral("My: Web"), found));
    EXPECT_EQ(found.templateName, QStringLiteral("My: Web"));
    EXPECT_EQ(found.bitRate, 4000000);

    // Saving again replaces the file.
    module.bitRate = 6000000;
    ASSERT_TRUE(saveOutputModuleTemplate(QStringLiteral("My: Web"), module, &error));
    ASSERT_TRUE(outputModuleTemplate(QStringLiteral("My_ Web"), found));
    EXPECT_EQ(found.bitRate, 6000000);
}

TEST_F(OutputModuleTemplates, RefusedNames)
{
    for (const char* name : {"wav", "h.264 high quality", "   ", "..", ".hidden", ""}) {
        QString error;
        EXPECT_FALSE(saveOutputModuleTemplate(QLatin1String(name), OutputModule(), &error)) << name;
        EXPECT_EQ(error, QStringLiteral("\"%1\" cannot be used as a template name.").arg(QLatin1String(name)));
    }
    EXPECT_TRUE(savedOutputModuleTemplateNames().isEmpty());
}

TEST_F(OutputModuleTemplates, FilesThatAreNoModule)
{
    write(QStringLiteral("movish.json"), R"({"format": "mov"})");
    OutputModule module;
    ASSERT_TRUE(outputModuleTemplate(QStringLiteral("movish"), module));
    EXPECT_EQ(module.format, FormatMov);
    EXPECT_EQ(module.codec, qv::media::H264Codec);
    EXPECT_EQ(module.quality, QualityHigh);
    EXPECT_EQ(module.templateName, QStringLiteral("movish"));

    const struct
    {
        const char* name;
        const char* bytes;
    } broken[] = {
        {"garbage", "not json"},
        {"list", "[1, 2]"},
        {"codec", R"({"codec": "av1"})"},
    };
    for (const auto& b : broken) {
        write(QLatin1String(b.name) + QStringLiteral(".json"), b.bytes);
        OutputModule untouched;
        untouched.jpegQuality = 12;
        QString error;
        EXPECT_FALSE(outputModuleTemplate(QLatin1String(b.name), untouched, &error)) << b.name;
        EXPECT_EQ(untouched.jpegQuality, 12);
        EXPECT_TRUE(error.startsWith(QDir::toNativeSeparators(folder) + QLatin1Char('/') + QLatin1String(b.name) +
                                     QStringLiteral(".json: ")))
            << error.toStdString();
    }
}

TEST_F(OutputModuleTemplates, FailedSaveKeepsTheOldTemplate)
{
    // A folder where the file belongs: the save fails with the file's error, not silently.
    QDir().mkpath(folder + QStringLiteral("/blocked.json"));
    QString blocked;
    EXPECT_FALSE(saveOutputModuleTemplate(QStringLiteral("blocked"), OutputModule(), &blocked));
    EXPECT_FALSE(blocked.isEmpty());

    OutputModule module;
    module.bitRate = 1000;
    ASSERT_TRUE(saveOutputModuleTemplate(QStringLiteral("keep"), module));
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    module.bitRate = 2000;
    QString error;
    const bool saved = saveOutputModuleTemplate(QStringLiteral("keep"), module, &error);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (saved)
        GTEST_SKIP() << "the folder stays writable for this user";
    EXPECT_FALSE(error.isEmpty());
    OutputModule found;
    ASSERT_TRUE(outputModuleTemplate(QStringLiteral("keep"), found));
    EXPECT_EQ(found.bitRate, 1000);
}

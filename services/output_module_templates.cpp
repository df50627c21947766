/*
 * Supplies output-module templates by name. The eight built-in templates are made from a default
 * module with a few fields changed. User templates are stored as one JSON file per name in the
 * application data folder. Loading tries the built-in names first, then reads, parses and converts
 * the file, normalizing the result so it agrees with its format. Saving sanitizes the name,
 * refuses empty, dot-leading or built-in names, and writes the JSON atomically. The name list and
 * the switch in builtInTemplate must stay in the same order.
 */
#include "services/output_module_templates.h"

#include "core/file_writing.h"
#include "services/output_module.h"
#include "services/output_paths.h"
#include "services/render_item_json.h"
#include "services/services_text_p.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

namespace qv::services {

namespace {

OutputModule builtInTemplate(int index)
{
    OutputModule m;
    switch (index) {
    // The plain default module: MP4, H.264, high quality, AAC audio.
    case 0: // H.264 High Quality
        break;
    case 1: // H.264 Web 1080p
        // 8 Mbit/s video and 128 kbit/s audio.
        m.bitRate = 8000000;
        m.audioBitRate = 128000;
        break;
    case 2: // HEVC
        m.codec = media::HevcCodec;
        break;
    case 3: // ProRes 422
        m.format = FormatMov;
        m.codec = media::ProRes422Codec;
        m.audioCodec = OutputAudioPcm;
        break;
    case 4: // ProRes 4444 + Alpha
        m.format = FormatMov;
        m.codec = media::ProRes4444Codec;
        m.alpha = true;
        m.audioCodec = OutputAudioPcm;
        break;
    case 5: // PNG Sequence + Alpha
        m.format = FormatPngSequence;
        // Sequences allow only no codec, which normalize would enforce anyway.
        m.codec = media::NoVideoCodec;
        m.alpha = true;
        m.audio = false;
        break;
    case 6: // GIF
        m.format = FormatGif;
        m.codec = media::NoVideoCodec;
        m.audio = false;
        break;
    case 7: // WAV
        m.format = FormatWav;
        m.codec = media::NoVideoCodec;
        m.audioCodec = OutputAudioPcm;
        break;
    }
    // The index must be below eight; callers pass only indexes found in this same list.
    m.templateName = builtInOutputModuleTemplateNames().at(index);
    // Fills in format-driven fields, such as audio forced on for WAV.
    m.normalize();
    return m;
}

QString templateFilePath(const QString& sanitizedName)
{
    // The name must already be sanitized, or a separator in it would point into another folder.
    return outputModuleTemplateFolder() + QLatin1Char('/') + sanitizedName + QStringLiteral(".json");
}

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

QString templateFileError(const QString& path, const QString& reason)
{
    return QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), reason);
}

} // namespace

QStringList builtInOutputModuleTemplateNames()
{
    return {
        QStringLiteral("H.264 High Quality"),
        QStringLiteral("H.264 Web 1080p"),
        QStringLiteral("HEVC"),
        QStringLiteral("ProRes 422"),
        QStringLiteral("ProRes 4444 + Alpha"),
        QStringLiteral("PNG Sequence + Alpha"),
        QStringLiteral("GIF"),
        QStringLiteral("WAV"),
    };
}

QString outputModuleTemplateFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/OutputModules");
}

QStringList savedOutputModuleTemplateNames()
{
    const QDir folder(outputModuleTemplateFolder());
    QStringList names;
    const QFileInfoList files =
        folder.entryInfoList({QStringLiteral("*.json")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& file : files)
        names.append(file.completeBaseName());
    return names;
}

QStringList outputModuleTemplateNames()
{
    return builtInOutputModuleTemplateNames() + savedOutputModuleTemplateNames();
}

bool outputModuleTemplate(const QString& name, OutputModule& module, QString* error)
{
    // Built-in names match in exact case and take precedence over a saved file that carries the
    // same name.
    const int builtIn = builtInOutputModuleTemplateNames().indexOf(name);
    if (builtIn >= 0) {
        module = builtInTemplate(builtIn);
        return true;
    }
    // An empty name fails without setting an error.
    if (name.isEmpty())
        return false;

    // Reads through the sanitized name, so "a/b" loads "a_b.json", the same file that saving
    // wrote.
    QFile file(templateFilePath(sanitizeFileName(name)));
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, templateFileError(file.fileName(), file.errorString()));
        return false;
    }
    // A file that is not a module must not pass for the default one under the user's name.
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        setError(error, templateFileError(file.fileName(), parseError.errorString()));
        return false;
    }
    if (!document.isObject()) {
        setError(error, templateFileError(file.fileName(), serviceText("not an output module")));
        return false;
    }
    OutputModule result;
    QStringList messages;
    if (!outputModuleFromJson(document.object(), result, &messages)) {
        // Every conversion message is joined into one reason.
        setError(error, templateFileError(file.fileName(), messages.join(QStringLiteral(", "))));
        return false;
    }
    // The name asked for, not the sanitized one stored in the file, becomes the template name.
    result.templateName = name;
    result.normalize();
    module = result;
    return true;
}

bool saveOutputModuleTemplate(const QString& name, const OutputModule& module, QString* error)
{
    const QString sanitized = sanitizeFileName(name);
    // A name starting with a dot would make a hidden file.
    bool refused = sanitized.isEmpty() || sanitized.startsWith(QLatin1Char('.'));
    for (const QString& builtIn : builtInOutputModuleTemplateNames())
        refused = refused || sanitized.compare(builtIn, Qt::CaseInsensitive) == 0;
    if (refused) {
        setError(error, serviceText("\"%1\" cannot be used as a template name.").arg(name));
        return false;
    }

    // Created on first save.
    QDir().mkpath(outputModuleTemplateFolder());
    OutputModule copy = module;
    // The stored name is the sanitized one, matching the file's base name.
    copy.templateName = sanitized;

    const QByteArray bytes = QJsonDocument(outputModuleToJson(copy)).toJson(QJsonDocument::Indented);
    QString reason;
    if (!core::writeFileAtomically(templateFilePath(sanitized), bytes, &reason)) {
        setError(error, reason);
        return false;
    }
    return true;
}

} // namespace qv::services

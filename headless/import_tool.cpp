/*
 * Session::importFootage checks its JSON arguments, imports the given files and folders, and
 * answers with JSON describing the result. It reads the optional "sequence" flag and "frameRate",
 * and accepts "paths" as a single string or a list of strings. It confirms that every path exists
 * and makes each one absolute. Inside one undo step it then runs a blocking import and describes
 * both the new items and those the project already held, listing any files that failed. The call
 * fails when no item came out of the import.
 */
#include "headless/session.h"

#include "headless/arg_reader.h"
#include "headless/headless_text_p.h"
#include "headless/time_values.h"
#include "headless/tool_messages.h"
#include "services/footage_import.h"
#include "services/footage_manager.h"
#include "services/session.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>

namespace qv::headless {

namespace {

// Collects each entry's item id in report order, so that the import report's entry lists can be
// handed to the description helper.
QList<model::Id> entryIds(const QList<services::ImportEntry>& entries)
{
    QList<model::Id> ids;
    ids.reserve(entries.size());
    for (const services::ImportEntry& entry : entries)
        ids.append(entry.itemId);
    return ids;
}

} // namespace

Session::Result Session::importFootage(const QJsonObject& arguments)
{
    // The same message covers a non-string list element and an empty or wrongly typed "paths"
    // value.
    const QString pathsMessage = headlessText("\"paths\" is a list of file and folder paths.");

    // A bad "sequence" is reported only after the frame rate and the paths' shape.
    ArgReader reader(arguments);
    services::ImportOptions options;
    // When "sequence" is absent it defaults to true; a bad value is held in the reader rather than
    // returned here.
    options.sequences = reader.readBool("sequence", true);

    // "frameRate" is optional. When it is present but cannot be parsed, the call fails at once
    // with parseFrameRate's message, before the paths are looked at.
    const auto rateValue = arguments.constFind(QLatin1String("frameRate"));
    if (rateValue != arguments.constEnd()) {
        QString message;
        if (!parseFrameRate(*rateValue, &options.frameRate, &message))
            return Result::failure(message);
        options.hasFrameRate = true;
    }

    QStringList paths;
    const QJsonValue pathsValue = arguments.value(QLatin1String("paths"));
    // A single string counts as a one-path list. Any other type leaves the list empty, which the
    // empty check below reports.
    if (pathsValue.isString()) {
        paths.append(pathsValue.toString());
    } else if (pathsValue.isArray()) {
        for (const QJsonValue& element : pathsValue.toArray()) {
            if (!element.isString())
                return Result::failure(pathsMessage);
            paths.append(element.toString());
        }
    }
    if (!reader.ok())
        return Result::failure(reader.error());
    if (paths.isEmpty())
        return Result::failure(pathsMessage);

    QStringList missing;
    // Existence is tested on each path as given, before it is made absolute. Every missing path is
    // gathered so that one message names them all.
    for (QString& path : paths) {
        if (!QFileInfo::exists(path))
            missing.append(QDir::toNativeSeparators(path));
        path = absoluteToolPath(path);
    }
    if (!missing.isEmpty())
        return Result::failure(headlessText("Not found: %1").arg(joinWithCommas(missing)));

    return runUndoStep(QStringLiteral("Import"), [&]() -> Result {
        const services::ImportReport report = services()->footageManager()->importFilesBlocking(paths, options);

        QJsonArray items;
        // Newly imported items come first, followed by items the project already held, which are
        // marked as already present.
        appendItemDescriptions(entryIds(report.imported), items, false);
        appendItemDescriptions(entryIds(report.alreadyPresent), items, true);

        QJsonArray failed;
        QStringList reasons;
        for (const services::ImportEntry& entry : report.failed) {
            failed.append(QJsonObject{{QStringLiteral("path"), QDir::toNativeSeparators(entry.path)},
                                      {QStringLiteral("reason"), entry.message}});
            reasons.append(QStringLiteral("%1: %2").arg(QFileInfo(entry.path).fileName(), entry.message));
        }

        // When nothing was imported or already present, the call fails. The detail is the per-file
        // reasons joined with "; ", or the report's summary when no file failed.
        if (items.isEmpty()) {
            const QString detail = reasons.isEmpty() ? report.summary() : reasons.join(QStringLiteral("; "));
            return Result::failure(headlessText("Nothing was imported. %1").arg(detail));
        }
        QJsonObject json{{QStringLiteral("imported"), report.imported.size()},
                         {QStringLiteral("items"), items},
                         {QStringLiteral("summary"), report.summary()}};
        // "failed" is added only when some file failed, so a partial import still succeeds and
        // lists what went wrong.
        if (!failed.isEmpty())
            json.insert(QStringLiteral("failed"), failed);
        return Result{json, QString()};
    });
}

} // namespace qv::headless

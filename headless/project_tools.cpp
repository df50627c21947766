/*
 * Session's project-level tools: the project summary, new, open and save, item listing, and undo
 * and redo. Each reads its JSON arguments through ArgReader and answers with a Result holding
 * either JSON or a failure message. Tools that replace or save the whole project, or step through
 * history, are refused inside a batch. newProject and openProject both go through replaceProject,
 * which reports unsaved changes they discarded and answers with the fresh summary. Summaries and
 * listings read a single snapshot, so their counts and descriptions come from one state.
 */
#include "headless/session.h"

#include "headless/arg_reader.h"
#include "headless/descriptions.h"
#include "headless/headless_text_p.h"
#include "headless/item_descriptions.h"
#include "model/document/project.h"
#include "model/item.h"
#include "model/project_data.h"
#include "model/vocabulary.h"
#include "services/footage_manager.h"
#include "services/session.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>

namespace qv::headless {

namespace {

// Absent text becomes JSON null rather than an empty string, for example for a never-saved project
// or an empty undo history.
QJsonValue textOrNull(bool present, const QString& text)
{
    return present ? QJsonValue(text) : QJsonValue(QJsonValue::Null);
}

} // namespace

// Accepts either separator style, resolves a relative path against the current directory, and
// removes "." and ".." parts.
QString Session::absoluteToolPath(const QString& path)
{
    return QDir::cleanPath(QFileInfo(QDir::fromNativeSeparators(path)).absoluteFilePath());
}

QJsonObject Session::describeItem(const model::Item& item) const
{
    return headless::describeItem(project()->snapshot(), item);
}

void Session::appendItemDescriptions(const QList<model::Id>& itemIds, QJsonArray& target, bool alreadyInProject) const
{
    headless::appendItemDescriptions(project()->snapshot(), itemIds, target, alreadyInProject);
}

QJsonObject Session::projectSummary() const
{
    // One snapshot is used for every count and description below, so they all describe the same
    // state.
    const model::ProjectSnapshot snapshot = project()->snapshot();
    int folders = 0;
    int footage = 0;
    int missing = 0;
    int unreadable = 0;
    int solids = 0;
    QJsonArray compositions;
    for (const auto& item : snapshot->items) {
        switch (item->type) {
        case model::ItemTypeFolder:
            ++folders;
            break;
        case model::ItemTypeFootage:
            ++footage;
            // A missing file counts only as missing, even when it also has an unreadable reason.
            if (item->footage.missing)
                ++missing;
            else if (!item->footage.unreadable.isEmpty())
                ++unreadable;
            break;
        case model::ItemTypeSolid:
            ++solids;
            break;
        case model::ItemTypeComposition:
            // Composition items without composition data are skipped, so they add neither a
            // description nor a count.
            if (item->composition)
                compositions.append(headless::describeComposition(snapshot, *item, false));
            break;
        }
    }
    QJsonObject items{{QStringLiteral("footage"), footage},
                      {QStringLiteral("solids"), solids},
                      {QStringLiteral("compositions"), compositions.size()},
                      {QStringLiteral("folders"), folders}};
    // These keys appear only when non-zero.
    if (missing > 0)
        items.insert(QStringLiteral("missingFootage"), missing);
    if (unreadable > 0)
        items.insert(QStringLiteral("unreadableFootage"), unreadable);

    const services::Session& s = *services();
    const model::Project& document = *project();
    const QString path = s.filePath();
    QJsonObject json{{QStringLiteral("path"), textOrNull(!path.isEmpty(), QDir::toNativeSeparators(path))},
                     {QStringLiteral("name"), s.displayName()},
                     {QStringLiteral("modified"), s.isModified()},
                     {QStringLiteral("items"), items},
                     {QStringLiteral("compositions"), compositions},
                     {QStringLiteral("undo"), textOrNull(document.canUndo(), document.undoText())},
                     {QStringLiteral("redo"), textOrNull(document.canRedo(), document.redoText())}};
    // Load warnings are included only when there are any.
    const QStringList warnings = s.loadWarnings();
    if (!warnings.isEmpty())
        json.insert(QStringLiteral("warnings"), QJsonArray::fromStringList(warnings));
    return json;
}

Session::Result Session::projectInfo()
{
    return Result{projectSummary(), QString()};
}

Session::Result Session::newProject()
{
    if (isInBatch())
        return Result::failure(headlessText("new_project cannot be part of a batch."));
    return replaceProject([this] { return services()->newProject(); });
}

Session::Result Session::openProject(const QJsonObject& arguments)
{
    if (isInBatch())
        return Result::failure(headlessText("open_project cannot be part of a batch."));
    ArgReader reader(arguments);
    const QString path = reader.readText("path");
    if (!reader.ok())
        return Result::failure(reader.error());
    if (path.trimmed().isEmpty())
        return Result::failure(headlessText("\"path\" is the full path of a .qvfray file."));
    // A path with no file behind it is refused before the current project is touched.
    if (!QFileInfo::exists(path))
        return Result::failure(headlessText("There is no file at %1").arg(QDir::toNativeSeparators(path)));

    // path is captured by reference; replaceProject calls the lambda before returning, so the
    // reference is still valid.
    return replaceProject([this, &path] {
        const services::OpResult opened = services()->open(absoluteToolPath(path));
        // The answer lists the footage that cannot be read, so its header check must be over.
        if (opened.ok())
            services()->footageManager()->waitForFootageChecks();
        return opened;
    });
}

Session::Result Session::replaceProject(const std::function<services::OpResult()>& operation)
{
    // Read before the operation, because opening or creating a project resets the modified flag.
    const bool wasModified = services()->isModified();
    const services::OpResult done = operation();
    if (!done.ok())
        return Result::failure(done.message);
    QJsonObject json = projectSummary();
    if (wasModified)
        json.insert(QStringLiteral("discardedUnsavedChanges"), true);
    return Result{json, QString()};
}

Session::Result Session::saveProject(const QJsonObject& arguments)
{
    if (isInBatch())
        return Result::failure(headlessText("save_project cannot be part of a batch."));
    ArgReader reader(arguments);
    QString path = reader.readText("path");
    if (!reader.ok())
        return Result::failure(reader.error());

    services::Session& s = *services();
    // m_pendingPath is used only when neither "path" nor a project file exists.
    if (path.isEmpty() && s.filePath().isEmpty())
        path = m_pendingPath;
    services::OpResult done;
    // An explicit path always goes through saveAs, even when the project already has a file.
    if (!path.isEmpty())
        done = s.saveAs(absoluteToolPath(path));
    else if (s.filePath().isEmpty())
        return Result::failure(headlessText("The project has no file yet: give \"path\" (a .qvfray file)."));
    else
        done = s.save();
    if (!done.ok())
        return Result::failure(done.message);

    // The answer reports the path after the save and the file's size read back from disk.
    const QString saved = s.filePath();
    return Result{QJsonObject{{QStringLiteral("path"), QDir::toNativeSeparators(saved)},
                              {QStringLiteral("bytes"), QFileInfo(saved).size()},
                              {QStringLiteral("modified"), s.isModified()}},
                  QString()};
}

Session::Result Session::listItems(const QJsonObject& arguments)
{
    ArgReader reader(arguments);
    // An empty type lists every item.
    const QString type = reader.readChoice("type", model::itemTypeNames());
    if (!reader.ok())
        return Result::failure(reader.error());

    const model::ProjectSnapshot snapshot = project()->snapshot();
    QJsonArray items;
    for (const auto& item : snapshot->items) {
        if (type.isEmpty() || model::nameOf(model::itemTypeNames(), item->type) == type)
            items.append(headless::describeItem(snapshot, *item));
    }
    return Result{QJsonObject{{QStringLiteral("count"), items.size()}, {QStringLiteral("items"), items}}, QString()};
}

Session::Result Session::undoRedo(const QJsonObject& arguments, UndoDirection direction)
{
    if (isInBatch())
        return Result::failure(headlessText("undo / redo cannot be part of a batch."));
    ArgReader reader(arguments);
    // One step by default, at most 1000.
    const qint64 steps = reader.readInt("steps", 1, 1, 1000);
    if (!reader.ok())
        return Result::failure(reader.error());

    const bool back = direction == UndoDirection::Back;
    model::Project& document = *project();
    QJsonArray labels;
    // The loop stops early when the history runs out; asking for 5 with two available answers two
    // labels and still succeeds.
    for (qint64 i = 0; i < steps; ++i) {
        if (back ? !document.canUndo() : !document.canRedo())
            break;
        // The label is read before the step, because afterwards the text would describe the next
        // step.
        const QString label = back ? document.undoText() : document.redoText();
        if (back ? !document.undo() : !document.redo())
            break;
        labels.append(label);
    }
    // Failure only when not a single step was taken.
    if (labels.isEmpty())
        return Result::failure(back ? headlessText("There is nothing to undo.")
                                    : headlessText("There is nothing to redo."));

    return Result{QJsonObject{{back ? QStringLiteral("undone") : QStringLiteral("redone"), labels},
                              {QStringLiteral("undo"), textOrNull(document.canUndo(), document.undoText())},
                              {QStringLiteral("redo"), textOrNull(document.canRedo(), document.redoText())}},
                  QString()};
}

} // namespace qv::headless

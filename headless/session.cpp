/*
 * Routes named JSON tool calls to Session's methods and wraps project edits in undo steps. call
 * checks the arguments, dispatches through a static name table, answers get_composition itself and
 * refuses any other name. runUndoStep joins a project batch that is already open or opens its own,
 * while batch refuses to nest, counts its depth in m_batchDepth and, after committing, runs the
 * bodies queued by deferAfterCommit with their progress scaled into one rising sequence. A cancel
 * raises a flag, and it also stops the render queue while render_video is waiting on it.
 */
#include "headless/session.h"

#include "headless/descriptions.h"
#include "headless/headless_text_p.h"
#include "headless/lookups.h"
#include "headless/tool_catalogue.h"
#include "model/document/project.h"
#include "model/project_data.h"
#include "services/render_queue.h"
#include "services/session.h"
#include "services/settings.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonValue>

#include <algorithm>
#include <exception>
#include <utility>

namespace qv::headless {

namespace {

using ToolMethod = Session::Result (*)(Session&, const QJsonObject&);

// Built once, on first use. Each entry adapts one tool name to its member and either passes the
// arguments on or ignores them. undo and redo share undoRedo and differ only in the direction.
const QHash<QString, ToolMethod>& toolMethods()
{
    using A = const QJsonObject&;
    static const QHash<QString, ToolMethod> methods{
        {QStringLiteral("project_info"), [](Session& s, A) { return s.projectInfo(); }},
        {QStringLiteral("new_project"), [](Session& s, A) { return s.newProject(); }},
        {QStringLiteral("open_project"), [](Session& s, A a) { return s.openProject(a); }},
        {QStringLiteral("save_project"), [](Session& s, A a) { return s.saveProject(a); }},
        {QStringLiteral("import_footage"), [](Session& s, A a) { return s.importFootage(a); }},
        {QStringLiteral("list_items"), [](Session& s, A a) { return s.listItems(a); }},
        {QStringLiteral("create_composition"), [](Session& s, A a) { return s.createComposition(a); }},
        {QStringLiteral("modify_composition"), [](Session& s, A a) { return s.modifyComposition(a); }},
        {QStringLiteral("set_work_area"), [](Session& s, A a) { return s.setWorkArea(a); }},
        {QStringLiteral("add_markers"), [](Session& s, A a) { return s.addMarkers(a); }},
        {QStringLiteral("add_layers"), [](Session& s, A a) { return s.addLayers(a); }},
        {QStringLiteral("modify_layers"), [](Session& s, A a) { return s.modifyLayers(a); }},
        {QStringLiteral("delete_layers"), [](Session& s, A a) { return s.deleteLayers(a); }},
        {QStringLiteral("duplicate_layers"), [](Session& s, A a) { return s.duplicateLayers(a); }},
        {QStringLiteral("arrange_layers"), [](Session& s, A a) { return s.arrangeLayers(a); }},
        {QStringLiteral("precompose"), [](Session& s, A a) { return s.precompose(a); }},
        {QStringLiteral("get_properties"), [](Session& s, A a) { return s.getProperties(a); }},
        {QStringLiteral("set_properties"), [](Session& s, A a) { return s.setProperties(a); }},
        {QStringLiteral("add_effects"), [](Session& s, A a) { return s.addEffects(a); }},
        {QStringLiteral("modify_effects"), [](Session& s, A a) { return s.modifyEffects(a); }},
        {QStringLiteral("list_effects"), [](Session& s, A a) { return s.listEffects(a); }},
        {QStringLiteral("add_masks"), [](Session& s, A a) { return s.addMasks(a); }},
        {QStringLiteral("render_video"), [](Session& s, A a) { return s.renderVideo(a); }},
        {QStringLiteral("undo"), [](Session& s, A a) { return s.undoRedo(a, Session::UndoDirection::Back); }},
        {QStringLiteral("redo"), [](Session& s, A a) { return s.undoRedo(a, Session::UndoDirection::Forward); }},
    };
    return methods;
}

// Rethrows the stored exception so its type can be tested. A std::exception with a non-empty
// what() gives that text. An empty what() or an exception of any other type falls through to the
// generic internal-error text.
QString exceptionText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(std::move(error));
    } catch (const std::exception& e) {
        const QString text = QString::fromUtf8(e.what());
        if (!text.isEmpty())
            return text;
    } catch (...) {
    }
    return headlessText("Internal error.");
}

// A call that succeeded but left the project as it was says so, since the next undo takes back an earlier edit.
void markUnchanged(QJsonObject& value)
{
    value.insert(QStringLiteral("changed"), false);
    value.insert(QStringLiteral("note"), headlessText("Nothing changed, so no undo step was made."));
}

} // namespace

Session::Result Session::Result::failure(const QString& message)
{
    // The value stays an empty object. An empty message is replaced with the generic failure text.
    return Result{QJsonObject(), message.isEmpty() ? headlessText("Failed.") : message};
}

Session::Session()
{
    // Written before the service session exists, so it never starts an auto-save timer here. Only when it reads
    // otherwise: every write locks, rewrites and syncs the settings file.
    if (services::settings::autosaveEnabled())
        services::settings::setAutosaveEnabled(false);
    m_services = std::make_unique<services::Session>();
}

Session::~Session() = default;

services::Session* Session::services() const
{
    return m_services.get();
}

model::Project* Session::project() const
{
    return m_services->project();
}

// The argument check runs first for every name, get_composition included. A name found in the
// table goes straight to its method. Any other name fails with a message that names the tool.
Session::Result Session::call(const QString& tool, const QJsonObject& arguments)
{
    const QString problem = checkToolArguments(tool, arguments);
    if (!problem.isEmpty())
        return Result::failure(problem);
    if (const ToolMethod method = toolMethods().value(tool))
        return method(*this, arguments);
    if (tool == QLatin1String("get_composition")) {
        QString error;
        const model::Id comp = resolveComposition(arguments.value(QLatin1String("comp")), &error);
        // A resolved id of 0 means the lookup failed, and error already holds the reason.
        if (comp == 0)
            return Result::failure(error);
        // One snapshot supplies both the item and its description, so the two agree even if the
        // project changes later.
        const model::ProjectSnapshot snapshot = project()->snapshot();
        return Result{headless::describeComposition(snapshot, *snapshot.itemById(comp), true), QString()};
    }
    return Result::failure(headlessText("%1 is answered by the MCP server, not by Session::call.").arg(tool));
}

// Each lookup and description below takes its own fresh snapshot. Two calls in a row therefore see
// different states if an edit ran between them.
model::Id Session::resolveComposition(const QJsonValue& value, QString* error) const
{
    return headless::resolveComposition(project()->snapshot(), value, error);
}

model::Id Session::resolveItem(const QJsonValue& value, QString* error, const char* key) const
{
    return headless::resolveItem(project()->snapshot(), value, error, key);
}

model::Id Session::resolveLayer(model::Id comp, const QJsonValue& value, QString* error, const char* key) const
{
    return headless::resolveLayer(project()->snapshot(), comp, value, error, key);
}

QList<model::Id> Session::resolveLayers(model::Id comp, const QJsonValue& value, QString* error) const
{
    return headless::resolveLayers(project()->snapshot(), comp, value, error);
}

QJsonObject Session::describeComposition(const model::Item& item, bool detailed) const
{
    return headless::describeComposition(project()->snapshot(), item, detailed);
}

QJsonObject Session::describeLayer(const model::Composition& composition, const model::Layer& layer,
                                   bool detailed) const
{
    return headless::describeLayer(project()->snapshot(), composition, layer, detailed);
}

// Whether a batch was already open decides who settles the outcome. A nested call only closes its
// own level, even on failure, and leaves commit or rollback to the outermost level. At the
// outermost level a failed result cancels the batch. A successful result whose endBatch reports
// that no step was made gets the changed:false note.
Session::Result Session::runUndoStep(const QString& label, const ToolBody& body)
{
    model::Project* document = project();
    const bool wasOpen = document->isInBatch();
    document->beginBatch(label, model::Project::NotifyAtEnd);
    Result result;
    try {
        result = body();
    } catch (...) {
        // Close the level opened here; the outermost one puts the project back as it was.
        if (wasOpen) {
            document->endBatch();
        } else {
            document->cancelBatch();
            // Resetting the session's batch state keeps a later batch call from being refused as
            // nested. It also drops work deferred by the edits that were just rolled back.
            m_batchDepth = 0;
            m_afterCommit.clear();
        }
        throw;
    }
    if (wasOpen)
        document->endBatch();
    else if (!result.ok())
        document->cancelBatch();
    else if (!document->endBatch())
        markUnchanged(result.value);
    return result;
}

// Refuses while a batch body runs or the project has an edit open. A blank label becomes Batch.
// Deferred work left from before is cleared, so only what this body defers runs after the commit.
Session::Result Session::batch(const QString& label, const BatchBody& body)
{
    model::Project* document = project();
    if (m_batchDepth > 0 || document->isInBatch())
        return Result::failure(headlessText("A batch cannot be nested in another batch."));
    QString name = label.trimmed();
    if (name.isEmpty())
        name = QStringLiteral("Batch");

    document->beginBatch(name, model::Project::NotifyAtEnd);
    ++m_batchDepth;
    m_afterCommit.clear();
    QString error;
    try {
        error = body();
    } catch (...) {
        document->cancelBatch();
        m_batchDepth = 0;
        m_afterCommit.clear();
        throw;
    }
    // The depth drops before the outcome is settled, so the deferred bodies run outside the batch
    // and can open undo steps of their own.
    --m_batchDepth;
    // A failing body discards its edits and everything it deferred, and the caller sees only the
    // body's message.
    if (!error.isEmpty()) {
        document->cancelBatch();
        m_afterCommit.clear();
        return Result::failure(error);
    }
    QJsonObject value;
    // This note reports only on the batch's own edits, not on what the deferred bodies do
    // afterwards.
    if (!document->endBatch())
        markUnchanged(value);

    // The list is emptied before the loop runs, so a deferred body that defers more work appends
    // to the cleared member, not to the list being walked. Those later additions are not run here.
    const QList<ToolBody> deferred = std::exchange(m_afterCommit, {});
    if (deferred.isEmpty())
        return Result{value, QString()};
    QJsonArray answers;
    // The caller's handler is saved and put back after each body, so the scaled wrapper is active
    // only while its own body runs.
    const ProgressHandler outer = m_progress;
    const qsizetype count = deferred.size();
    for (qsizetype i = 0; i < count; ++i) {
        // Body i of k reports within [i / k, (i + 1) / k], so the caller sees one rising sequence.
        if (outer) {
            // With 4 deferred bodies, body 1 reporting 0.5 reaches the caller as (1 + 0.5) / 4 =
            // 0.375. A fraction outside 0 to 1 is clamped first, so a body cannot report outside
            // its own share.
            m_progress = [outer, i, count](double fraction, const QString& message) {
                outer((double(i) + std::clamp(fraction, 0.0, 1.0)) / double(count), message);
            };
        }
        QJsonObject answer;
        try {
            const Result result = deferred.at(i)();
            // A body that fails or throws becomes an entry holding only "error", and the bodies
            // after it still run. The batch itself still answers with success.
            answer = result.ok() ? result.value : QJsonObject{{QStringLiteral("error"), result.error}};
        } catch (...) {
            answer = QJsonObject{{QStringLiteral("error"), exceptionText(std::current_exception())}};
        }
        m_progress = outer;
        answers.append(answer);
    }
    // The answers keep the order in which the bodies were deferred.
    value.insert(QStringLiteral("after_commit"), answers);
    return Result{value, QString()};
}

bool Session::isInBatch() const
{
    // True for this session's own batch, and also for an edit the project has open some other way.
    return m_batchDepth > 0 || project()->isInBatch();
}

void Session::deferAfterCommit(ToolBody body)
{
    m_afterCommit.append(std::move(body));
}

void Session::setProgressHandler(ProgressHandler handler)
{
    m_progress = std::move(handler);
}

void Session::reportProgress(double fraction, const QString& message) const
{
    if (m_progress)
        m_progress(fraction, message);
}

void Session::requestCancel()
{
    // The flag stays up until clearCancel.
    m_cancelRequested = true;
    // Only the render that render_video is currently waiting on is stopped. Otherwise the flag is
    // simply left for later checks to read.
    if (m_renderWaiting)
        m_services->renderQueue()->stop();
}

Session::Result entryFailure(const QString& place, const QString& message)
{
    // For example, place "properties[2]" with an empty message gives "properties[2]: refused".
    return Session::Result::failure(
        QStringLiteral("%1: %2").arg(place, message.isEmpty() ? headlessText("refused") : message));
}

} // namespace qv::headless

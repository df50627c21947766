/*
 * Session's composition tools: a new composition from settings or a preset, a new one from
 * footage, and new settings for an existing one. Each checks all its arguments before touching the
 * project, then makes the change inside runUndoStep under the step's name. Each answers with
 * describeComposition, read from a snapshot taken after the change.
 */
#include "headless/session.h"

#include "headless/arg_reader.h"
#include "headless/composition_settings.h"
#include "headless/descriptions.h"
#include "headless/headless_text_p.h"
#include "headless/renamed_references.h"
#include "headless/tool_messages.h"
#include "model/composition.h"
#include "model/document/project.h"
#include "model/item.h"
#include "model/project_data.h"
#include "services/footage_manager.h"
#include "services/session.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QSet>
#include <QSize>

namespace qv::headless {

QString Session::nextCompositionName() const
{
    // Only compositions block a name. For example, with Comp 1 and Comp 3 present, the loop stops
    // at Comp 2.
    QSet<QString> taken;
    const model::ProjectSnapshot snapshot = project()->snapshot();
    for (const auto& item : snapshot->items) {
        if (item->type == model::ItemTypeComposition)
            taken.insert(item->name);
    }
    int n = 1;
    while (taken.contains(headlessText("Comp %1").arg(n)))
        ++n;
    return headlessText("Comp %1").arg(n);
}

Session::Result Session::createComposition(const QJsonObject& arguments)
{
    model::CompSettings settings;
    // Clearing the name means a call without "name" ends with an empty name, and
    // nextCompositionName picks one below.
    settings.name.clear();

    ArgReader reader(arguments);
    // The preset is applied before readCompSettings, so its size and rate act as defaults that
    // width, height or frameRate keys given alongside it override.
    const QString presetName = reader.readText("preset");
    if (!reader.ok())
        return Result::failure(reader.error());
    if (!presetName.isEmpty()) {
        const CompositionPreset* preset = findCompositionPreset(presetName);
        if (!preset) {
            QStringList names;
            for (const CompositionPreset& known : compositionPresets())
                names.append(QLatin1String(known.name));
            return Result::failure(
                headlessText("There is no preset \"%1\". Presets: %2.").arg(presetName, joinWithCommas(names)));
        }
        settings.size = QSize(preset->width, preset->height);
        settings.frameRate = model::FrameRate{preset->rateNumerator, preset->rateDenominator};
    }

    // An unknown preset is refused before this branch is taken. The footage path then refuses any
    // preset at all.
    if (arguments.contains(QLatin1String("from_item")))
        return createCompositionFromItem(arguments);

    const QString problem = readCompSettings(arguments, &settings);
    if (!problem.isEmpty())
        return Result::failure(problem);
    // Empty only when no name was given, since readCompSettings refuses a blank given name.
    if (settings.name.isEmpty())
        settings.name = nextCompositionName();

    return runUndoStep(headlessText("New Composition"), [&] {
        // A returned id of 0 means failure, and the project's lastError carries the message.
        const model::Id comp = project()->newComposition(settings, 0);
        if (comp == 0)
            return Result::failure(project()->lastError());
        const model::ProjectSnapshot snapshot = project()->snapshot();
        return Result{headless::describeComposition(snapshot, *snapshot.itemById(comp), true), QString()};
    });
}

Session::Result Session::createCompositionFromItem(const QJsonObject& arguments)
{
    // The footage decides these; quietly ignoring them would hand back something the caller did not ask for.
    for (const char* key : {"preset", "width", "height", "frameRate", "duration", "background"}) {
        if (arguments.contains(QLatin1String(key)))
            return Result::failure(headlessText("With \"from_item\" the composition takes the footage's size, rate "
                                                "and duration: leave out \"%1\" (modify_composition changes it "
                                                "afterwards).")
                                       .arg(QLatin1String(key)));
    }
    QString error;
    // resolveItem returns 0 and fills error when the value names no usable item.
    const model::Id item = resolveItem(arguments.value(QLatin1String("from_item")), &error, "from_item");
    if (item == 0)
        return Result::failure(error);
    ArgReader reader(arguments);
    const QString name = reader.readText("name");
    if (!reader.ok())
        return Result::failure(reader.error());

    return runUndoStep(headlessText("New Composition from Footage"), [&] {
        const model::Id comp = services()->footageManager()->newCompositionFromFootage(item, 0);
        if (comp == 0)
            return Result::failure(project()->lastError());
        // An empty name keeps the name the footage gave the new composition. A failed rename
        // returns a failure from inside the same step.
        if (!name.isEmpty() && !project()->setItemName(comp, name))
            return Result::failure(project()->lastError());
        const model::ProjectSnapshot snapshot = project()->snapshot();
        return Result{headless::describeComposition(snapshot, *snapshot.itemById(comp), true), QString()};
    });
}

Session::Result Session::modifyComposition(const QJsonObject& arguments)
{
    QString error;
    const model::Id comp = resolveComposition(arguments.value(QLatin1String("comp")), &error);
    if (comp == 0)
        return Result::failure(error);

    // The switches are not part of CompSettings, so they are carried separately and applied with
    // setCompositionSwitches.
    bool hideShy = false;
    bool enableMotionBlur = false;
    bool draft = false;
    model::CompSettings settings;
    {
        // Every setting starts from the composition's current value, so readCompSettings changes
        // only the keys that are present. resolveComposition succeeded, so the item and its
        // composition are taken as present.
        const model::ProjectSnapshot snapshot = project()->snapshot();
        const model::Item& item = *snapshot.itemById(comp);
        const model::Composition& composition = *item.composition;
        settings.name = item.name;
        settings.size = composition.size;
        settings.frameRate = composition.frameRate;
        settings.duration = composition.duration;
        settings.startTimecode = composition.startTimecode;
        settings.background = composition.background;
        settings.shutterAngle = composition.shutterAngle;
        settings.shutterPhase = composition.shutterPhase;
        settings.samplesPerFrame = composition.samplesPerFrame;
        settings.adaptiveSampleLimit = composition.adaptiveSampleLimit;
        hideShy = composition.hideShy;
        enableMotionBlur = composition.enableMotionBlur;
        draft = composition.draft;
    }

    // A settings error returns before the switches are read, so it wins over a bad switch value.
    const QString problem = readCompSettings(arguments, &settings);
    if (!problem.isEmpty())
        return Result::failure(problem);
    ArgReader reader(arguments);
    hideShy = reader.readBool("hideShy", hideShy);
    enableMotionBlur = reader.readBool("enableMotionBlur", enableMotionBlur);
    draft = reader.readBool("draft", draft);
    if (!reader.ok())
        return Result::failure(reader.error());

    return runUndoStep(headlessText("Composition Settings"), [&] {
        // The snapshot taken before the change lets renamedCompositionWarnings compare the project
        // before and after. Its warnings are added to the answer only when there are any.
        const model::ProjectSnapshot before = project()->snapshot();
        // If the settings change fails, the switches are not attempted.
        if (!project()->setCompositionSettings(comp, settings) ||
            !project()->setCompositionSwitches(comp, hideShy, enableMotionBlur, draft))
            return Result::failure(project()->lastError());
        const model::ProjectSnapshot snapshot = project()->snapshot();
        QJsonObject answer = headless::describeComposition(snapshot, *snapshot.itemById(comp), false);
        const QStringList warnings = renamedCompositionWarnings(before, snapshot, comp);
        if (!warnings.isEmpty())
            answer.insert(QStringLiteral("warnings"), QJsonArray::fromStringList(warnings));
        return Result{answer, QString()};
    });
}

} // namespace qv::headless

/*
 * Finds expressions that still name a layer or composition by the name it had before a rename, and
 * words a warning for each. renamedLayerWarnings and renamedCompositionWarnings compare display
 * names between the before and after snapshots to collect RenamedThing records.
 * scanForRenamedNames then reads every property expression of every composition in the after
 * snapshot, extracts the names it quotes with a regular expression, and matches them against those
 * records. Each warning also says what the old name reaches now: another layer or composition of
 * that name, or nothing.
 */
#include "headless/renamed_references.h"

#include "headless/headless_text_p.h"
#include "model/composition.h"
#include "model/item.h"
#include "model/layer.h"
#include "model/project_data.h"
#include "model/property.h"

#include <QRegularExpression>
#include <QSet>

namespace qv::headless {

namespace {

using model::Id;

// A name that no longer reaches what it reached: a layer of `comp`, or the composition `comp` itself.
struct RenamedThing
{
    // layer is 0 when the composition itself was renamed.
    Id comp = 0;
    Id layer = 0;
    QString oldName;
    QString newName;
};

// The text of a quoted script literal without its quotes, escapes resolved.
QString unquotedScriptText(QStringView literal)
{
    QString text;
    // Drops the first and last characters, the quotes. Example: 'It\'s' gives It's, "A\nB" gives a
    // line break, and a lone trailing backslash is kept.
    const QStringView body = literal.mid(1, literal.size() - 2);
    for (qsizetype i = 0; i < body.size(); ++i) {
        const QChar c = body.at(i);
        if (c != u'\\' || i + 1 == body.size()) {
            text.append(c);
            continue;
        }
        const QChar next = body.at(++i);
        if (next == u'u' && i + 4 < body.size()) {
            bool ok = false;
            const ushort code = body.mid(i + 1, 4).toUShort(&ok, 16);
            if (ok) {
                text.append(QChar(code));
                i += 4;
                continue;
            }
        }
        text.append(next == u'n' ? QChar(u'\n') : next == u't' ? QChar(u'\t') : next);
    }
    return text;
}

// What an expression names: comp("C"), comp("C").layer("L"), or layer("L") on this composition or a variable
// holding it. A textual scan: names built at run time are not seen.
struct NamedInScript
{
    QString comp;
    QString layer;
    bool hasComp = false;
    bool hasLayer = false;
};

QList<NamedInScript> namesInScript(const QString& expression)
{
    QList<NamedInScript> found;
    // Skips the regular expression when neither word occurs.
    if (!expression.contains(QLatin1String("comp")) && !expression.contains(QLatin1String("layer")))
        return found;
    // A quoted literal, either quote, escapes kept for unquotedScriptText.
    static const QString literal = QStringLiteral(R"(("(?:[^"\\]|\\.)*"|'(?:[^'\\]|\\.)*'))");
    // Capture 1 is the comp name, 2 the layer after it, 3 a bare layer name; \b before "layer"
    // also matches after ".", so thisComp.layer("L") is read as a bare layer.
    static const QRegularExpression pattern(
        QStringLiteral(R"(\bcomp\s*\(\s*%1\s*\)(?:\s*\.\s*layer\s*\(\s*%1\s*\))?|\blayer\s*\(\s*%1\s*\))")
            .arg(literal));
    auto matches = pattern.globalMatch(expression);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        NamedInScript named;
        // A captured literal includes its quotes, so even comp("") has length above 0 and counts
        // as a comp call.
        if (match.capturedLength(1) > 0) {
            named.hasComp = true;
            named.comp = unquotedScriptText(match.capturedView(1));
            if (match.capturedLength(2) > 0) {
                named.hasLayer = true;
                named.layer = unquotedScriptText(match.capturedView(2));
            }
        } else {
            named.hasLayer = true;
            named.layer = unquotedScriptText(match.capturedView(3));
        }
        found.append(named);
    }
    return found;
}

// The layer of comp that now shows that name, the first in the stack as the expressions look it up; 0 for none.
Id layerNowNamed(const model::ProjectSnapshot& after, Id comp, const QString& name)
{
    // The first layer in stack order whose display name matches, as the comment above says
    // expressions look it up.
    if (const model::Composition* composition = after.compositionById(comp)) {
        for (const auto& layer : composition->layers) {
            if (after.layerDisplayName(*layer) == name)
                return layer->id;
        }
    }
    return 0;
}

QString renamedOutcome(const model::ProjectSnapshot& after, const RenamedThing& renamed)
{
    // A renamed layer's old name is looked up in its own composition; a renamed composition's
    // among compositions by name.
    if (renamed.layer != 0) {
        const Id other = layerNowNamed(after, renamed.comp, renamed.oldName);
        return other != 0 ? headlessText("it now reads another layer of that name (id %1)").arg(other)
                          : headlessText("it fails until the expression is changed");
    }
    const model::Item* other = after.itemByName(renamed.oldName, model::ItemTypeComposition);
    return other ? headlessText("it now reads another composition of that name (id %1)").arg(other->id)
                 : headlessText("it fails until the expression is changed");
}

QStringList scanForRenamedNames(const model::ProjectSnapshot& after, const QList<RenamedThing>& renamed)
{
    QStringList warnings;
    if (renamed.isEmpty())
        return warnings;
    for (const auto& item : after->items) {
        if (item->type != model::ItemTypeComposition || !item->composition)
            continue;
        for (const auto& shared : item->composition->layers) {
            const model::Layer& layer = *shared;
            model::forEachProperty(layer, [&](const QString& path, const model::Property& property) {
                if (property.expression.isEmpty())
                    return;
                for (const NamedInScript& named : namesInScript(property.expression)) {
                    // A bare layer("L") reads this composition; comp("C") the first composition of that name.
                    Id reached = item->id;
                    if (named.hasComp) {
                        const model::Item* target = after.itemByName(named.comp, model::ItemTypeComposition);
                        reached = target ? target->id : 0;
                    }
                    for (const RenamedThing& thing : renamed) {
                        QString what;
                        // A composition rename matches comp("Old"); a layer rename needs the old
                        // layer name and the lookup landing in the layer's composition.
                        if (thing.layer == 0 && named.hasComp && named.comp == thing.oldName)
                            what = headlessText("comp(\"%1\")").arg(thing.oldName);
                        else if (thing.layer != 0 && named.hasLayer && named.layer == thing.oldName &&
                                 reached == thing.comp)
                            what = headlessText("layer \"%1\"").arg(thing.oldName);
                        if (what.isEmpty())
                            continue;
                        const QString warning =
                            headlessText("Layer \"%1\" (id %2) in \"%3\", %4: its expression names %5, which is now "
                                         "\"%6\"; %7.")
                                .arg(after.layerDisplayName(layer), QString::number(layer.id), item->name, path, what,
                                     thing.newName, renamedOutcome(after, thing));
                        // Identical warnings, such as one expression naming the same thing twice,
                        // are listed once.
                        if (!warnings.contains(warning))
                            warnings.append(warning);
                    }
                }
            });
        }
    }
    return warnings;
}

void addRenamedLayer(const model::ProjectSnapshot& before, const model::ProjectSnapshot& after, Id comp, Id layer,
                     QList<RenamedThing>* renamed)
{
    const model::Layer* old = before.layerById(comp, layer);
    const model::Layer* now = after.layerById(comp, layer);
    if (!old || !now)
        return;
    const QString oldName = before.layerDisplayName(*old);
    const QString newName = after.layerDisplayName(*now);
    // Display names are compared, so a name shown from a renamed source counts; a previously empty
    // name is skipped.
    if (oldName != newName && !oldName.isEmpty())
        renamed->append(RenamedThing{comp, layer, oldName, newName});
}

} // namespace

QStringList renamedLayerWarnings(const model::ProjectSnapshot& before, const model::ProjectSnapshot& after, Id comp,
                                 const QList<Id>& layers)
{
    QList<RenamedThing> renamed;
    for (const Id layer : layers)
        addRenamedLayer(before, after, comp, layer, &renamed);
    return scanForRenamedNames(after, renamed);
}

QStringList renamedCompositionWarnings(const model::ProjectSnapshot& before, const model::ProjectSnapshot& after,
                                       Id comp)
{
    const model::Item* old = before.itemById(comp);
    const model::Item* now = after.itemById(comp);
    // No warnings when either item is missing, the name is unchanged, or the old name was empty.
    if (!old || !now || old->name == now->name || old->name.isEmpty())
        return {};
    QList<RenamedThing> renamed{RenamedThing{comp, 0, old->name, now->name}};
    // A layer without a name of its own shows its source's, so it was renamed too.
    for (const auto& item : after->items) {
        if (item->type != model::ItemTypeComposition || !item->composition)
            continue;
        for (const auto& layer : item->composition->layers) {
            // Each layer using the composition as its source is checked; addRenamedLayer adds it
            // only if its display name changed.
            if (layer->source == comp)
                addRenamedLayer(before, after, item->id, layer->id, &renamed);
        }
    }
    return scanForRenamedNames(after, renamed);
}

} // namespace qv::headless

// Edits of a composition as a whole: settings, switches, guides, work area and markers.

#include "model/composition.h"
#include "model/document/project.h"
#include "model/document/project_p.h"
#include "model/item.h"
#include "model/layer.h"
#include "model/marker_list.h"

#include <algorithm>

namespace qv::model {

// Settings that validateCompSettings objects to are refused before any draft is opened, with its
// text as lastError; a non-empty name also renames the composition's project item.
bool Project::setCompositionSettings(Id comp, const CompSettings& settings)
{
    d->lastError.clear();
    const QString refusal = validateCompSettings(settings);
    if (!refusal.isEmpty()) {
        d->lastError = refusal;
        return false;
    }
    // The lambda returns true even when no item is found, so the settings still apply without the
    // rename.
    return d->withComposition(comp, QStringLiteral("Composition Settings"),
                              [&](Composition& composition, Draft& draft) {
                                  composition.applySettings(settings);
                                  if (!settings.name.isEmpty()) {
                                      // Already cloned together with its composition, so this returns the same writable
                                      // item.
                                      if (Item* item = draft.item(comp))
                                          item->name = settings.name;
                                  }
                                  return true;
                              });
}

// All three switches are set together, so a caller passes the current values of those it does not
// mean to change.
bool Project::setCompositionSwitches(Id comp, bool hideShy, bool enableMotionBlur, bool draft)
{
    return d->withComposition(comp, QStringLiteral("Composition Switches"), [&](Composition& composition, Draft&) {
        composition.hideShy = hideShy;
        composition.enableMotionBlur = enableMotionBlur;
        composition.draft = draft;
        return true;
    });
}

// The whole guide list is replaced by the one given, so an empty list removes every guide.
bool Project::setGuides(Id comp, const QList<Guide>& guides)
{
    return d->withComposition(comp, QStringLiteral("Change Guides"), [&](Composition& composition, Draft&) {
        composition.guides = guides;
        return true;
    });
}

// Both ends are clamped into the duration before the check: with a duration of 10, begin -2 and
// end 12 give 0 to 10, while begin 5 and end 5, or begin 12 and end 15 which both clamp to 10, are
// refused.
bool Project::setWorkArea(Id comp, double begin, double end)
{
    return d->withComposition(comp, QStringLiteral("Set Work Area"), [&](Composition& composition, Draft&) {
        // std::clamp passes NaN through, and the comparison below refuses it.
        const double clampedBegin = std::clamp(begin, 0.0, composition.duration);
        const double clampedEnd = std::clamp(end, 0.0, composition.duration);
        if (!(clampedBegin < clampedEnd)) {
            d->lastError = QStringLiteral("The work area must end after it begins.");
            return false;
        }
        composition.workArea = {clampedBegin, clampedEnd};
        return true;
    });
}

// Composition and layer markers both go through insertMarker, so where a new marker lands is
// decided by that helper for both.
bool Project::addCompMarker(Id comp, const Marker& marker)
{
    return d->withComposition(comp, QStringLiteral("Add Marker"), [&](Composition& composition, Draft&) {
        insertMarker(composition.markers, marker);
        return true;
    });
}

bool Project::addLayerMarker(Id comp, Id layer, const Marker& marker)
{
    return d->withLayer(comp, layer, QStringLiteral("Add Marker"), [&](Layer& target, Composition&, Draft&) {
        insertMarker(target.markers, marker);
        return true;
    });
}

// Removal is by time; when no marker sits at that time the edit is refused with lastError set.
bool Project::removeCompMarker(Id comp, double time)
{
    return d->withComposition(comp, QStringLiteral("Remove Marker"), [&](Composition& composition, Draft&) {
        if (!removeMarkerAt(composition.markers, time)) {
            d->lastError = QStringLiteral("There is no marker at that time.");
            return false;
        }
        return true;
    });
}

bool Project::removeLayerMarker(Id comp, Id layer, double time)
{
    return d->withLayer(comp, layer, QStringLiteral("Remove Marker"), [&](Layer& target, Composition&, Draft&) {
        if (!removeMarkerAt(target.markers, time)) {
            d->lastError = QStringLiteral("There is no marker at that time.");
            return false;
        }
        return true;
    });
}

// The given list is stored through sortedMarkers rather than as passed, whatever order the caller
// used.
bool Project::setCompMarkers(Id comp, const QList<Marker>& markers)
{
    return d->withComposition(comp, QStringLiteral("Change Markers"), [&](Composition& composition, Draft&) {
        composition.markers = sortedMarkers(markers);
        return true;
    });
}

// Same as for the composition, but replaces the markers of one layer.
bool Project::setLayerMarkers(Id comp, Id layer, const QList<Marker>& markers)
{
    return d->withLayer(comp, layer, QStringLiteral("Change Markers"), [&](Layer& target, Composition&, Draft&) {
        target.markers = sortedMarkers(markers);
        return true;
    });
}

} // namespace qv::model

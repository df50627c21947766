/*
 * Compares two projects field by field, and makes deep copies to compare against, so a test can
 * keep a copy of a project, edit the project, and then check the copy is unchanged or that a save
 * and load round trip matches. deepCopyProject replaces every shared item, composition and layer
 * pointer with a fresh object, so an edit made through the original's pointers cannot reach the
 * copy. sameProjectContent checks the settings first, then the items in order, then each item's
 * composition and its layers. It stops at the first difference and names it in the GoogleTest
 * failure message.
 */
#pragma once

// Whole-project comparison by value, and a deep copy to compare against: tests of edits check that published states
// never change and that a save and load keeps everything. Header-only, like the project builder.
#include "model/composition.h"
#include "model/item.h"
#include "model/layer.h"
#include "model/project_data.h"

#include "support/model_printers.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

namespace qv::test {

// A copy that shares no item, composition or layer with the original.
inline model::ProjectData deepCopyProject(const model::ProjectData& data)
{
    // The plain copy still shares every item pointer with data; the loop below replaces each one.
    model::ProjectData copy = data;
    for (auto& item : copy.items) {
        // The copied item's composition pointer still points at the original's composition until
        // it is replaced below.
        auto itemCopy = std::make_shared<model::Item>(*item);
        if (item->composition) {
            auto compCopy = std::make_shared<model::Composition>(*item->composition);
            // Each layer pointer in the copied composition gets its own copy, so no layer is
            // shared either.
            for (auto& layer : compCopy->layers)
                layer = std::make_shared<model::Layer>(*layer);
            itemCopy->composition = compCopy;
        }
        // Writing through the loop reference changes only the copy's list, never data's.
        item = itemCopy;
    }
    return copy;
}

// Every field of both projects equal; the failure names the first difference.
inline ::testing::AssertionResult sameProjectContent(const model::ProjectData& a, const model::ProjectData& b)
{
    const model::ProjectSettings& sa = a.settings;
    const model::ProjectSettings& sb = b.settings;
    // Sample rate, still duration, frame rate, label names and colours, and the project's extra
    // data must all match; frame rates compare only through operator==.
    if (sa.sampleRate != sb.sampleRate || sa.stillDuration != sb.stillDuration ||
        !(sa.sequenceFrameRate == sb.sequenceFrameRate) || sa.labelNames != sb.labelNames ||
        sa.labelColors != sb.labelColors || a.extra != b.extra)
        return ::testing::AssertionFailure() << "project settings differ";
    // Counts are checked before the index loop so it never reads past b's items; items are matched
    // by position, so the same items in another order count as different.
    if (a.items.size() != b.items.size())
        return ::testing::AssertionFailure() << "item counts " << a.items.size() << " and " << b.items.size();
    for (qsizetype i = 0; i < a.items.size(); ++i) {
        const model::Item& x = *a.items[i];
        const model::Item& y = *b.items[i];
        // The bool check ensures both items have a composition or neither does, so dereferencing
        // y.composition below is valid whenever x's is set.
        if (x.id != y.id || x.type != y.type || x.name != y.name || x.label != y.label || x.comment != y.comment ||
            x.parent != y.parent || !(x.footage == y.footage) || x.solidSize != y.solidSize ||
            x.solidColor != y.solidColor || x.extra != y.extra || bool(x.composition) != bool(y.composition))
            return ::testing::AssertionFailure() << "item " << x.id << " differs";
        if (!x.composition)
            continue;
        const model::Composition& c = *x.composition;
        const model::Composition& e = *y.composition;
        // Layer counts are compared here too, so the loop below can index e.layers by j.
        if (c.id != e.id || c.size != e.size || !(c.frameRate == e.frameRate) || c.duration != e.duration ||
            c.startTimecode != e.startTimecode || c.background != e.background || c.workArea != e.workArea ||
            c.shutterAngle != e.shutterAngle || c.shutterPhase != e.shutterPhase ||
            c.samplesPerFrame != e.samplesPerFrame || c.adaptiveSampleLimit != e.adaptiveSampleLimit ||
            c.hideShy != e.hideShy || c.enableMotionBlur != e.enableMotionBlur || c.draft != e.draft ||
            c.markers != e.markers || c.guides != e.guides || c.extra != e.extra || c.layers.size() != e.layers.size())
            return ::testing::AssertionFailure() << "composition " << c.id << " differs";
        for (qsizetype j = 0; j < c.layers.size(); ++j) {
            // On a mismatch both layers are printed through the model printers, so the failure
            // message shows the two values side by side.
            if (!(*c.layers[j] == *e.layers[j])) {
                std::ostringstream first, second;
                model::PrintTo(*c.layers[j], &first);
                model::PrintTo(*e.layers[j], &second);
                return ::testing::AssertionFailure() << "layer " << c.layers[j]->id << " of composition " << c.id
                                                     << " differs:\n  " << first.str() << "\n  " << second.str();
            }
        }
    }
    return ::testing::AssertionSuccess();
}

} // namespace qv::test

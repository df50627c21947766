// Which layers and compositions hold a live expression (enabled, with text), which layers follow which, and which items
// the layers show. A live expression can read anything at any time, and a followed layer moves its followers, so the
// snapshot diff widens dirty ranges around both; the items shown tell it which compositions a nested one reaches.
#pragma once

#include "model/id.h"

#include <QHash>
#include <QList>

#include <functional>
#include <memory>

namespace qv::model {

struct Composition;
struct Layer;

bool hasActiveExpression(const Layer& layer);
bool hasActiveExpression(const Composition& comp);

// The ids a layer follows directly: its parent, its track matte, the static values of its layer parameters.
QList<Id> followedLayers(const Layer& layer);

// What the diff needs of a composition without walking the properties of all its layers.
struct CompositionSummary
{
    int liveExpressionLayers = 0;
    // Only layers that follow another: layer id -> the ids it follows directly.
    QHash<Id, QList<Id>> follows;
    // Source item id -> how many layers show it; counted, so a derived summary can take one layer away.
    QHash<Id, int> sources;

    bool isFollowed(Id layer) const;
    // The layers following this one directly or through others, breadth first, each step in stack order: the
    // same list as `Composition::dependentLayers`.
    QList<Id> dependents(const Composition& comp, Id layer) const;

    friend bool operator==(const CompositionSummary&, const CompositionSummary&) = default;
};

CompositionSummary summarizeComposition(const Composition& comp);
// The summary of `after` from that of `before`: only layers that are not the same objects are looked at.
CompositionSummary deriveSummary(const CompositionSummary& summary, const Composition& before,
                                 const Composition& after);

// Remembers summaries per composition object, so diffs of copy-on-write states scan only what an edit cloned. An
// object is recognised by address for as long as it lives; compositions handed in must not be written afterwards.
// Not thread-safe: a document keeps one for its own diffs.
class ActiveExpressionCache
{
public:
    ActiveExpressionCache();
    ~ActiveExpressionCache();
    ActiveExpressionCache(const ActiveExpressionCache&) = delete;
    ActiveExpressionCache& operator=(const ActiveExpressionCache&) = delete;

    bool hasActiveExpression(const std::shared_ptr<const Composition>& comp);
    // Whether a layer of comp shows the item: lets nested propagation skip compositions without walking their layers.
    bool usesSource(const std::shared_ptr<const Composition>& comp, Id item);
    // The remembered summary, else the one `make` gives (a full scan when empty), remembered from now on.
    CompositionSummary summary(const std::shared_ptr<const Composition>& comp,
                               const std::function<CompositionSummary()>& make = {});
    void clear();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace qv::model

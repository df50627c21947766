/*
 * Implements arrange_layers, which restacks, aligns, distributes and sequences a list of layers in
 * one composition. arrangeLayers resolves the composition and layers and reads every argument into
 * an Arrangement, together with the composition's size and last frame time. It refuses empty or
 * conflicting requests before any edit. Inside runUndoStep an ArrangeEdit runs the asked-for steps
 * in a fixed order (restacking, aligning, distributing, then sequencing) and stops at the first
 * refusal. Moves go through Session::moveLayerBy at a measuring time. The answer describes each
 * layer with its in and out points and, after align or distribute, its bounds.
 */
#include "headless/session.h"

#include "headless/arg_reader.h"
#include "headless/descriptions.h"
#include "headless/headless_text_p.h"
#include "headless/picture_source_p.h"
#include "headless/tool_messages.h"
#include "model/composition.h"
#include "model/document/project.h"
#include "model/file/json_reading.h"
#include "model/layer.h"
#include "model/project_data.h"

#include <QJsonArray>
#include <QJsonValue>

#include <algorithm>
#include <cmath>

namespace qv::headless {

namespace {

using model::Id;

// "center" aligns on both axes at once; each other name on one axis.
const QStringList& alignNames()
{
    static const QStringList names{QStringLiteral("left"),  QStringLiteral("hcenter"), QStringLiteral("right"),
                                   QStringLiteral("top"),   QStringLiteral("vcenter"), QStringLiteral("bottom"),
                                   QStringLiteral("center")};
    return names;
}

// The checked arguments, with what the edit needs of the composition as it was when the call began.
struct Arrangement
{
    Id comp = 0;
    QList<Id> layers;
    // "front", "back" or "as_listed"; empty when not given.
    QString order;
    bool hasIndex = false;
    // Meant only when hasIndex is set; -1, or a position past the last one that fits the whole
    // list, sends the layers to the back.
    qint64 index = 0;
    QStringList align;
    QString distribute;
    bool sequence = false;
    // In seconds; used only with sequence.
    double overlap = 0.0;
    bool hasStart = false;
    double start = 0.0;
    bool hasTime = false;
    double time = 0.0;
    // The composition's width and height, the box that align and distribute work in.
    double width = 0.0;
    double height = 0.0;
    // The time of the composition's last frame.
    double lastFrame = 0.0;
};

double lastFrameTime(const model::Composition& composition)
{
    const model::FrameRate rate = composition.frameRate;
    // Frames per second is numerator / denominator. The 1e-6 keeps an exact frame count from
    // rounding up: 10 s at 30/1 gives 300 frames even if the product comes out a hair above 300.
    const double frames = std::ceil(rate.numerator * composition.duration / rate.denominator - 1e-6);
    // The last frame starts one frame before the end: 300 frames at 30/1 give 299 / 30 ≈ 9.967 s.
    return frames < 2 ? 0.0 : (frames - 1) * rate.denominator / rate.numerator;
}

// One text or a list of texts, each an align name; false for anything else, an empty list included.
bool readAlign(const QJsonValue& value, QStringList* names)
{
    // A single text becomes a one-element list; any other non-array gives an empty array and is
    // refused below.
    const QJsonArray list = value.isString() ? QJsonArray{value} : value.toArray();
    if (!value.isString() && !value.isArray())
        return false;
    if (list.isEmpty())
        return false;
    for (const QJsonValue& element : list) {
        if (!element.isString() || !alignNames().contains(element.toString()))
            return false;
        names->append(element.toString());
    }
    return true;
}

class ArrangeEdit
{
public:
    ArrangeEdit(Session& session, const Arrangement& arrangement)
        : m_session(session), m_project(*session.project()), m_a(arrangement)
    {
    }

    // The steps run in this order whatever order the arguments were given in; the first failing
    // step ends the run with its message.
    Session::Result run()
    {
        if ((!m_a.order.isEmpty() || m_a.hasIndex) && !restack())
            return refused();
        if (!m_a.align.isEmpty()) {
            const QString error = align();
            if (!error.isEmpty())
                return Session::Result::failure(error);
        }
        if (!m_a.distribute.isEmpty()) {
            const QString error = distribute(m_a.distribute == QLatin1String("horizontal"));
            if (!error.isEmpty())
                return Session::Result::failure(error);
        }
        if (m_a.sequence) {
            const QString error = sequence();
            if (!error.isEmpty())
                return Session::Result::failure(error);
        }
        return answer();
    }

private:
    struct Measured
    {
        Id layer = 0;
        QRectF bounds;
        double time = 0.0;
    };

    Session::Result refused() const { return Session::Result::failure(m_project.lastError()); }

    // The given time, else the layer's in point held inside the composition.
    double measuringTime(Id layer) const
    {
        // A fresh snapshot is read on each call, so after sequencing the answer measures each
        // layer at its new in point.
        if (m_a.hasTime)
            return m_a.time;
        const model::ProjectSnapshot snapshot = m_project.snapshot();
        const model::Layer* found = snapshot.layerById(m_a.comp, layer);
        // A layer no longer found is measured at time 0.
        return found ? std::clamp(found->in, 0.0, m_a.lastFrame) : 0.0;
    }

    bool restack()
    {
        const model::ProjectSnapshot snapshot = m_project.snapshot();
        const model::Composition* composition = snapshot.compositionById(m_a.comp);
        if (!composition)
            return false;
        const int count = int(composition->layers.size());
        const int n = int(m_a.layers.size());
        if (m_a.order == QLatin1String("as_listed")) {
            // One at a time below each other, from where the topmost of them stands.
            int top = count;
            for (Id layer : m_a.layers)
                top = std::min(top, composition->layerIndex(layer));
            // With the list [A at 4, B at 1, C at 6], top is 1, and A, B and C end at 1, 2 and 3.
            for (int i = 0; i < n; ++i) {
                if (!m_project.reorderLayers(m_a.comp, {m_a.layers.at(i)}, top + i))
                    return false;
            }
            return true;
        }
        // Index 0 is the front: "front" keeps position 0 and "back" uses count - n, the lowest
        // start that still fits all n.
        int position = 0;
        if (m_a.order == QLatin1String("back"))
            position = count - n;
        else if (m_a.hasIndex)
            position = m_a.index >= 0 && m_a.index <= count - n ? int(m_a.index) : count - n;
        // An index that would push the block past the bottom, or -1, puts it at the back: with 10
        // layers and 3 listed, index 8 becomes 7.
        return m_project.reorderLayers(m_a.comp, m_a.layers, position);
    }

    QString align()
    {
        for (Id layer : m_a.layers) {
            const double time = measuringTime(layer);
            QString error;
            const QRectF b = m_session.layerBounds(m_a.comp, layer, time, &error);
            // An invalid rectangle means the bounds could not be found; error then says why.
            if (!b.isValid())
                return error;
            QPointF offset;
            // Names are applied in turn, so a later one overrides an earlier one on the same axis:
            // ["left", "center"] ends centred on both axes.
            for (const QString& name : m_a.align) {
                if (name == QLatin1String("left"))
                    offset.setX(-b.left());
                else if (name == QLatin1String("right"))
                    offset.setX(m_a.width - b.right());
                else if (name == QLatin1String("hcenter"))
                    offset.setX(m_a.width / 2 - b.center().x());
                else if (name == QLatin1String("top"))
                    offset.setY(-b.top());
                else if (name == QLatin1String("bottom"))
                    offset.setY(m_a.height - b.bottom());
                else if (name == QLatin1String("vcenter"))
                    offset.setY(m_a.height / 2 - b.center().y());
                else
                    offset = QPointF(m_a.width / 2 - b.center().x(), m_a.height / 2 - b.center().y());
            }
            // The move is made at the measuring time, the same time the bounds came from.
            if (!m_session.moveLayerBy(m_a.comp, layer, offset, time))
                return refusal();
        }
        return QString();
    }

    QString distribute(bool horizontal)
    {
        QList<Measured> records;
        double sum = 0.0;
        for (Id layer : m_a.layers) {
            const double time = measuringTime(layer);
            QString error;
            const QRectF b = m_session.layerBounds(m_a.comp, layer, time, &error);
            if (!b.isValid())
                return error;
            records.append({layer, b, time});
            sum += horizontal ? b.width() : b.height();
        }
        // Sorted by centre along the axis; the sort is stable, so ties keep the listed order.
        std::stable_sort(records.begin(), records.end(), [horizontal](const Measured& a, const Measured& b) {
            return horizontal ? a.bounds.center().x() < b.bounds.center().x()
                              : a.bounds.center().y() < b.bounds.center().y();
        });
        // Free space left after the layers' own sizes; negative when they don't fit, which makes
        // the gaps negative and the layers overlap.
        const double free = (horizontal ? m_a.width : m_a.height) - sum;
        const bool several = records.size() >= 2;
        // The first edge lands at 0 and the last at the far edge: width 1000 and widths 100, 200,
        // 100 give a gap of 300 and left edges at 0, 400 and 900.
        const double gap = several ? free / double(records.size() - 1) : 0.0;
        // A single layer is centred.
        double cursor = several ? 0.0 : free * 0.5;
        // One 200-wide layer in a width of 1000 has its left edge put at 400.
        for (const Measured& record : std::as_const(records)) {
            const QPointF offset =
                horizontal ? QPointF(cursor - record.bounds.left(), 0.0) : QPointF(0.0, cursor - record.bounds.top());
            if (!m_session.moveLayerBy(m_a.comp, record.layer, offset, record.time))
                return refusal();
            cursor += (horizontal ? record.bounds.width() : record.bounds.height()) + gap;
        }
        return QString();
    }

    QString sequence()
    {
        double cursor = m_a.start;
        // Without "start" the first listed layer keeps its in point and the rest follow it.
        if (!m_a.hasStart) {
            const model::ProjectSnapshot snapshot = m_project.snapshot();
            const model::Layer* first = snapshot.layerById(m_a.comp, m_a.layers.first());
            cursor = first ? first->in : 0.0;
        }
        for (Id layer : m_a.layers) {
            const model::ProjectSnapshot snapshot = m_project.snapshot();
            const model::Layer* found = snapshot.layerById(m_a.comp, layer);
            if (!found)
                return headlessText("The layer does not exist.");
            const double in = found->in;
            const double length = found->out - found->in;
            // One layer has no neighbour to overlap.
            if (m_a.layers.size() > 1 && m_a.overlap >= length)
                return headlessText("The overlap (%1 s) must be shorter than layer \"%2\" (%3 s).")
                    .arg(model::formatNumber(m_a.overlap), snapshot.layerDisplayName(*found),
                         model::formatNumber(length));
            // Sliding by cursor - in moves the layer's in point to the cursor.
            if (!m_project.slideLayer(m_a.comp, layer, cursor - in))
                return refusal();
            // Lengths of 4 and 3 s, start 1 and overlap 0.5 put the in points at 1 and 4.5.
            cursor += length - m_a.overlap;
        }
        return QString();
    }

    Session::Result answer()
    {
        // Bounds are reported only when the call moved layers in space.
        const bool withBounds = !m_a.align.isEmpty() || !m_a.distribute.isEmpty();
        QJsonArray layers;
        for (Id layer : m_a.layers) {
            // Each bounds render below reads the project afresh; nothing here changes it.
            const model::ProjectSnapshot snapshot = m_project.snapshot();
            const model::Composition* composition = snapshot.compositionById(m_a.comp);
            const model::Layer* found = composition ? composition->layerById(layer) : nullptr;
            // A layer no longer in the composition is left out of the answer.
            if (!found)
                continue;
            QJsonObject entry = describeLayer(snapshot, *composition, *found, false);
            entry.insert(QStringLiteral("in"), secondsValue(found->in));
            entry.insert(QStringLiteral("out"), secondsValue(found->out));
            if (withBounds) {
                QString ignored;
                // A bounds failure only leaves "bounds" out of this entry.
                const QRectF b = m_session.layerBounds(m_a.comp, layer, measuringTime(layer), &ignored);
                if (b.isValid())
                    entry.insert(QStringLiteral("bounds"),
                                 QJsonArray{roundDecimals(b.x(), 6), roundDecimals(b.y(), 6),
                                            roundDecimals(b.width(), 6), roundDecimals(b.height(), 6)});
            }
            layers.append(entry);
        }
        return Session::Result{
            QJsonObject{{QStringLiteral("comp"), qint64(m_a.comp)}, {QStringLiteral("layers"), layers}}, QString()};
    }

    // A refusal with no project error still gives a message.
    QString refusal() const
    {
        const QString error = m_project.lastError();
        return error.isEmpty() ? headlessText("Failed.") : error;
    }

    Session& m_session;
    model::Project& m_project;
    const Arrangement& m_a;
};

} // namespace

Session::Result Session::arrangeLayers(const QJsonObject& arguments)
{
    Arrangement a;
    QString error;
    a.comp = resolveComposition(arguments.value(QLatin1String("comp")), &error);
    if (a.comp == 0)
        return Result::failure(error);
    // An empty list means no layers were resolved; error then says why.
    a.layers = resolveLayers(a.comp, arguments.value(QLatin1String("layers")), &error);
    if (a.layers.isEmpty())
        return Result::failure(error);
    const model::ProjectSnapshot snapshot = project()->snapshot();
    const model::Composition* composition = snapshot.compositionById(a.comp);
    if (!composition)
        return Result::failure(headlessText("Composition %1 does not exist.").arg(a.comp));
    const model::FrameRate rate = composition->frameRate;
    a.width = composition->size.width();
    a.height = composition->size.height();
    a.lastFrame = lastFrameTime(*composition);

    ArgReader reader(arguments);
    a.order =
        reader.readChoice("order", {QStringLiteral("front"), QStringLiteral("back"), QStringLiteral("as_listed")});
    // Presence is recorded apart from the value, since the default 0 is also a valid index.
    a.hasIndex = reader.has("index");
    a.index = reader.readInt("index", 0, -1, 1000000);
    a.distribute = reader.readChoice("distribute", {QStringLiteral("horizontal"), QStringLiteral("vertical")});
    a.sequence = reader.readBool("sequence", false);
    // Times are read at the composition's frame rate.
    a.overlap = reader.readTime("overlap", rate, 0.0);
    a.hasStart = reader.has("start");
    a.start = reader.readTime("start", rate, 0.0);
    a.hasTime = reader.has("time");
    a.time = reader.readTime("time", rate, 0.0);
    // A bad align value is reported before any other argument's.
    const auto alignValue = arguments.constFind(QLatin1String("align"));
    if (alignValue != arguments.constEnd() && !readAlign(*alignValue, &a.align))
        return Result::failure(headlessText("\"align\" is one or a list of: %1.").arg(joinWithCommas(alignNames())));
    if (!reader.ok())
        return Result::failure(reader.error());

    if (a.order.isEmpty() && !a.hasIndex && a.align.isEmpty() && a.distribute.isEmpty() && !a.sequence)
        return Result::failure(headlessText("arrange_layers needs something to do: \"order\", \"index\", \"align\", "
                                            "\"distribute\" or \"sequence\"."));
    if (!a.order.isEmpty() && a.hasIndex)
        return Result::failure(headlessText("Give \"order\" or \"index\", not both."));
    // Presence is tested, so even "overlap": 0 without sequence is refused.
    if ((reader.has("overlap") || a.hasStart) && !a.sequence)
        return Result::failure(headlessText("\"overlap\" and \"start\" go with \"sequence\": true."));
    if (a.overlap < 0)
        return Result::failure(headlessText("\"overlap\" cannot be negative."));

    return runUndoStep(headlessText("Arrange Layers"), [&] { return ArrangeEdit(*this, a).run(); });
}

} // namespace qv::headless

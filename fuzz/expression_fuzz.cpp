// Compiles and runs arbitrary text as an expression under a short time limit, as a project from a stranger would
// carry it, on a scalar, a point and a text property. Each evaluation must end, and the engine must evaluate normally
// afterwards: nothing a script does may outlive it or take the engine down.
#include "model/eval_context.h"
#include "model/property.h"
#include "model/property_meta.h"
#include "model/text_document.h"
#include "render/expressions/expression_engine.h"

#include "support/project_builder.h"

#include <QCoreApplication>
#include <QPointF>
#include <QString>
#include <QVariant>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

using qv::model::Property;
using qv::model::ValueType;

constexpr int kTimeLimitMs = 50;
// Longer inputs add nothing a shorter one cannot reach and only slow each run down.
constexpr std::size_t kLongestInput = 4096;

Property probeProperty(ValueType type, const QVariant& value)
{
    auto meta = std::make_shared<qv::model::PropertyMeta>("probe", "Probe", type, value);
    Property property(meta);
    property.value = value;
    return property;
}

struct Fixture
{
    Fixture() : engine(kTimeLimitMs)
    {
        qv::test::ProjectBuilder builder;
        builder.addComposition(1, QStringLiteral("Main"));
        builder.addLayer(1, qv::test::makeTestLayer(qv::model::LayerTypeNull, 2, 0, QStringLiteral("A")));
        builder.addLayer(1, qv::test::makeTestLayer(qv::model::LayerTypeNull, 3, 0, QStringLiteral("B")));
        snapshot = builder.snapshot();
        composition = snapshot.compositionById(1);
        layer = composition->layers.first().get();
    }

    // Every evaluation gets a time of its own, so no result is taken from the cache.
    QVariant evaluate(const Property& property, const QVariant& staticValue)
    {
        qv::model::ExpressionContext context;
        context.snapshot = snapshot.shared();
        context.composition = composition;
        context.layer = layer;
        context.property = &property;
        context.path = QStringLiteral("transform.probe");
        context.time = double(++runs) / 25.0;
        context.evaluator = &engine;
        return engine.evaluate(context, staticValue);
    }

    qv::render::ExpressionEngine engine;
    qv::model::ProjectSnapshot snapshot;
    const qv::model::Composition* composition = nullptr;
    const qv::model::Layer* layer = nullptr;
    qint64 runs = 0;
};

Fixture& fixture()
{
    static Fixture instance;
    return instance;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication application(*argc, *argv);
    fixture();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > kLongestInput)
        return 0;
    Fixture& f = fixture();
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    f.engine.checkSyntax(text);

    qv::model::TextDocument document;
    document.setText(QStringLiteral("static"));
    const QVariant statics[] = {QVariant(-1.0), QVariant(QPointF(1, 2)), QVariant::fromValue(document)};
    const ValueType types[] = {qv::model::ValueTypeScalar, qv::model::ValueTypeVec2, qv::model::ValueTypeText};
    for (int i = 0; i < 3; ++i) {
        Property property = probeProperty(types[i], statics[i]);
        property.expression = text;
        property.expressionEnabled = true;
        f.evaluate(property, statics[i]);
    }

    Property check = probeProperty(qv::model::ValueTypeScalar, QVariant(-1.0));
    check.expression = QStringLiteral("typeof x === 'undefined' ? 6 * 7 : -2");
    check.expressionEnabled = true;
    if (f.evaluate(check, QVariant(-1.0)) != QVariant(42.0)) {
        std::fprintf(stderr, "the engine no longer evaluates normally after:\n%s\n", text.toUtf8().constData());
        std::abort();
    }
    f.engine.clearErrors();
    return 0;
}

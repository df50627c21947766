/*
 * Tests Renderer::frameSignature, a byte key for a render request: equal keys must appear only
 * where the picture cannot differ, and an empty key where the picture may change in ways the key
 * cannot see. SignatureProject builds a composition with a still backdrop and a keyframed mover,
 * and each test edits those layers before calling request(), which adds them to the builder and
 * takes the snapshot. The two test effects are registered once per process and only pass their
 * input through, so pixels depend on layer content alone.
 */
#include "render/renderer.h"

#include "core/effect_registry.h"
#include "model/composition.h"
#include "model/effect_schema.h"
#include "model/item.h"
#include "model/layer.h"
#include "model/property.h"

#include "support/keyframe_builders.h"
#include "support/project_builder.h"
#include "support/render_fixtures.h"
#include "support/render_properties.h"

#include <QPointF>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace frame_signature_test {

using namespace qv;
using model::Layer;
using test::key;
using test::requestFor;

constexpr model::Id kComp = 1;
constexpr model::Id kNested = 2;
constexpr model::Id kSolid = 10;
constexpr model::Id kClip = 11;
constexpr model::Id kBackdrop = 20;
constexpr model::Id kMover = 21;

// A pass-through effect that reads nothing but its input, and one declared to change with time.
void registerSignatureEffects()
{
    // A function-local static runs the registration once, so building many SignatureProjects never
    // adds the same effect ids to the registry twice.
    static const bool once = [] {
        auto& registry = effects::EffectRegistry::instance();
        const auto passThrough = [](const core::FrameBuffer& input, const core::EffectContext&) { return input; };
        core::ParamDescriptor amount;
        amount.key = QStringLiteral("amount");
        amount.kind = core::ParamKindFloat;
        amount.defaultValue = 1.0;
        core::EffectDescriptor still;
        still.id = QStringLiteral("test.signature.still");
        still.displayName = QStringLiteral("Still");
        still.category = QStringLiteral("Test");
        still.params = {amount};
        registry.add(still, passThrough, {});
        // Copying the still descriptor leaves the id and timeDependent as the only differences
        // between the two effects.
        core::EffectDescriptor timed = still;
        timed.id = QStringLiteral("test.signature.timed");
        timed.timeDependent = true;
        registry.add(timed, passThrough, {});
        return true;
    }();
    (void)once;
}

model::Effect signatureEffect(model::Id id, const char* matchName)
{
    model::Effect effect = model::schema::makeEffect(QString::fromLatin1(matchName));
    effect.id = id;
    // The schema builds params from the registered descriptor; the single "amount" entry is what
    // the animated-effect case keyframes through params[0].
    EXPECT_EQ(effect.params.size(), 1);
    return effect;
}

model::Property* transformProperty(Layer& layer, const char16_t* id)
{
    return model::findMutableProperty(layer.transform, QStringView(id));
}

// A backdrop and a solid that moves from 0 to 1 s and then stands still until the end at 4 s.
struct SignatureProject
{
    SignatureProject()
    {
        registerSignatureEffects();
        builder.addSolid(kSolid, QStringLiteral("Red"), QSize(8, 8), Qt::red);
        builder.addFootage(kClip, QStringLiteral("Clip"), QSize(8, 8), 4.0);
        builder.addComposition(kComp, QStringLiteral("Main"), QSize(48, 24), 4.0);
        builder.addComposition(kNested, QStringLiteral("Inner"), QSize(8, 8), 4.0);
        backdrop = test::solidLayer(kBackdrop, kSolid, QPointF(4, 4));
        mover = test::solidLayer(kMover, kSolid, QPointF(4, 12));
        // The x coordinate runs from 4 to 40 over the first second and then holds at 40, so frames
        // at 1.5 s and 2.0 s should show the same picture.
        transformProperty(mover, u"position")->setKeyframes({key(0, QPointF(4, 12)), key(1, QPointF(40, 12))});
    }

    render::RenderRequest request(double time)
    {
        // Layers reach the builder only here, so backdrop, mover and extra must be set up before
        // this is called.
        builder.addLayer(kComp, mover);
        builder.addLayer(kComp, backdrop);
        for (const Layer& layer : std::as_const(extra))
            builder.addLayer(kComp, layer);
        return requestFor(builder.snapshot(), kComp, time);
    }

    test::ProjectBuilder builder;
    Layer backdrop;
    Layer mover;
    // Below the backdrop.
    QList<Layer> extra;
};

bool samePixels(const core::FrameBuffer& a, const core::FrameBuffer& b)
{
    // The bytes are compared as four floats per pixel, so even a tiny resampling difference counts
    // as a different picture.
    return a.size() == b.size() &&
           std::memcmp(a.constData(), b.constData(), size_t(a.pixelCount()) * 4 * sizeof(float)) == 0;
}

TEST(FrameSignatureTest, EqualExactlyWhereThePictureCannotHaveChanged)
{
    SignatureProject project;
    // An out point of 3 s means the mover disappears between 2.9 s and 3.1 s, which the signature
    // must notice.
    project.mover.out = 3.0;
    project.mover.effects = {signatureEffect(30, "test.signature.still")};
    const render::RenderRequest base = project.request(0.0);
    render::Renderer renderer(nullptr, test::smallCache());
    // Every request shares base's snapshot and differs only in time, so any difference in
    // signature comes from time alone.
    const auto at = [&](double time) {
        render::RenderRequest request = base;
        request.time = time;
        return request;
    };

    // Still after its last keyframe, with an effect that does not read the time.
    const QByteArray still = renderer.frameSignature(at(1.5));
    // An empty signature means unknown, so the still frame must produce a real one before the
    // equality below means anything.
    ASSERT_FALSE(still.isEmpty());
    EXPECT_EQ(renderer.frameSignature(at(2.0)), still);
    EXPECT_TRUE(samePixels(renderer.render(at(1.5)).image, renderer.render(at(2.0)).image));
    // Moving, leaving at its out point, or asked at another scale: another picture.
    EXPECT_NE(renderer.frameSignature(at(0.2)), renderer.frameSignature(at(0.3)));
    EXPECT_FALSE(samePixels(renderer.render(at(0.2)).image, renderer.render(at(0.3)).image));
    EXPECT_NE(renderer.frameSignature(at(2.9)), renderer.frameSignature(at(3.1)));
    render::RenderRequest half = at(2.0);
    half.scale = 0.5;
    EXPECT_NE(renderer.frameSignature(half), still);
    // Another snapshot of the same project is not known to be the same.
    render::RenderRequest other = at(2.0);
    // A fresh snapshot from the unchanged builder still yields a different key, so the signature
    // does not treat separate snapshots as equal by content.
    other.snapshot = project.builder.snapshot();
    EXPECT_NE(renderer.frameSignature(other), still);
}

TEST(FrameSignatureTest, UnknownWhereThePictureMayChangeUnseen)
{
    // Each case makes one change to a fresh project; at 2 s everything else is still, so only that
    // change can empty the signature.
    struct Case
    {
        const char* name;
        std::function<void(SignatureProject&)> change;
    };
    const Case cases[] = {
        {"expression reading the time",
         [](SignatureProject& p) {
             model::Property* opacity = transformProperty(p.backdrop, u"opacity");
             // Time never passes 100 in a 4 s composition, so the value is constant, yet the
             // signature must still be unknown because the expression reads time.
             opacity->expression = QStringLiteral("time > 100 ? 0 : 100");
             opacity->expressionEnabled = true;
         }},
        {"wiggle",
         [](SignatureProject& p) {
             model::Property* position = transformProperty(p.backdrop, u"position");
             position->expression = QStringLiteral("wiggle(2, 5)");
             position->expressionEnabled = true;
         }},
        {"effect that reads the time",
         [](SignatureProject& p) { p.backdrop.effects = {signatureEffect(31, "test.signature.timed")}; }},
        {"animated effect",
         [](SignatureProject& p) {
             model::Effect effect = signatureEffect(32, "test.signature.still");
             effect.params[0].setKeyframes({key(0, 0.0), key(0.5, 1.0)});
             p.backdrop.effects = {effect};
         }},
        {"video footage",
         [](SignatureProject& p) { p.backdrop = test::makeTestLayer(model::LayerTypeFootage, kBackdrop, kClip); }},
        {"nested composition",
         [](SignatureProject& p) { p.backdrop = test::makeTestLayer(model::LayerTypeFootage, kBackdrop, kNested); }},
        {"time remapping", [](SignatureProject& p) { p.backdrop.timeRemapEnabled = true; }},
        {"expression on a parent below",
         [](SignatureProject& p) {
             // Null layer 22 goes into extra and becomes the backdrop's parent, so its expression
             // could move the backdrop without the backdrop itself changing.
             Layer parent = test::makeTestLayer(model::LayerTypeNull, 22);
             model::Property* position = transformProperty(parent, u"position");
             position->expression = QStringLiteral("[0, 0]");
             position->expressionEnabled = true;
             p.extra = {parent};
             p.backdrop.parent = 22;
         }},
        {"motion blur while still",
         [](SignatureProject& p) {
             p.builder.composition(kComp).enableMotionBlur = true;
             p.mover.switches.motionBlur = true;
             // At 2 s the layer has long stopped: nothing moves while the shutter is open.
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SignatureProject project;
        c.change(project);
        render::Renderer renderer(nullptr, test::smallCache());
        const QByteArray signature = renderer.frameSignature(project.request(2.0));
        // Only the still motion-blur case expects a signature.
        if (std::strcmp(c.name, "motion blur while still") == 0)
            EXPECT_FALSE(signature.isEmpty());
        else
            EXPECT_TRUE(signature.isEmpty());
    }

    // Motion blur over movement, and a single layer's picture.
    SignatureProject project;
    project.builder.composition(kComp).enableMotionBlur = true;
    project.mover.switches.motionBlur = true;
    // At 0.5 s the mover is moving while the shutter is open, so the blurred picture is unknown;
    // with request.motionBlur off the frame is known again.
    render::RenderRequest request = project.request(0.5);
    render::Renderer renderer(nullptr, test::smallCache());
    EXPECT_TRUE(renderer.frameSignature(request).isEmpty());
    request.motionBlur = false;
    EXPECT_FALSE(renderer.frameSignature(request).isEmpty());
    // Asking for a single layer's picture instead of the composition also gives no signature.
    request.layerId = kBackdrop;
    EXPECT_TRUE(renderer.frameSignature(request).isEmpty());
}

} // namespace frame_signature_test

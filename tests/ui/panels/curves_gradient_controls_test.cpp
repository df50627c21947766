#include "ui/panels/curves_control.h"

#include "core/effect_descriptor.h"
#include "support/widget_input.h"
#include "ui/kit/tone_curve_widget.h"

#include <QTest>
#include <gtest/gtest.h>

namespace curves_gradient_controls_test {
namespace {

using namespace qv::ui;
using namespace qv::test;

using Points = QList<QPointF>;

QVariantList pointList(const Points& points)
{
    QVariantList list;
    for (const QPointF& point : points)
        list.append(QVariant(QVariantList{point.x(), point.y()}));
    return list;
}

const QVariantList identityList = pointList({{0, 0}, {1, 1}});

// The signals of a control in the order they came, with the last value edited.
struct ProtocolLog
{
    explicit ProtocolLog(ParamControl* control)
    {
        QObject::connect(control, &ParamControl::editingStarted, [this] { events.append(QStringLiteral("start")); });
        QObject::connect(control, &ParamControl::valueEdited, [this](const QVariant& value) {
            events.append(QStringLiteral("changed"));
            last = value;
        });
        QObject::connect(control, &ParamControl::editingFinished, [this] { events.append(QStringLiteral("finish")); });
    }
    // Repeated changes count once, so a drag reads start, changed, finish however many moves it took.
    QStringList collapsed() const
    {
        QStringList list;
        for (const QString& event : events)
            if (list.isEmpty() || list.last() != event || event != QStringLiteral("changed"))
                list.append(event);
        return list;
    }
    QStringList events;
    QVariant last;
};

const QStringList oneEdit{QStringLiteral("start"), QStringLiteral("changed"), QStringLiteral("finish")};

TEST(CurvesControl, translatesTheMapIntoTheWidgetsCurves)
{
    const struct
    {
        const char* name;
        QVariant red;
        Points expected;
    } cases[] = {
        {"missing key is the identity", QVariant(), {}},
        {"identity written out", identityList, {}},
        {"identity within the fuzzy compare", pointList({{0, 0}, {1, 1 + 1e-13}}), {}},
        {"nearly identity", pointList({{0, 0}, {1, 0.999}}), {{0, 0}, {1, 0.999}}},
        {"three points stay", pointList({{0, 0}, {0.5, 0.6}, {1, 1}}), {{0, 0}, {0.5, 0.6}, {1, 1}}},
        {"one-number point skipped",
         QVariantList{QVariantList{0.0, 0.1}, QVariantList{0.4}, QVariantList{1.0, 0.8}},
         {{0, 0.1}, {1, 0.8}}},
        {"two points left after a skip are the identity",
         QVariantList{QVariantList{0.0, 0.0}, QVariantList{0.5}, QVariantList{1.0, 1.0}},
         {}},
        {"not a list", QVariant(QStringLiteral("curve")), {}},
    };
    const qv::core::ParamDescriptor descriptor;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CurvesControl control(descriptor);
        ProtocolLog log(&control);
        QVariantMap map{{QStringLiteral("rgb"), pointList({{0, 0.2}, {1, 1}})}};
        if (c.red.isValid())
            map.insert(QStringLiteral("red"), c.red);
        control.setValue(map);
        EXPECT_TRUE(log.events.isEmpty());
        const ToneCurveWidget::Curves& curves = control.curveWidget()->curves();
        EXPECT_EQ(curves[ToneCurveWidget::Red], c.expected);
        EXPECT_EQ(curves[ToneCurveWidget::Rgb], Points({{0, 0.2}, {1, 1}}));
        EXPECT_TRUE(curves[ToneCurveWidget::Alpha].isEmpty());
        // The identity is written back out, every channel present.
        const QVariantMap value = control.value().toMap();
        EXPECT_EQ(value.value(QStringLiteral("red")).toList(),
                  c.expected.isEmpty() ? identityList : pointList(c.expected));
        for (const char* key : {"rgb", "red", "green", "blue", "alpha"})
            EXPECT_TRUE(value.contains(QLatin1String(key))) << key;
        EXPECT_EQ(value.value(QStringLiteral("alpha")).toList(), identityList);
    }
}

TEST(CurvesControl, keepsUnknownKeysAndReportsTheWholeMapOnAnEdit)
{
    CurvesControl control{qv::core::ParamDescriptor()};
    EXPECT_TRUE(control.isWide());
    control.resize(300, control.height());
    control.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&control));
    EXPECT_EQ(control.height(), control.curveWidget()->heightForWidth(300));
    EXPECT_EQ(control.curveWidget()->geometry(), QRect(0, 0, 300, control.height()));

    const QVariantMap extra{{QStringLiteral("version"), 2}, {QStringLiteral("note"), QStringLiteral("kept")}};
    QVariantMap map = extra;
    map.insert(QStringLiteral("green"), pointList({{0, 0}, {0.5, 0.7}, {1, 1}}));
    control.setValue(map);
    QVariantMap value = control.value().toMap();
    EXPECT_EQ(value.value(QStringLiteral("version")), QVariant(2));
    EXPECT_EQ(value.value(QStringLiteral("note")), QVariant(QStringLiteral("kept")));

    // A click in the middle of the plot adds a point to the RGB curve.
    ProtocolLog log(&control);
    ToneCurveWidget* widget = control.curveWidget();
    const QPointF middle = QRectF(widget->plotRect()).center() + QPointF(0, -20);
    press(widget, middle);
    release(widget, middle);
    QTRY_COMPARE(log.collapsed(), oneEdit);
    value = log.last.toMap();
    EXPECT_EQ(value.value(QStringLiteral("rgb")).toList().size(), 3);
    EXPECT_EQ(value.value(QStringLiteral("green")).toList(), pointList({{0, 0}, {0.5, 0.7}, {1, 1}}));
    EXPECT_EQ(value.value(QStringLiteral("version")), QVariant(2));
    EXPECT_EQ(value.value(QStringLiteral("note")), QVariant(QStringLiteral("kept")));
    EXPECT_EQ(log.last, control.value());
}

} // namespace
} // namespace curves_gradient_controls_test

/*
 * Builds the effect controls page as four columns, each an effect controls panel over its own
 * sample project, showing one layer. Each column adds its effects and sets the current time and
 * layer selection, then gives the panel its context and embeds the panel's widget. The page then
 * changes one column's project further after its panel exists: keys, an expression and its error,
 * a missing effect and a second selected layer. A generated frame gives the Levels and curves
 * histograms something to show.
 */
#include "gallery/gallery_pages.h"
#include "gallery/gallery_sample_page.h"

#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/layer.h"
#include "model/project_data.h"
#include "ui/kit/panel_section.h"
#include "ui/panels/effect_controls_panel.h"

#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

namespace qv::test::gallery {

namespace {

// A frame for the Levels and curves histograms: a dark-to-warm ramp over a cool band, with a clipped highlight.
QImage histogramFrame()
{
    QImage image(640, 360, QImage::Format_RGBA8888_Premultiplied);
    QPainter painter(&image);
    QLinearGradient ramp(0, 0, 640, 0);
    ramp.setColorAt(0, QColor(10, 12, 30));
    ramp.setColorAt(0.7, QColor(210, 140, 90));
    ramp.setColorAt(1, QColor(250, 230, 200));
    painter.fillRect(image.rect(), ramp);
    // The bottom third, rows 240 to 359, is a flat cool band; the white block starts at (520, 20).
    painter.fillRect(QRect(0, 240, 640, 120), QColor(40, 110, 150));
    painter.fillRect(QRect(520, 20, 80, 60), Qt::white);
    return image;
}

// One effect controls panel on its own copy of the sample project, showing one layer with the given effects.
class EffectPanelColumn : public SamplePage
{
public:
    EffectPanelColumn(const QString& title, const QStringList& effects, int width, bool plainLayer = false)
    {
        model::Project& project = *m_session.project();
        // The plain layer is only for the column with no effects; every other column uses the
        // solid layer.
        m_layer = plainLayer ? m_ids.plainLayer : m_ids.solidLayer;
        for (const QString& matchName : effects)
            m_effects.append(project.addEffect(m_ids.mainComp, m_layer, matchName, -1));
        m_session.selection()->setCurrentTime(m_ids.mainComp, 2.0);
        m_session.selection()->setLayers({m_layer});

        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        column->addWidget(new QLabel(title));
        // Effects and selection are set up before the context is handed over, so the panel starts
        // from them.
        m_panel.setContext(panelContext());
        QWidget* widget = m_panel.widget();
        // Reparented into the column so it is laid out with it.
        widget->setParent(this);
        widget->setFixedWidth(width);
        column->addWidget(widget, 1);
    }

    // Deleted in the body while m_panel is still alive. Left to the QWidget base destructor, this
    // child would only be destroyed after m_panel itself had been.
    ~EffectPanelColumn() override { delete m_panel.widget(); }

    model::Project& project() { return *m_session.project(); }
    model::PropertyRef ref(int effect, const QString& key) const
    {
        // Property paths take the form "effects/<effect id>/<key>" under the main composition and
        // this column's layer.
        return {m_ids.mainComp, m_layer, QStringLiteral("effects/%1/%2").arg(m_effects.at(effect)).arg(key)};
    }
    ui::PanelSection* section(int effect) const { return m_panel.sectionOf(m_effects.at(effect)); }
    // An effect of a file made where more effects were installed.
    void addMissingEffect(const QString& matchName)
    {
        // The effect is appended straight onto the layer with its missing flag set, rather than
        // through addEffect.
        project().editLayer(m_ids.mainComp, m_layer, QStringLiteral("Missing"), [&](model::Layer& layer) {
            model::Effect effect;
            effect.matchName = matchName;
            effect.missing = true;
            layer.effects.append(effect);
            return true;
        });
    }
    // Selects the column's layer together with the plain layer. Only the states column calls this,
    // and it is on the solid layer, so the two ids differ.
    void selectSecondLayer() { m_session.selection()->setLayers({m_layer, m_ids.plainLayer}); }
    void focus(int effect) { m_panel.focusEffect(m_effects.at(effect)); }
    void takeFrame(const QImage& image) { m_panel.takeFrame(image); }

private:
    ui::EffectControlsPanel m_panel;
    model::Id m_layer = 0;
    QList<model::Id> m_effects;
};

// Four panels: every one-line control kind; the Levels histogram and the curves control; narrower, a group and the
// states a row can be in (animated with the navigator, an expression with its error, a missing effect, two layers
// selected); and a layer without effects.
class EffectControlsPage : public QWidget
{
public:
    EffectControlsPage()
    {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(16);

        auto* kinds = new EffectPanelColumn(
            QStringLiteral("Number, choice, colour, point, angle, checkbox and layer"),
            {QStringLiteral("fy.gradientRamp"), QStringLiteral("fy.hueSaturation"), QStringLiteral("fy.setMatte")},
            430);
        kinds->focus(0);
        row->addWidget(kinds);

        auto* tones = new EffectPanelColumn(QStringLiteral("Levels and curves with a histogram"),
                                            {QStringLiteral("fy.levels"), QStringLiteral("fy.curves")}, 400);
        tones->takeFrame(histogramFrame());
        row->addWidget(tones);

        auto* states = new EffectPanelColumn(QStringLiteral("Narrow: a group, keys, an expression error, missing"),
                                             {QStringLiteral("fy.fourColorGradient")}, 370);
        model::Project& project = states->project();
        const model::PropertyRef blend = states->ref(0, QStringLiteral("blend"));
        // These edits come after the panel was built, so they reach it as changes to the project
        // it already shows.
        project.setAnimated(blend, true, 1.0);
        project.setValueAtTime(blend, 3.0, 200.0);
        const model::PropertyRef jitter = states->ref(0, QStringLiteral("jitter"));
        project.setExpression(jitter, QStringLiteral("wiggle(2, 20)"));
        project.setExpressionError(jitter, QStringLiteral("ReferenceError: wiggle is not defined"));
        states->addMissingEffect(QStringLiteral("fy.retiredGlow"));
        states->selectSecondLayer();
        row->addWidget(states);

        // The plain-layer column with an empty effect list, so its m_effects stays empty.
        row->addWidget(new EffectPanelColumn(QStringLiteral("A layer without effects"), {}, 300, true));
        row->addStretch(1);
    }
};

} // namespace

QWidget* effectControlsPage()
{
    return new EffectControlsPage;
}

} // namespace qv::test::gallery

// EffectControlsPanel: the effects of the first selected layer, one collapsible section per effect and one row per
// parameter. Values are read from the project snapshot; every edit goes through the project's edit API, one undo
// step per gesture. Refresh rebuilds only when the layer's effect structure changed.
#pragma once

#include "core/effect_descriptor.h"
#include "model/id.h"
#include "ui/kit/histogram_data.h"
#include "ui/kit/panel_base.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>

class QDrag;
class QDropEvent;
class QImage;
class QKeyEvent;
class QLabel;
class QMimeData;
class QMouseEvent;
class QPoint;
class QStackedWidget;
class QVBoxLayout;

namespace qv::model {
class ExpressionEvaluator;
class Project;
struct Effect;
struct Layer;
struct PropertyRef;
} // namespace qv::model

namespace qv::ui {

class ElidedLabel;
class HistogramWidget;
class KeyNavigator;
class PanelColumn;
class PanelSection;
class ParamControl;
class StopwatchButton;

class EffectControlsPanel : public PanelBase
{
    Q_OBJECT

public:
    struct EffectSection
    {
        model::Id effectId = 0;
        PanelSection* section = nullptr;
        QWidget* focusStrip = nullptr;
        // Only for the Levels effect.
        HistogramWidget* histogram = nullptr;
    };

    struct ParamRow
    {
        model::Id effectId = 0;
        core::ParamDescriptor descriptor;
        // "effects/<instance id>/<key>"
        QString path;
        ParamControl* control = nullptr;
        StopwatchButton* stopwatch = nullptr;
        KeyNavigator* navigator = nullptr;
        QLabel* nameLabel = nullptr;
        QLabel* errorLabel = nullptr;
    };

    explicit EffectControlsPanel(QObject* parent = nullptr);
    ~EffectControlsPanel() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

    void rebuild();
    void refresh();
    void updateValues();
    // "none" without a layer; else "<comp>/<layer>:" and "<instance>=<matchName>[!];" per effect.
    static QString structureSignature(model::Id compId, const model::Layer* layer);

    // The histogram's sampling step for a frame of this width.
    static int histogramStep(int imageWidth);
    void takeFrame(const QImage& image);

    model::Id shownCompId() const { return m_compId; }
    model::Id shownLayerId() const { return m_layerId; }
    QString signature() const { return m_signature; }
    model::Id focusedEffectId() const { return m_focusedEffect; }
    const QList<ParamRow>& rows() const { return m_rows; }
    // Null when there is none.
    const ParamRow* findRow(model::Id effectId, const QString& key) const;
    PanelSection* sectionOf(model::Id effectId) const;
    bool hasHistogram() const { return m_histogramFull; }

    void focusEffect(model::Id effectId);
    void jumpToKeyframe(model::Id effectId, const QString& key, bool forward);
    void toggleKeyframe(model::Id effectId, const QString& key);

    // Commands on whole effects of the shown layer; each is one project edit.
    // Nothing is shown when the layer or the effect is gone.
    void showEffectMenu(model::Id effectId, const QPoint& globalPos);
    void renameEffect(model::Id effectId);
    // False without a project or when the project refused.
    bool resetEffect(model::Id effectId);
    bool moveEffect(model::Id effectId, int index);
    // Writes the effect's clipboard fragment as compact JSON text.
    void copyEffect(model::Id effectId);
    // The ids of the pasted instances.
    QList<model::Id> pasteEffects();
    // Removes the selected effect of the shown layer in one step; false when none is selected or the project refused.
    bool deleteSelectedEffects();
    // The one format "application/x-qvfy-effect-instance" with the id in decimal.
    static QMimeData* instanceMimeData(model::Id effectId);

protected:
    void connectSession() override;
    // Runs the section drag modally.
    virtual void runHeaderDrag(QDrag* drag);

private:
    PanelSection* buildEffectSection(const model::Effect& effect);
    void addParamRow(QVBoxLayout* layout, model::Id effectId, const core::ParamDescriptor& descriptor);
    void updateFocusStrips();
    void focusFromSelection();
    void pushHistogram();
    void endPicks();
    // Closes the batch this panel opened for a gesture that a rebuild is about to cut short.
    void endOpenGesture();
    double currentTime() const;

    // Row protocol handlers; each finds its row again, since a rebuild may have replaced it.
    void beginGesture(model::Id effectId, const QString& key, const QString& label);
    void finishGesture(model::Id effectId, const QString& key);
    void toggleAnimation(const QString& path);
    int rowIndex(model::Id effectId, const QString& key) const;
    model::PropertyRef propertyRef(const QString& path) const;
    model::Project* project() const;
    // The renderer's expression engine, null without a preview engine.
    model::ExpressionEvaluator* expressionEvaluator() const;
    void applyThemeColors();
    bool headerEvent(model::Id effectId, QEvent* event);
    bool contentEvent(QEvent* event);
    // Delete, Backspace, Duplicate's and Paste's keys while the focus is anywhere in the panel.
    bool editKeyEvent(QKeyEvent* event);
    bool acceptsDrag(const QDropEvent* event) const;
    void dropEffect(QDropEvent* event);
    void dropInstance(QDropEvent* event);
    // The index among the other sections that a section dragged there takes; y in content coordinates.
    int instanceDropIndex(model::Id dragged, int y) const;
    // The line between the sections where the dragged one would land, while a drag is over the panel.
    void showDropMarker(model::Id dragged, int y);
    void hideDropMarker();

    QWidget* m_content = nullptr;
    ElidedLabel* m_title = nullptr;
    QLabel* m_note = nullptr;
    QStackedWidget* m_stack = nullptr;
    QLabel* m_emptyLabel = nullptr;
    QWidget* m_effectsPage = nullptr;
    QPointer<PanelColumn> m_column;

    model::Id m_compId = 0;
    model::Id m_layerId = 0;
    QString m_signature = QStringLiteral("none");
    QList<model::Id> m_effectIds;
    QHash<model::Id, EffectSection> m_sections;
    QList<ParamRow> m_rows;
    // Index into m_rows; -1 when no gesture runs.
    int m_editedRow = -1;
    // The batch of the running gesture was opened here.
    bool m_ownsBatch = false;
    QPointer<model::Project> m_batchProject;
    model::Id m_focusedEffect = 0;
    HistogramData m_histogram;
    bool m_histogramFull = false;

    // The last left press on a section header, in rounded global coordinates; 0: no drag pending.
    int m_pressX = 0;
    int m_pressY = 0;
    model::Id m_pressEffect = 0;
    // The instance whose section this panel is dragging right now.
    model::Id m_draggedEffect = 0;
    QPointer<QWidget> m_dropMarker;
};

} // namespace qv::ui

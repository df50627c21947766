// The controller's state; only its own source files include this.
#pragma once

#include "model/project_data.h"
#include "ui/timeline/timeline_controller.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

namespace qv::ui {

class TimelineController::Private
{
public:
    PanelContext context;
    QPointer<QWidget> dialogParent;
    model::ProjectSnapshot snapshot;
    model::Id compId = 0;
    QList<model::Id> tabs;
    QHash<model::Id, ViewState> viewStates;
    ViewState defaultViewState;

    // Rows.
    QHash<model::Id, std::shared_ptr<LayerRows>> layerRows;
    QHash<model::Id, quint64> layerVersions;
    quint64 generation = 1;
    QList<TlRow> rows;
    int totalHeight = 0;
    mutable QHash<QString, int> rowIndexTable;
    mutable bool rowIndexBuilt = false;
    mutable QHash<QString, QList<double>> summaryCache;
    mutable model::ProjectSnapshot summarySnapshot;
    mutable QHash<QString, QVariant> valueCache;
    mutable model::ProjectSnapshot valueSnapshot;
    mutable double valueTime = -1.0;

    // The Selection dropped the shown composition while the change that removed it is still being reported.
    bool shownCompVanished = false;
    QList<model::Id> changedLayers;
    // Per layer, the live expression texts of the layer object they were read from.
    struct LayerExpressions
    {
        std::shared_ptr<const model::Layer> layer;
        QStringList texts;
    };
    QHash<model::Id, LayerExpressions> layerExpressions;
    int repaintScope = 2;
    int viewportWidth = 800;
    int viewportHeight = 300;

    QList<SelectedProperty> propertySelection;
    model::Id anchorLayer = 0;

    model::PropertyRef expressionEdit;
    QHash<model::PropertyRef, QString> expressionErrors;

    int interactionDepth = 0;
    QString interactionLabel;

    std::unique_ptr<render::ExpressionEngine> expressionEngine;
};

} // namespace qv::ui

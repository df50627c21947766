// What the console tools hand the layer reader when it reads a layer specification.
#pragma once

#include "model/id.h"
#include "model/layer.h"
#include "model/project_data.h"

#include <QColor>
#include <QJsonValue>
#include <QSize>
#include <QString>

namespace qv::model {

// The caller's record; the reader's `out` argument points at its `layer`.
struct LayerSpecResult
{
    Layer layer;
    bool newSolid = false;
    QString solidName;
    QSize solidSize;
    QColor solidColor;
    // Raw "parent" and "matte" values, resolved by the caller against the composition.
    QJsonValue parentSpec{QJsonValue::Null};
    QJsonValue matteSpec{QJsonValue::Null};
    int index = 0;
};

// Made by the caller for one specification.
struct LayerSpecContext
{
    ProjectSnapshot snapshot;
    Id composition = 0;
    LayerSpecResult* result = nullptr;
};

} // namespace qv::model

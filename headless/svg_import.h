// SVG drawings read into shape-layer contents for add_layers.
#pragma once

#include "model/layer_parts.h"

#include <QByteArray>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringList>

namespace qv::headless {

// One layer's worth of an imported drawing.
struct SvgLayer
{
    QString name;
    QList<model::ShapeNode> contents;
};

struct SvgImportResult
{
    bool ok = false;
    // Why the document was refused, when ok is false.
    QString error;
    // What was skipped or changed, each text once, in the order first met.
    QStringList warnings;
    // The drawing's width and height, in composition pixels once placed.
    QSizeF size;
    QList<SvgLayer> layers;
};

// With split, one layer per top-level element, front-most first; otherwise one layer for the whole drawing.
SvgImportResult importSvg(const QByteArray& data, bool split);

} // namespace qv::headless

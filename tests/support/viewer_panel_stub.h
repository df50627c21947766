#pragma once

// Stands in for the viewer panel where a test's host widget would hold one: found by its object name and called by
// slot name, it records what it was asked to open.
#include <QList>
#include <QObject>

namespace qv::test {

class ViewerPanelStub : public QObject
{
    Q_OBJECT

public:
    explicit ViewerPanelStub(QObject* parent = nullptr);

    // The ids asked for, in call order.
    QList<qlonglong> openedLayers;
    QList<qlonglong> openedFootage;

public slots:
    bool openLayerViewer(qlonglong layerId);
    bool openFootageViewer(qlonglong itemId);
};

} // namespace qv::test

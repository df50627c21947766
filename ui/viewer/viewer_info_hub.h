// ViewerInfoHub: the pixel under the pointer of any viewer of a main window, for the info panel and the rulers.
#pragma once

#include <QColor>
#include <QObject>
#include <QPointF>

namespace qv::ui {

class ViewerInfoHub : public QObject
{
    Q_OBJECT

public:
    explicit ViewerInfoHub(QObject* parent = nullptr);

    // The host's own hub, made on first use; without a host a new hub without parent.
    static ViewerInfoHub* instance(QObject* host);
};

} // namespace qv::ui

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

    // position is in picture pixels; an invalid colour where no frame pixel lies under it.
    void setPixel(QPointF position, const QColor& color, bool insidePicture);
    // Emits only when a pixel is shown, so two viewers leaving in turn clear the readout once.
    void clearPixel();

    bool hasPixel() const { return m_hasPixel; }
    bool insidePicture() const { return m_insidePicture; }
    QPointF position() const { return m_position; }
    QColor color() const { return m_color; }

signals:
    void pixelChanged(QPointF position, QColor color, bool insidePicture);
    void pixelCleared();

private:
    bool m_hasPixel = false;
    bool m_insidePicture = false;
    QPointF m_position;
    QColor m_color;
};

} // namespace qv::ui

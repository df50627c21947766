// ImageView: a zoomable, pannable picture of a canvas with a transparency grid, a placeholder, a busy spinner and a
// stack of overlays that draw over the picture and get input first.
#pragma once

#include <QWidget>

#include <memory>

class QImage;

namespace qv::ui {

class ImageViewOverlay;

// Zoom ratios are device pixels per canvas pixel; normalised coordinates run from (0, 0) at the canvas's top-left to
// (1, 1) at its bottom-right. Zoom, pan and mapping use the canvas size, never the picture's pixel count.
class ImageView : public QWidget
{
    Q_OBJECT

public:
    enum ZoomMode { Fit, Fill, Ratio };
    Q_ENUM(ZoomMode)

    explicit ImageView(QWidget* parent = nullptr);
    ~ImageView() override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // A null picture or an invalid or empty canvas size clears the view. An invalid source rectangle means the whole
    // canvas. A new picture of the same canvas size keeps zoom and centre and emits nothing.
    void setImage(const QImage& image, const QSize& canvasSize, const QRectF& sourceRect = QRectF());
    void clearImage();
    // A picture and a valid canvas size.
    bool hasImage() const;
    const QImage& image() const;
    QSize canvasSize() const;
    QRectF sourceRect() const;

    ZoomMode zoomMode() const;
    void setZoomMode(ZoomMode mode);
    // Zooms about the widget centre.
    void setZoomRatio(double ratio);
    // Keeps the canvas point under the anchor (widget coordinates) where it is.
    void zoomAt(double ratio, const QPointF& anchor);
    QPointF center() const;
    void setCenter(const QPointF& normalized);
    // The ratio of the last zoomAt: where Z, the click toggle and setZoomMode(Ratio) from another mode go.
    double lastZoomRatio() const;
    // Every zoom and pan change ends here; the centre is clamped and the ratio held to [1/16, 8].
    void setView(ZoomMode mode, double ratio, const QPointF& centre);
    // A positive delta moves the picture right or down.
    void panBy(const QPointF& widgetDelta);
    void zoomIn();
    void zoomOut();

    // Widget pixels per canvas pixel.
    double viewScale() const;
    double zoomRatio() const;
    double fitZoomRatio() const;
    QRectF imageRect() const;
    QPointF mapToNormalized(const QPointF& widgetPos) const;
    QPointF mapFromNormalized(const QPointF& normalized) const;
    bool canPan() const;
    // The centre nearest to the given one at which no gap shows between canvas and widget edges, at that scale.
    QPointF clampCenter(const QPointF& centre, double scale) const;
    static const QList<double>& zoomLevels();

    // A plain left click toggles between Fit and the last ratio.
    bool toggleZoomOnClick() const;
    void setToggleZoomOnClick(bool on);
    // The wheel zooms without Ctrl and pans with it.
    bool zoomOnWheel() const;
    void setZoomOnWheel(bool on);

    bool transparencyGrid() const;
    void setTransparencyGrid(bool on);
    // Behind the picture while the grid is off; an invalid colour draws nothing.
    QColor backgroundColor() const;
    void setBackgroundColor(const QColor& color);
    QString placeholderText() const;
    void setPlaceholderText(const QString& text);
    bool isBusy() const;
    void setBusy(bool busy);

    // Not owned; null and an overlay already added are ignored. Deleting an overlay removes it.
    void addOverlay(ImageViewOverlay* overlay);
    // Also ends the overlay's drag when it has the current press.
    void removeOverlay(ImageViewOverlay* overlay);
    QList<ImageViewOverlay*> overlays() const;

signals:
    void viewChanged();
    void zoomChanged(double ratio);
    void zoomModeChanged(qv::ui::ImageView::ZoomMode mode);
    void mouseMovedNormalized(QPointF normalized);
    void mouseLeft();
    void clickedNormalized(QPointF normalized, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);

protected:
    // Draws the picture into its place, as a paint of the view does.
    void paintImage(QPainter* painter);

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    class Private;
    std::unique_ptr<Private> d;

    void updateCursor(const QPointF& pos);
    QCursor cursorAt(const QPointF& pos) const;
    void paintBackground(QPainter* painter);
    void paintSpinner(QPainter* painter);
};

} // namespace qv::ui

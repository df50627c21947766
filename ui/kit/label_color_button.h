// LabelColorButton, the shared label menu and the label swatch painter for items, layers and markers.
#pragma once

#include <QAbstractButton>
#include <QPointer>

#include <functional>

class QMenu;
class QPainter;
class QRectF;

namespace qv::ui {

// Owned by parent. Lists None, a separator and the 16 labels with swatches, the current one bold; choosing a label
// calls chosen with its number.
QMenu* createLabelMenu(int currentLabel, QWidget* parent, std::function<void(int)> chosen);

// Label 0 (or any number outside 1..16) is None: an empty field crossed by a line.
void paintLabelSwatch(QPainter* painter, const QRectF& rect, int label, bool enabled);

class LabelColorButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit LabelColorButton(QWidget* parent = nullptr);

    int label() const { return m_label; }
    // From code: numbers outside 0..16 become None; emits nothing.
    void setLabel(int label);
    void showMenu();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // Only for a different label chosen from the menu.
    void labelChanged(int label);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void storeLabel(int label);

    int m_label = 0;
    QPointer<QMenu> m_menu;
};

} // namespace qv::ui

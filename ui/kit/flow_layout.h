// FlowLayout: a layout that places its items left to right and wraps them onto as many lines as the width needs.
#pragma once

#include <QLayout>
#include <QList>

namespace qv::ui {

class FlowLayout : public QLayout
{
    Q_OBJECT
public:
    // The contents margins are margin on all four sides; QLayout's own spacing is not used.
    explicit FlowLayout(QWidget* parent = nullptr, int margin = 0, int hSpacing = 4, int vSpacing = 4);
    ~FlowLayout() override;

    int horizontalSpacing() const { return m_hSpacing; }
    int verticalSpacing() const { return m_vSpacing; }
    // The last item takes the rest of its line.
    bool stretchLast() const { return m_stretchLast; }
    void setStretchLast(bool stretch);

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;

    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override;
    void setGeometry(const QRect& rect) override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

private:
    // Places the items (or only measures them when testOnly) and returns the height used.
    int doLayout(const QRect& rect, bool testOnly) const;

    QList<QLayoutItem*> m_items;
    int m_hSpacing;
    int m_vSpacing;
    bool m_stretchLast = false;
};

} // namespace qv::ui

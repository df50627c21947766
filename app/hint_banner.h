// HintBanner: a small rounded notice floating over the bottom edge of its parent, centred, with a text, an optional
// link-like button and a close button.
#pragma once

#include <QWidget>

class QLabel;
class QTimer;
class QToolButton;

namespace qv::ui {

class HintBanner : public QWidget
{
    Q_OBJECT

public:
    // Hidden; follows the parent's size while shown.
    explicit HintBanner(QWidget* parent);
    ~HintBanner() override;

    // An empty link text shows no link; a time-out below 1 keeps the banner until it is dismissed.
    void showHint(const QString& text, const QString& linkText, int timeoutMs);
    void reposition();

    int bottomOffset() const { return m_bottomOffset; }
    void setBottomOffset(int offset) { m_bottomOffset = offset; }

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // The banner has already hidden itself.
    void linkActivated();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_text = nullptr;
    QToolButton* m_link = nullptr;
    QToolButton* m_close = nullptr;
    QTimer* m_hideTimer = nullptr;
    int m_bottomOffset = 16;
};

} // namespace qv::ui

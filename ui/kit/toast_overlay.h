// ToastOverlay: a short message near the bottom of a host widget that fades in and out without taking focus or
// mouse input.
#pragma once

#include <QWidget>

class QTimer;
class QVariantAnimation;

namespace qv::ui {

class ToastOverlay : public QWidget
{
    Q_OBJECT
public:
    enum Kind : int { plainKind, warningKind, errorKind };

    // Reuses the host's overlay; a time-out below 1 keeps the toast up until a later toast with a time-out.
    // Null for a null host.
    static ToastOverlay* showToast(QWidget* host, const QString& text, int timeoutMs = 1600, int kind = plainKind);

    explicit ToastOverlay(QWidget* host);

    QString text() const { return m_text; }
    int kind() const { return m_kind; }
    bool isShown() const { return m_shown; }
    double opacity() const { return m_opacity; }

    bool eventFilter(QObject* watched, QEvent* event) override;
    void fadeTo(double opacity);
    // Centred above the host's bottom edge, as wide as the text allows.
    void reposition();

signals:
    void finished();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void fadeEnded();

    QString m_text;
    int m_kind = plainKind;
    bool m_shown = false;
    double m_opacity = 0;
    QTimer* m_hideTimer = nullptr;
    QVariantAnimation* m_fade = nullptr;
};

} // namespace qv::ui

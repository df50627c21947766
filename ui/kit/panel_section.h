// PanelSection: one collapsible section of a panel column, with its header (chevron, title, optional enable switch
// and reset glyph) above a content widget.
#pragma once

#include <QString>
#include <QWidget>

class QAbstractButton;
class QHBoxLayout;
class QVBoxLayout;

namespace qv::ui {

class PanelSection;
class SwitchButton;

// The 24-pixel header of a section; the chevron and title are painted, header widgets sit at its right end.
class PanelSectionHeader : public QWidget
{
    Q_OBJECT
public:
    explicit PanelSectionHeader(PanelSection* section);

    QString title() const { return m_title; }
    void setTitle(const QString& title);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    friend class PanelSection;

    PanelSection* m_section;
    QString m_title;
    QHBoxLayout* m_layout;
    bool m_pressed = false;
};

class PanelSection : public QWidget
{
    Q_OBJECT
public:
    explicit PanelSection(const QString& title, QWidget* parent = nullptr);
    ~PanelSection() override;

    // Parent of header widgets.
    PanelSectionHeader* header() const { return m_header; }
    // Placed right after the header's stretch: later widgets stand left of earlier ones.
    void addHeaderWidget(QWidget* widget);

    QWidget* content() const { return m_content; }
    // Deletes the old content; the new one (may be null) is shown unless the section is collapsed.
    void setContent(QWidget* content);

    QString title() const;
    void setTitle(const QString& title);
    // A text the owner keeps per section (for example which effect it shows).
    QString key() const { return m_key; }
    void setKey(const QString& key) { m_key = key; }

    void setSwitchVisible(bool visible);
    void setResetVisible(bool visible);
    bool isSectionEnabled() const;
    // Sets the switch without emitting enabledChanged.
    void setSectionEnabled(bool enabled);
    QAbstractButton* enableSwitch() const;
    QAbstractButton* resetGlyph() const { return m_resetGlyph; }

    bool isCollapsed() const { return m_collapsed; }
    void setCollapsed(bool collapsed);
    void toggleCollapsed();

signals:
    void toggled(bool expanded);
    void resetRequested();
    // Only for the user's clicks on the switch.
    void enabledChanged(bool enabled);
    void soloRequested();
    void headerContextMenuRequested(const QPoint& globalPos);

private:
    friend class PanelSectionHeader;
    // A click or key on the header; with Alt it asks for solo instead of toggling.
    void activateFromHeader(bool alt);

    PanelSectionHeader* m_header;
    QVBoxLayout* m_layout;
    QWidget* m_content = nullptr;
    SwitchButton* m_switch;
    QAbstractButton* m_resetGlyph;
    QString m_key;
    bool m_collapsed = false;
};

} // namespace qv::ui

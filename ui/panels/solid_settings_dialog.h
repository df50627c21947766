// SolidSettingsDialog: a solid's name, size and colour, for an existing solid item, a new solid layer, or a new
// solid item.
#pragma once

#include <QDialog>
#include <QSize>
#include <QString>

class QLineEdit;
class QShowEvent;
class QPushButton;
class QSpinBox;

namespace qv::ui {

class ColorButton;

class SolidSettingsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit SolidSettingsDialog(QWidget* parent = nullptr);
    ~SolidSettingsDialog() override;

    // "Give the solid a name." for an empty trimmed name, else empty.
    QString problem() const;
    // OK is enabled exactly while there is no problem.
    void refreshOk();

    QLineEdit* nameEdit() const { return m_name; }
    QSpinBox* widthBox() const { return m_width; }
    QSpinBox* heightBox() const { return m_height; }
    ColorButton* colorButton() const { return m_color; }
    QPushButton* makeCompSizeButton() const { return m_makeCompSize; }
    QSize compSize() const { return m_compSize; }
    // Enables "Make Comp Size" for a valid, non-empty size.
    void setCompSize(const QSize& size);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* m_name = nullptr;
    QSpinBox* m_width = nullptr;
    QSpinBox* m_height = nullptr;
    QPushButton* m_makeCompSize = nullptr;
    ColorButton* m_color = nullptr;
    QPushButton* m_ok = nullptr;
    QSize m_compSize;
};

} // namespace qv::ui

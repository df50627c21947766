// SaveFrameDialog: how the current frame is saved as a still: format, transparency and render resolution.
#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;

namespace qv::ui {

class SaveFrameDialog : public QDialog
{
    Q_OBJECT

public:
    explicit SaveFrameDialog(QWidget* parent = nullptr);
    ~SaveFrameDialog() override;

    // "png", "jpg" or "tif".
    QString format() const;
    // JPEG has no alpha: false whatever the box showed before it was disabled.
    bool alpha() const;
    // A services::Resolution, 1 to 4.
    int resolution() const;

private:
    QComboBox* m_format = nullptr;
    QCheckBox* m_alpha = nullptr;
    QComboBox* m_resolution = nullptr;
};

} // namespace qv::ui

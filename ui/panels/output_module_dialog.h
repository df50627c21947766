// OutputModuleDialog: what a render-queue item writes: format, codec, quality or bit rate, alpha, resize, the image
// sequence and GIF options, and audio; applies output-module templates and saves the settings as a new one.
#pragma once

#include "services/output_module.h"

#include <QDialog>
#include <QString>

#include <functional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace qv::ui {

class OutputModuleDialog : public QDialog
{
    Q_OBJECT

public:
    // Whether this machine can write a writer codec (media::VideoCodec); tests stand one in, empty restores the
    // media layer's own probe.
    using EncoderProbe = std::function<bool(int codec)>;
    static void setEncoderProbe(EncoderProbe probe);

    explicit OutputModuleDialog(QWidget* parent = nullptr);
    ~OutputModuleDialog() override;

    // Keeps the module as the base of the result and shows it.
    void setOutputModule(const services::OutputModule& module);
    // The kept module with the controls' values, normalised to its format.
    services::OutputModule outputModule() const;

    // Built-in and saved names, then "Custom"; selects the exact name, else "Custom".
    void fillTemplates(const QString& select);
    // The format's codecs, those without an encoder disabled and named in the note. An unavailable wanted codec stays
    // selected only when the kept module uses it.
    void fillCodecs(int format, int wanted);
    // Enables, sets and shows the controls as the format and codec allow.
    void updateControls();
    // Asks for a name and writes the current settings as a template.
    void saveAsTemplate();

private:
    void applyTemplate(int index);
    void formatChosen();
    void userChanged();
    void selectCustom();

    QComboBox* m_template = nullptr;
    QPushButton* m_saveTemplate = nullptr;
    QComboBox* m_format = nullptr;
    QComboBox* m_codec = nullptr;
    QComboBox* m_quality = nullptr;
    QDoubleSpinBox* m_bitRate = nullptr;
    QComboBox* m_channels = nullptr;
    QCheckBox* m_resize = nullptr;
    QSpinBox* m_resizeWidth = nullptr;
    QSpinBox* m_resizeHeight = nullptr;
    QGroupBox* m_sequenceGroup = nullptr;
    QSpinBox* m_jpegQuality = nullptr;
    QCheckBox* m_sixteenBit = nullptr;
    QGroupBox* m_gifGroup = nullptr;
    QComboBox* m_gifPalette = nullptr;
    QComboBox* m_gifDither = nullptr;
    QSpinBox* m_gifColors = nullptr;
    QSpinBox* m_gifLoop = nullptr;
    QCheckBox* m_audio = nullptr;
    QComboBox* m_audioCodec = nullptr;
    QLabel* m_note = nullptr;

    services::OutputModule m_kept;
    // What the boxes showed for the kept module: the bit rate is shown to a tenth of a megabit and the boxes stop
    // at their ranges, so a box still showing that gives back the kept value.
    double m_shownBitRate = 0.0;
    QSize m_shownResize;
    int m_shownGifLoop = 0;
    bool m_updating = false;
};

} // namespace qv::ui

/*
 * Edits a services::OutputModule. setOutputModule keeps the module in m_kept, fills every control
 * from it with m_updating set, records what the bit-rate, resize and loop boxes ended up showing,
 * and runs updateControls. outputModule starts from m_kept, overwrites it with the controls, takes
 * those three boxes only where they differ from what was shown, then normalises. Choosing a format
 * refills the codec list through fillCodecs, which disables codecs without an encoder. Any user
 * edit moves the template combo to its last entry, Custom, except while m_updating is set;
 * choosing a template loads it through setOutputModule.
 */
#include "ui/panels/output_module_dialog.h"

#include "media/media_codecs.h"
#include "services/output_module_templates.h"
#include "ui/kit/dialog_helpers.h"
#include "ui/kit/panel_helpers.h"
#include "ui/kit/theme.h"
#include "ui/panels/dialog_buttons.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qv::ui {

namespace {

// Item-data role holding whether a codec's encoder was found; fillCodecs reads it back to decide
// whether an unavailable wanted codec may stay selected.
constexpr int kAvailableRole = Qt::UserRole + 1;

// A function-local static, so one probe serves every dialog; setEncoderProbe replaces it, and an
// empty std::function falls back to media::videoEncoderAvailable.
OutputModuleDialog::EncoderProbe& encoderProbe()
{
    static OutputModuleDialog::EncoderProbe probe;
    return probe;
}

bool encoderAvailable(int writerCodec)
{
    // No writer codec means nothing to encode.
    if (writerCodec == media::NoVideoCodec)
        return true;
    const OutputModuleDialog::EncoderProbe& probe = encoderProbe();
    return probe ? probe(writerCodec) : media::videoEncoderAvailable(writerCodec);
}

// What a module of that format and codec actually writes: the sequences and GIF have their own writer codecs.
int videoCodecFor(int format, int codec)
{
    // Only format and codec are set on a fresh module, so writerVideoCodec answers from those two
    // alone.
    services::OutputModule module;
    module.format = services::OutputFormat(format);
    module.codec = media::VideoCodec(codec);
    return module.writerVideoCodec();
}

// Returns the widget it named, so creating and naming fit in one expression.
template <typename Widget> Widget* named(Widget* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

QComboBox* comboBox(QWidget* parent, const char* name, const QStringList& entries)
{
    auto* combo = named(new QComboBox(parent), name);
    combo->addItems(entries);
    return combo;
}

QSpinBox* spinBox(QWidget* parent, const char* name, int minimum, int maximum)
{
    auto* spin = named(new QSpinBox(parent), name);
    spin->setRange(minimum, maximum);
    return spin;
}

} // namespace

void OutputModuleDialog::setEncoderProbe(EncoderProbe probe)
{
    encoderProbe() = std::move(probe);
}

OutputModuleDialog::OutputModuleDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("outputModuleDialog"));
    setWindowTitle(tr("Output Module Settings"));

    auto* layout = new QVBoxLayout(this);

    auto* templateRow = new QHBoxLayout;
    m_template = named(new QComboBox(this), "omTemplate");
    m_saveTemplate = named(new QPushButton(tr("Save as Template…"), this), "omSaveTemplate");
    // Without auto-default, Enter goes to the dialog's own default button even while this button
    // has focus.
    m_saveTemplate->setAutoDefault(false);
    templateRow->addWidget(new QLabel(tr("Template:"), this));
    templateRow->addWidget(m_template, 1);
    templateRow->addWidget(m_saveTemplate);
    layout->addLayout(templateRow);

    auto* video = new QGroupBox(tr("Video"), this);
    auto* videoForm = new QFormLayout(video);
    videoForm->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_format = named(new QComboBox(video), "omFormat");
    // Every int from FormatMp4 to FormatWav becomes an entry, with the format number as its item
    // data for findData and currentData.
    for (int format = services::FormatMp4; format <= services::FormatWav; ++format)
        m_format->addItem(services::outputFormatName(format), format);
    videoForm->addRow(tr("Format:"), m_format);
    m_codec = named(new QComboBox(video), "omCodec");
    videoForm->addRow(tr("Codec:"), m_codec);

    auto* qualityRow = new QHBoxLayout;
    m_quality = comboBox(video, "omQuality", {tr("Low"), tr("Medium"), tr("High"), tr("Best")});
    m_bitRate = named(new QDoubleSpinBox(video), "omBitRate");
    m_bitRate->setRange(0.0, 1000.0);
    m_bitRate->setDecimals(1);
    m_bitRate->setSuffix(tr(" Mbps"));
    // The special text replaces the minimum, 0.0, so a zero bit rate reads as taken from the
    // quality setting.
    m_bitRate->setSpecialValueText(tr("From quality"));
    qualityRow->addWidget(m_quality);
    qualityRow->addWidget(new QLabel(tr("Bit rate:"), video));
    qualityRow->addWidget(m_bitRate);
    qualityRow->addStretch(1);
    videoForm->addRow(tr("Quality:"), qualityRow);

    m_channels = comboBox(video, "omChannels", {tr("RGB"), tr("RGB + Alpha")});
    videoForm->addRow(tr("Channels:"), m_channels);

    auto* resizeRow = new QHBoxLayout;
    m_resize = named(new QCheckBox(tr("Resize to"), video), "omResize");
    m_resizeWidth = spinBox(video, "omResizeWidth", 1, 16384);
    m_resizeHeight = spinBox(video, "omResizeHeight", 1, 16384);
    resizeRow->addWidget(m_resize);
    resizeRow->addWidget(m_resizeWidth);
    resizeRow->addWidget(new QLabel(QStringLiteral("x"), video));
    resizeRow->addWidget(m_resizeHeight);
    resizeRow->addStretch(1);
    videoForm->addRow(QString(), resizeRow);
    layout->addWidget(video);

    m_sequenceGroup = new QGroupBox(tr("Image Sequence"), this);
    auto* sequenceForm = new QFormLayout(m_sequenceGroup);
    m_jpegQuality = spinBox(m_sequenceGroup, "omJpegQuality", 1, 100);
    sequenceForm->addRow(tr("JPEG quality:"), m_jpegQuality);
    m_sixteenBit = named(new QCheckBox(tr("16 bits per channel"), m_sequenceGroup), "omSixteenBit");
    sequenceForm->addRow(QString(), m_sixteenBit);
    layout->addWidget(m_sequenceGroup);

    m_gifGroup = new QGroupBox(tr("GIF"), this);
    auto* gifForm = new QFormLayout(m_gifGroup);
    m_gifPalette = comboBox(m_gifGroup, "omGifPalette", {tr("One palette"), tr("Per scene"), tr("Per frame")});
    gifForm->addRow(tr("Palette:"), m_gifPalette);
    m_gifDither = comboBox(m_gifGroup, "omGifDither", {tr("None"), tr("Floyd-Steinberg"), tr("Ordered")});
    gifForm->addRow(tr("Dither:"), m_gifDither);
    m_gifColors = spinBox(m_gifGroup, "omGifColors", 2, 256);
    gifForm->addRow(tr("Colours:"), m_gifColors);
    m_gifLoop = spinBox(m_gifGroup, "omGifLoop", 0, 1000);
    // Loop count 0 shows as Forever.
    m_gifLoop->setSpecialValueText(tr("Forever"));
    gifForm->addRow(tr("Loop:"), m_gifLoop);
    layout->addWidget(m_gifGroup);

    auto* audio = new QGroupBox(tr("Audio"), this);
    auto* audioRow = new QHBoxLayout(audio);
    m_audio = named(new QCheckBox(tr("Include audio"), audio), "omAudio");
    m_audioCodec = comboBox(audio, "omAudioCodec", {tr("AAC"), tr("PCM (uncompressed)")});
    audioRow->addWidget(m_audio);
    audioRow->addWidget(m_audioCodec);
    audioRow->addStretch(1);
    layout->addWidget(audio);

    m_note = named(new QLabel(this), "omNote");
    m_note->setWordWrap(true);
    // Plain text keeps codec names in the note from being read as markup.
    m_note->setTextFormat(Qt::PlainText);
    setPaletteColor(m_note, QPalette::WindowText, Theme::warning);
    layout->addWidget(m_note);
    layout->addWidget(makeDialogButtons(this));

    // QComboBox::activated fires only for user choices, never for setCurrentIndex, so filling the
    // combos in code reaches neither applyTemplate nor formatChosen.
    connect(m_template, &QComboBox::activated, this, &OutputModuleDialog::applyTemplate);
    connect(m_saveTemplate, &QPushButton::clicked, this, &OutputModuleDialog::saveAsTemplate);
    connect(m_format, &QComboBox::activated, this, &OutputModuleDialog::formatChosen);
    for (QComboBox* combo : {m_codec, m_quality, m_channels, m_audioCodec, m_gifPalette, m_gifDither})
        connect(combo, &QComboBox::activated, this, &OutputModuleDialog::userChanged);
    for (QCheckBox* box : {m_resize, m_audio, m_sixteenBit})
        connect(box, &QCheckBox::clicked, this, &OutputModuleDialog::userChanged);
    // valueChanged also fires for setValue, so setOutputModule's own fills reach selectCustom;
    // m_updating stops them from selecting Custom.
    for (QSpinBox* spin : {m_resizeWidth, m_resizeHeight, m_gifColors, m_gifLoop, m_jpegQuality})
        connect(spin, &QSpinBox::valueChanged, this, &OutputModuleDialog::selectCustom);
    connect(m_bitRate, &QDoubleSpinBox::valueChanged, this, &OutputModuleDialog::selectCustom);

    services::OutputModule start;
    // The dialog opens on the first built-in template; the lookup's result is not checked, so a
    // missing template leaves start default-constructed.
    services::outputModuleTemplate(services::builtInOutputModuleTemplateNames().value(0), start);
    setOutputModule(start);
}

OutputModuleDialog::~OutputModuleDialog() = default;

void OutputModuleDialog::setOutputModule(const services::OutputModule& module)
{
    // Held for the whole fill so the spin-box signals raised by setValue do not switch the
    // template to Custom.
    m_updating = true;
    // m_kept must be set before fillCodecs, which compares the wanted codec with m_kept.codec.
    m_kept = module;
    fillTemplates(module.templateName);
    // findData gives -1 for an unlisted format, and the max falls back to the first entry.
    m_format->setCurrentIndex(std::max(0, m_format->findData(int(module.format))));
    fillCodecs(module.format, module.codec);
    m_quality->setCurrentIndex(module.quality);
    // Bits per second to megabits; with one decimal the box rounds, so 2,345,678 shows and reads
    // back as 2.3.
    m_bitRate->setValue(double(module.bitRate) / 1000000.0);
    m_channels->setCurrentIndex(module.alpha ? 1 : 0);
    m_resize->setChecked(module.resize);
    const bool sized = module.resizeSize.isValid();
    // A module without a valid size shows 1920 x 1080 in the boxes.
    m_resizeWidth->setValue(sized ? module.resizeSize.width() : 1920);
    m_resizeHeight->setValue(sized ? module.resizeSize.height() : 1080);
    m_audio->setChecked(module.audio);
    m_audioCodec->setCurrentIndex(module.audioCodec == services::OutputAudioPcm ? 1 : 0);
    m_gifPalette->setCurrentIndex(module.gifPalette);
    m_gifDither->setCurrentIndex(module.gifDither);
    m_gifColors->setValue(module.gifColors);
    m_gifLoop->setValue(module.gifLoopCount);
    m_jpegQuality->setValue(module.jpegQuality);
    m_sixteenBit->setChecked(module.sixteenBit);
    // Recorded after every setValue, so these hold the clamped and rounded values the boxes really
    // show.
    m_shownBitRate = m_bitRate->value();
    m_shownResize = QSize(m_resizeWidth->value(), m_resizeHeight->value());
    m_shownGifLoop = m_gifLoop->value();
    // updateControls may still override channels and audio to what the format allows.
    updateControls();
    m_updating = false;
}

services::OutputModule OutputModuleDialog::outputModule() const
{
    services::OutputModule module = m_kept;
    module.format = services::OutputFormat(m_format->currentData().toInt());
    module.codec = media::VideoCodec(m_codec->currentData().toInt());
    module.quality = services::EncodeQuality(m_quality->currentIndex());
    // An untouched box keeps the kept bit rate: a kept 2,345,678 shown as 2.3 stays 2,345,678
    // instead of becoming 2,300,000.
    if (m_bitRate->value() != m_shownBitRate)
        module.bitRate = std::llround(m_bitRate->value() * 1000000.0);
    module.alpha = m_channels->currentIndex() == 1;
    module.resize = m_resize->isChecked();
    const QSize typed(m_resizeWidth->value(), m_resizeHeight->value());
    // The typed size is taken when resizing is on and the boxes were edited or the kept module had
    // no valid size, which turns the shown 1920 x 1080 into a real size; unchecked, the kept size
    // stays.
    if (module.resize && (typed != m_shownResize || !m_kept.resizeSize.isValid()))
        module.resizeSize = typed;
    module.audio = m_audio->isChecked();
    module.audioCodec = m_audioCodec->currentIndex() == 1 ? services::OutputAudioPcm : services::OutputAudioAac;
    module.gifPalette = services::GifPalette(m_gifPalette->currentIndex());
    module.gifDither = services::GifDither(m_gifDither->currentIndex());
    module.gifColors = m_gifColors->value();
    // Same rule as the bit rate: a kept count above 1000 shows as 1000 but is kept unless edited.
    if (m_gifLoop->value() != m_shownGifLoop)
        module.gifLoopCount = m_gifLoop->value();
    module.jpegQuality = m_jpegQuality->value();
    module.sixteenBit = m_sixteenBit->isChecked();
    // The last entry is always Custom, which is written as an empty template name.
    const bool custom = m_template->currentIndex() == m_template->count() - 1;
    module.templateName = custom ? QString() : m_template->currentText();
    module.normalize();
    return module;
}

void OutputModuleDialog::fillTemplates(const QString& select)
{
    // Signals stay blocked while the list is rebuilt.
    const QSignalBlocker blocker(m_template);
    m_template->clear();
    for (const QString& name : services::outputModuleTemplateNames())
        m_template->addItem(name, name);
    m_template->addItem(tr("Custom"), QString());
    const int custom = m_template->count() - 1;
    // An empty name never selects a template; others must match exactly and case-sensitively, else
    // Custom is chosen.
    const int found = select.isEmpty() ? -1 : m_template->findText(select, Qt::MatchExactly | Qt::MatchCaseSensitive);
    m_template->setCurrentIndex(found < 0 ? custom : found);
}

void OutputModuleDialog::fillCodecs(int format, int wanted)
{
    const QSignalBlocker blocker(m_codec);
    m_codec->clear();
    // If the model is no QStandardItemModel, unavailable entries cannot be disabled but still
    // carry the "(not available)" text and the role.
    auto* model = qobject_cast<QStandardItemModel*>(m_codec->model());
    const QList<int> codecs = services::codecsForFormat(format);
    QStringList missing;
    int firstAvailable = -1;
    int selection = -1;
    for (int i = 0; i < codecs.size(); ++i) {
        const int codec = codecs[i];
        // Availability is checked against the writer codec, not the listed one, since sequences
        // and GIF write with their own codec.
        const bool available = encoderAvailable(videoCodecFor(format, codec));
        const QString name = codec == media::NoVideoCodec ? tr("(built in)") : services::videoCodecName(codec);
        m_codec->addItem(available ? name : tr("%1 (not available)").arg(name), codec);
        m_codec->setItemData(i, available, kAvailableRole);
        if (available) {
            if (firstAvailable < 0)
                firstAvailable = i;
        } else {
            missing.append(name);
            if (QStandardItem* entry = model ? model->item(i) : nullptr)
                entry->setEnabled(false);
            m_codec->setItemData(i, tr("No encoder for %1 was found on this machine.").arg(name), Qt::ToolTipRole);
        }
        if (codec == wanted)
            selection = i;
    }
    // Unavailable, it stays only for a module that already uses it, so that module is shown as it is.
    if (selection >= 0 && !m_codec->itemData(selection, kAvailableRole).toBool() && wanted != int(m_kept.codec))
        selection = firstAvailable;
    // No entry matched the wanted codec: the first available one, or entry 0 when none is
    // available.
    if (selection < 0)
        selection = std::max(0, firstAvailable);
    m_codec->setCurrentIndex(selection);
    // Disabled when the list is empty or holds only the built-in entry, since there is then
    // nothing to choose.
    m_codec->setEnabled(codecs.size() > 1 || (codecs.size() == 1 && codecs.first() != media::NoVideoCodec));

    m_note->setText(
        missing.isEmpty()
            ? QString()
            : tr("Not available on this machine: %1 (no encoder installed).").arg(missing.join(QStringLiteral(", "))));
    // The note shows only while some codec is missing.
    m_note->setVisible(!missing.isEmpty());
}

void OutputModuleDialog::updateControls()
{
    const int format = m_format->currentData().toInt();
    const int codec = m_codec->currentData().toInt();
    const int writer = videoCodecFor(format, codec);
    const bool wav = format == services::FormatWav;
    const bool mp4 = format == services::FormatMp4;
    const bool mov = format == services::FormatMov;

    // Quality and bit rate apply only to the H.264 and HEVC codecs.
    const bool encoded = codec == media::H264Codec || codec == media::HevcCodec;
    m_quality->setEnabled(encoded);
    m_bitRate->setEnabled(encoded);

    const bool alpha = !wav && media::codecSupportsAlpha(writer);
    m_channels->setEnabled(alpha);
    // Without alpha support the channels are forced back to RGB.
    if (!alpha)
        m_channels->setCurrentIndex(0);

    m_resize->setEnabled(!wav);
    m_resizeWidth->setEnabled(!wav && m_resize->isChecked());
    m_resizeHeight->setEnabled(!wav && m_resize->isChecked());

    m_audio->setEnabled(mp4 || mov);
    // WAV always includes audio, as PCM; formats other than MP4, MOV and WAV drop audio.
    if (wav) {
        m_audio->setChecked(true);
        m_audioCodec->setCurrentIndex(1);
    } else if (!mp4 && !mov) {
        m_audio->setChecked(false);
    }
    // Only MOV lets the audio codec be chosen; MP4 is held to AAC, entry 0.
    m_audioCodec->setEnabled(mov && m_audio->isChecked());
    if (mp4)
        m_audioCodec->setCurrentIndex(0);

    m_gifGroup->setVisible(format == services::FormatGif);
    m_sequenceGroup->setVisible(services::isImageSequence(services::OutputFormat(format)));
    m_jpegQuality->setEnabled(format == services::FormatJpegSequence);
    m_sixteenBit->setEnabled(format == services::FormatPngSequence || format == services::FormatTiffSequence);
}

void OutputModuleDialog::saveAsTemplate()
{
    QString name = tr("My Template");
    // Returning false from askText cancels the save.
    if (!askText(this, tr("Save as Template"), tr("Template name:"), name))
        return;
    name = name.trimmed();
    if (name.isEmpty()) {
        showMessage(this, tr("Save as Template"), tr("Give the template a name."));
        return;
    }
    // The current controls, under the typed name.
    services::OutputModule module = outputModule();
    module.templateName = name;
    QString error;
    if (!services::saveOutputModuleTemplate(name, module, &error)) {
        showMessage(this, tr("Save as Template"), error.isEmpty() ? tr("The template could not be saved.") : error);
        return;
    }
    m_updating = true;
    // The rebuilt list includes the new template and selects it.
    fillTemplates(name);
    m_updating = false;
}

void OutputModuleDialog::applyTemplate(int index)
{
    services::OutputModule module;
    const QString name = m_template->itemText(index);
    // When no template exists under that name, the controls stay as they are.
    if (!services::outputModuleTemplate(name, module))
        return;
    // A template without a stored name takes the chosen one, so fillTemplates can select it again.
    if (module.templateName.isEmpty())
        module.templateName = name;
    setOutputModule(module);
}

void OutputModuleDialog::formatChosen()
{
    const int format = m_format->currentData().toInt();
    // A new format starts on its first codec, or NoVideoCodec when it lists none.
    fillCodecs(format, services::codecsForFormat(format).value(0, media::NoVideoCodec));
    updateControls();
    selectCustom();
}

void OutputModuleDialog::userChanged()
{
    updateControls();
    selectCustom();
}

void OutputModuleDialog::selectCustom()
{
    // Count minus one is the Custom entry that fillTemplates always adds last.
    if (!m_updating)
        m_template->setCurrentIndex(m_template->count() - 1);
}

} // namespace qv::ui

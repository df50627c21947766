/*
 * Tests the output module settings dialog by driving its named child widgets. A fresh dialog shows
 * the first built-in template, and each format enables, checks and hides its own controls. Codecs
 * whose encoder the probe reports missing are listed disabled, any user edit turns the template
 * choice into Custom, and Save as Template checks a name before storing it. The fixture installs
 * an encoder probe that records each codec asked about and refuses those in missing. The dialog is
 * built lazily on first access, so a test must set missing before its first call to dialog(),
 * combo(), check() or spin().
 */
#include "ui/panels/output_module_dialog.h"

#include "services/output_module.h"
#include "services/output_module_templates.h"
#include "support/dialog_input.h"
#include "support/temp_environment.h"
#include "support/ui_fixtures.h"
#include "ui/kit/theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTest>
#include <gtest/gtest.h>

namespace output_module_dialog_test {
namespace {

using qv::services::OutputModule;
using qv::test::child;
using qv::test::chooseEntry;
using qv::ui::OutputModuleDialog;

// Finds a group box by its exact title. When none matches it records a non-fatal failure and
// returns null.
QGroupBox* group(QObject* dialog, const QString& title)
{
    for (QGroupBox* box : dialog->findChildren<QGroupBox*>()) {
        if (box->title() == title)
            return box;
    }
    ADD_FAILURE() << "no group " << title.toStdString();
    return nullptr;
}

// Collects every entry's text in list order, disabled entries included, so suffixed unavailable
// codecs appear too.
QStringList entries(QComboBox* combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts.append(combo->itemText(i));
    return texts;
}

// Reads one entry's enabled flag through the combo's model. This relies on the model being a
// QStandardItemModel, which QComboBox uses unless another model is set.
bool entryEnabled(QComboBox* combo, int index)
{
    return qobject_cast<QStandardItemModel*>(combo->model())->item(index)->isEnabled();
}

// Encoders stand missing by writer codec; settings and templates live in private folders.
class OutputModuleDialogTest : public ::testing::Test
{
protected:
    // Stops the test when the temporary environment is invalid. The installed probe captures this
    // and reads missing on every call, so a test can change missing partway through to affect
    // later probes.
    void SetUp() override
    {
        ASSERT_TRUE(environment.isValid());
        OutputModuleDialog::setEncoderProbe([this](int codec) {
            probed.append(codec);
            return !missing.contains(codec);
        });
    }
    // Clears the static probe, so no later test calls a lambda that holds a destroyed fixture.
    void TearDown() override { OutputModuleDialog::setEncoderProbe({}); }

    QComboBox* combo(const char* name) { return child<QComboBox>(&dialog(), name); }
    QCheckBox* check(const char* name) { return child<QCheckBox>(&dialog(), name); }
    QSpinBox* spin(const char* name) { return child<QSpinBox>(&dialog(), name); }
    // Builds and shows the dialog on first use. The probe answers given at that moment decide its
    // first codec list and note.
    OutputModuleDialog& dialog()
    {
        if (!m_dialog) {
            m_dialog = std::make_unique<OutputModuleDialog>();
            m_dialog->show();
        }
        return *m_dialog;
    }

    qv::test::InProcessEnvironment environment;
    // Codec numbers the probe reports as having no encoder.
    QList<int> missing;
    // Every codec the dialog asked about, in the order asked, so a test can see which writers were
    // probed.
    QList<int> probed;
    // Destroyed with the fixture, after TearDown has already cleared the probe.
    std::unique_ptr<OutputModuleDialog> m_dialog;
};

TEST_F(OutputModuleDialogTest, AFreshDialogShowsTheFirstBuiltInTemplate)
{
    OutputModuleDialog& d = dialog();
    EXPECT_EQ(d.objectName(), QStringLiteral("outputModuleDialog"));
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Output Module Settings"));
    EXPECT_EQ(combo("omTemplate")->currentText(), QStringLiteral("H.264 High Quality"));
    // The template list is the built-in names followed by one final Custom entry.
    EXPECT_EQ(entries(combo("omTemplate")), qv::services::outputModuleTemplateNames() << QStringLiteral("Custom"));
    EXPECT_EQ(entries(combo("omFormat")), (QStringList{"MP4", "QuickTime (MOV)", "PNG Sequence", "JPEG Sequence",
                                                       "TIFF Sequence", "Animated GIF", "WAV"}));
    EXPECT_EQ(combo("omFormat")->currentText(), QStringLiteral("MP4"));
    EXPECT_EQ(combo("omCodec")->currentText(), QStringLiteral("H.264"));
    EXPECT_TRUE(combo("omCodec")->isEnabled());
    EXPECT_EQ(combo("omQuality")->currentText(), QStringLiteral("High"));
    EXPECT_EQ(child<QDoubleSpinBox>(&d, "omBitRate")->text(), QStringLiteral("From quality"));
    EXPECT_EQ(combo("omChannels")->currentText(), QStringLiteral("RGB"));
    EXPECT_FALSE(combo("omChannels")->isEnabled());
    EXPECT_FALSE(check("omResize")->isChecked());
    EXPECT_EQ(spin("omResizeWidth")->value(), 1920);
    EXPECT_EQ(spin("omResizeHeight")->value(), 1080);
    EXPECT_FALSE(spin("omResizeWidth")->isEnabled());
    EXPECT_FALSE(spin("omResizeHeight")->isEnabled());
    EXPECT_TRUE(check("omAudio")->isChecked());
    EXPECT_EQ(combo("omAudioCodec")->currentText(), QStringLiteral("AAC"));
    EXPECT_FALSE(combo("omAudioCodec")->isEnabled());
    EXPECT_EQ(spin("omJpegQuality")->value(), 90);
    EXPECT_FALSE(check("omSixteenBit")->isChecked());
    EXPECT_EQ(combo("omGifPalette")->currentText(), QStringLiteral("Per scene"));
    EXPECT_EQ(combo("omGifDither")->currentText(), QStringLiteral("Floyd-Steinberg"));
    EXPECT_EQ(spin("omGifColors")->value(), 256);
    EXPECT_EQ(spin("omGifLoop")->text(), QStringLiteral("Forever"));
    EXPECT_TRUE(group(&d, "Image Sequence")->isHidden());
    EXPECT_TRUE(group(&d, "GIF")->isHidden());
    EXPECT_FALSE(group(&d, "Video")->isHidden());
    EXPECT_FALSE(group(&d, "Audio")->isHidden());
    QLabel* note = child<QLabel>(&d, "omNote");
    EXPECT_TRUE(note->isHidden());
    // The note's colour is set in the Disabled palette group to the theme's warning colour, and it
    // is checked even while the note is hidden.
    EXPECT_EQ(note->palette().color(QPalette::Disabled, QPalette::WindowText),
              qv::ui::Theme::color(qv::ui::Theme::warning));

    // Untouched, the result is the template itself.
    OutputModule expected;
    ASSERT_TRUE(qv::services::outputModuleTemplate(QStringLiteral("H.264 High Quality"), expected));
    // Compares the whole module, so any field the dialog fills differently from the template fails
    // here.
    EXPECT_EQ(d.outputModule(), expected);
}

// What each format enables, checks and shows, chosen from the list after the MP4 start.
TEST_F(OutputModuleDialogTest, EachFormatSetsItsControls)
{
    // One row per format: the codec list, which controls are enabled, the audio state and codec,
    // which option group is visible, and the image-sequence options.
    struct Case
    {
        const char* format;
        QStringList codecs;
        bool codecEnabled;
        bool qualityEnabled;
        bool channelsEnabled;
        bool resizeEnabled;
        bool audioChecked;
        bool audioEnabled;
        const char* audioCodec;
        bool audioCodecEnabled;
        const char* groupShown; // "" for none
        bool jpegEnabled;
        bool sixteenEnabled;
    };
    const QStringList mov{"ProRes 422", "ProRes 422 LT", "ProRes 422 HQ", "ProRes 4444", "Animation", "H.264", "HEVC"};
    const QStringList builtIn{"(built in)"};
    // Image formats clear the audio box. WAV keeps audio on but disables the box. Only the
    // QuickTime row enables the audio codec choice.
    const Case cases[] = {
        {"QuickTime (MOV)", mov, true, false, false, true, true, true, "AAC", true, "", false, false},
        {"PNG Sequence", builtIn, false, false, true, true, false, false, "AAC", false, "Image Sequence", false, true},
        {"JPEG Sequence", builtIn, false, false, false, true, false, false, "AAC", false, "Image Sequence", true,
         false},
        {"TIFF Sequence", builtIn, false, false, true, true, false, false, "AAC", false, "Image Sequence", false, true},
        {"Animated GIF", builtIn, false, false, true, true, false, false, "AAC", false, "GIF", false, false},
        {"WAV", builtIn, false, false, false, false, true, false, "PCM (uncompressed)", false, "", false, false},
        {"MP4", {"H.264", "HEVC"}, true, true, false, true, true, true, "AAC", false, "", false, false},
    };
    OutputModuleDialog& d = dialog();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        // From a module whose audio is on, so that each format's own audio rule shows.
        d.setOutputModule(OutputModule());
        chooseEntry(combo("omFormat"), QLatin1String(c.format));
        EXPECT_EQ(entries(combo("omCodec")), c.codecs);
        EXPECT_EQ(combo("omCodec")->currentIndex(), 0);
        EXPECT_EQ(combo("omCodec")->isEnabled(), c.codecEnabled);
        EXPECT_EQ(combo("omQuality")->isEnabled(), c.qualityEnabled);
        EXPECT_EQ(child<QDoubleSpinBox>(&d, "omBitRate")->isEnabled(), c.qualityEnabled);
        EXPECT_EQ(combo("omChannels")->isEnabled(), c.channelsEnabled);
        EXPECT_EQ(check("omResize")->isEnabled(), c.resizeEnabled);
        EXPECT_EQ(check("omAudio")->isChecked(), c.audioChecked);
        EXPECT_EQ(check("omAudio")->isEnabled(), c.audioEnabled);
        EXPECT_EQ(combo("omAudioCodec")->currentText(), QLatin1String(c.audioCodec));
        EXPECT_EQ(combo("omAudioCodec")->isEnabled(), c.audioCodecEnabled);
        // An empty groupShown matches neither title, so both option groups must then be hidden.
        EXPECT_EQ(group(&d, "GIF")->isHidden(), QLatin1String(c.groupShown) != QLatin1String("GIF"));
        EXPECT_EQ(group(&d, "Image Sequence")->isHidden(),
                  QLatin1String(c.groupShown) != QLatin1String("Image Sequence"));
        EXPECT_EQ(spin("omJpegQuality")->isEnabled(), c.jpegEnabled);
        EXPECT_EQ(check("omSixteenBit")->isEnabled(), c.sixteenEnabled);
        // Choosing a format by hand always drops the template: the combo shows Custom and the
        // module's templateName is empty.
        EXPECT_EQ(combo("omTemplate")->currentText(), QStringLiteral("Custom"));
        EXPECT_TRUE(d.outputModule().templateName.isEmpty());
    }

    // A WAV module writes PCM audio, also when the kept module had AAC; its resize fields stay off.
    d.setOutputModule(OutputModule());
    chooseEntry(combo("omFormat"), QStringLiteral("WAV"));
    EXPECT_FALSE(spin("omResizeWidth")->isEnabled());
    EXPECT_TRUE(d.outputModule().audio);
    EXPECT_EQ(d.outputModule().audioCodec, qv::services::OutputAudioPcm);

    // QuickTime's audio codec follows the audio box.
    chooseEntry(combo("omFormat"), QStringLiteral("QuickTime (MOV)"));
    // Two clicks turn audio off and then back on, and the codec combo's enabled state follows each
    // click.
    QTest::mouseClick(check("omAudio"), Qt::LeftButton);
    EXPECT_FALSE(combo("omAudioCodec")->isEnabled());
    QTest::mouseClick(check("omAudio"), Qt::LeftButton);
    EXPECT_TRUE(combo("omAudioCodec")->isEnabled());
    // PCM is chosen on QuickTime so that the switch to MP4, whose audio codec cannot be chosen,
    // has to replace it.
    chooseEntry(combo("omAudioCodec"), QStringLiteral("PCM (uncompressed)"));
    // MP4 takes AAC back.
    chooseEntry(combo("omFormat"), QStringLiteral("MP4"));
    EXPECT_EQ(combo("omAudioCodec")->currentText(), QStringLiteral("AAC"));
}

TEST_F(OutputModuleDialogTest, ChannelsFollowWhetherTheCodecCarriesAlpha)
{
    OutputModuleDialog& d = dialog();
    chooseEntry(combo("omFormat"), QStringLiteral("QuickTime (MOV)"));
    // ProRes 4444 and Animation are the MOV codecs that allow a channel choice.
    for (const char* codec : {"ProRes 4444", "Animation"}) {
        chooseEntry(combo("omCodec"), QLatin1String(codec));
        EXPECT_TRUE(combo("omChannels")->isEnabled()) << codec;
    }
    chooseEntry(combo("omChannels"), QStringLiteral("RGB + Alpha"));
    EXPECT_TRUE(d.outputModule().alpha);
    // Switching to a codec without alpha disables the channels combo and resets it to RGB, so the
    // module's alpha flag clears too.
    chooseEntry(combo("omCodec"), QStringLiteral("H.264"));
    EXPECT_FALSE(combo("omChannels")->isEnabled());
    EXPECT_EQ(combo("omChannels")->currentText(), QStringLiteral("RGB"));
    // H.264 inside MOV enables quality, unlike the ProRes codec the format starts with.
    EXPECT_TRUE(combo("omQuality")->isEnabled());
    EXPECT_FALSE(d.outputModule().alpha);

    // Choosing the current format again starts from its first codec.
    chooseEntry(combo("omFormat"), QStringLiteral("QuickTime (MOV)"));
    EXPECT_EQ(combo("omCodec")->currentText(), QStringLiteral("ProRes 422"));
}

TEST_F(OutputModuleDialogTest, BitRateAndResizeRoundTrip)
{
    OutputModuleDialog& d = dialog();
    auto* bitRate = child<QDoubleSpinBox>(&d, "omBitRate");
    // The box works in megabits per second, so 8.0 gives 8000000 bits per second, and any value
    // change marks the module Custom.
    bitRate->setValue(8.0);
    EXPECT_EQ(d.outputModule().bitRate, 8000000);
    EXPECT_EQ(combo("omTemplate")->currentText(), QStringLiteral("Custom"));
    // Zero passes through as a zero bit rate.
    bitRate->setValue(0.0);
    EXPECT_EQ(d.outputModule().bitRate, 0);

    // Shown to a tenth; left alone it goes back exact, and the loop count past the box's range stays too.
    OutputModule module;
    // 2345678 is shown rounded as 2.3 Mbps. Since the box was not edited, the dialog returns the
    // exact kept value rather than 2300000.
    module.bitRate = 2345678;
    module.resizeSize = QSize(640, 360);
    // 5000 lies past the loop box's range. It survives because the box was not edited.
    module.gifLoopCount = 5000;
    d.setOutputModule(module);
    EXPECT_EQ(bitRate->text(), QStringLiteral("2.3 Mbps"));
    EXPECT_EQ(d.outputModule().bitRate, 2345678);
    EXPECT_EQ(d.outputModule().gifLoopCount, 5000);
    // Once the box is edited its value wins: 2.4 gives 2400000.
    bitRate->setValue(2.4);
    EXPECT_EQ(d.outputModule().bitRate, 2400000);

    // Off, the fields show the kept size and the result keeps it whatever they hold.
    EXPECT_EQ(spin("omResizeWidth")->value(), 640);
    EXPECT_EQ(d.outputModule().resizeSize, QSize(640, 360));
    // Checking resize enables the size fields, and the result then takes their values.
    QTest::mouseClick(check("omResize"), Qt::LeftButton);
    EXPECT_TRUE(spin("omResizeWidth")->isEnabled());
    spin("omResizeWidth")->setValue(1280);
    spin("omResizeHeight")->setValue(720);
    EXPECT_TRUE(d.outputModule().resize);
    EXPECT_EQ(d.outputModule().resizeSize, QSize(1280, 720));
    // Unchecked again, the result goes back to the kept 640 x 360, even though the fields still
    // hold 1280 x 720.
    QTest::mouseClick(check("omResize"), Qt::LeftButton);
    EXPECT_FALSE(d.outputModule().resize);
    EXPECT_EQ(d.outputModule().resizeSize, QSize(640, 360));
}

TEST_F(OutputModuleDialogTest, AMissingEncoderIsListedDisabledAndKeptOnlyForAModuleUsingIt)
{
    // Set before the first dialog() call, because the probe is asked while the dialog is built.
    missing = {qv::media::HevcCodec};
    OutputModuleDialog& d = dialog();
    // H.264 must have been asked about as well, so the dialog probes the writable codecs too, not
    // only the missing one.
    EXPECT_TRUE(probed.contains(qv::media::H264Codec));
    QComboBox* codec = combo("omCodec");
    // A missing codec keeps its place in the list but gets a suffix, a disabled entry and an
    // explaining tooltip.
    EXPECT_EQ(entries(codec), (QStringList{"H.264", "HEVC (not available)"}));
    EXPECT_TRUE(entryEnabled(codec, 0));
    EXPECT_FALSE(entryEnabled(codec, 1));
    EXPECT_EQ(codec->itemData(1, Qt::ToolTipRole).toString(),
              QStringLiteral("No encoder for HEVC was found on this machine."));
    QLabel* note = child<QLabel>(&d, "omNote");
    EXPECT_FALSE(note->isHidden());
    // The note names each missing codec of the current format.
    EXPECT_EQ(note->text(), QStringLiteral("Not available on this machine: HEVC (no encoder installed)."));

    // A module that already writes HEVC is shown as it is and comes back unchanged.
    OutputModule hevc;
    ASSERT_TRUE(qv::services::outputModuleTemplate(QStringLiteral("HEVC"), hevc));
    // A module whose codec is missing selects the disabled entry instead of switching codec, and
    // outputModule returns HEVC unchanged.
    d.setOutputModule(hevc);
    EXPECT_EQ(codec->currentText(), QStringLiteral("HEVC (not available)"));
    EXPECT_EQ(d.outputModule().codec, qv::media::HevcCodec);

    // Going away and back takes the format's first codec that can be written.
    chooseEntry(combo("omFormat"), QStringLiteral("QuickTime (MOV)"));
    // HEVC is last in the MOV list, so its suffixed entry appears there as well.
    EXPECT_EQ(entries(codec).last(), QStringLiteral("HEVC (not available)"));
    chooseEntry(combo("omFormat"), QStringLiteral("MP4"));
    // Back on MP4, the first writable codec, H.264, is chosen rather than the HEVC the module had.
    EXPECT_EQ(codec->currentText(), QStringLiteral("H.264"));

    // Every MOV codec missing but one: the first one that can be written is chosen.
    missing = {qv::media::ProRes422Codec, qv::media::ProRes422LtCodec, qv::media::HevcCodec};
    chooseEntry(combo("omFormat"), QStringLiteral("QuickTime (MOV)"));
    // ProRes 422 HQ is the third MOV entry and the first one still writable.
    EXPECT_EQ(codec->currentText(), QStringLiteral("ProRes 422 HQ"));
    // The note lists the missing codecs in list order, joined by commas.
    EXPECT_EQ(note->text(), QStringLiteral("Not available on this machine: ProRes 422, ProRes 422 LT, HEVC (no encoder "
                                           "installed)."));

    // Formats without a codec choice ask about their own writer.
    probed.clear();
    chooseEntry(combo("omFormat"), QStringLiteral("Animated GIF"));
    EXPECT_EQ(probed, QList<int>{qv::media::GifCodec});
    // The GIF writer is present, so the note hides.
    EXPECT_TRUE(note->isHidden());
}

TEST_F(OutputModuleDialogTest, TemplatesApplyAndUserChangesMakeTheModuleCustom)
{
    OutputModuleDialog& d = dialog();
    // Applying a template sets format, codec and channels together and keeps the template's name
    // on the module.
    chooseEntry(combo("omTemplate"), QStringLiteral("ProRes 4444 + Alpha"));
    EXPECT_EQ(combo("omFormat")->currentText(), QStringLiteral("QuickTime (MOV)"));
    EXPECT_EQ(combo("omCodec")->currentText(), QStringLiteral("ProRes 4444"));
    EXPECT_EQ(combo("omChannels")->currentText(), QStringLiteral("RGB + Alpha"));
    EXPECT_EQ(d.outputModule().templateName, QStringLiteral("ProRes 4444 + Alpha"));

    // "Custom" is no template: the controls stay as they are.
    chooseEntry(combo("omTemplate"), QStringLiteral("Custom"));
    EXPECT_EQ(combo("omCodec")->currentText(), QStringLiteral("ProRes 4444"));
    EXPECT_TRUE(d.outputModule().templateName.isEmpty());

    // Each change starts from the GIF template, so the combo reads GIF before the edit. A failing
    // ASSERT inside the lambda returns only from the lambda.
    const auto user = [&](const std::function<void()>& change, const char* what) {
        chooseEntry(combo("omTemplate"), QStringLiteral("GIF"));
        ASSERT_EQ(combo("omTemplate")->currentText(), QStringLiteral("GIF"));
        change();
        EXPECT_EQ(combo("omTemplate")->currentText(), QStringLiteral("Custom")) << what;
        EXPECT_TRUE(d.outputModule().templateName.isEmpty()) << what;
    };
    // Every control listed must mark the module Custom, including resize and channels, which lie
    // outside the GIF group.
    user([&] { chooseEntry(combo("omGifDither"), QStringLiteral("Ordered")); }, "dither");
    user([&] { spin("omGifColors")->setValue(64); }, "colours");
    user([&] { spin("omGifLoop")->setValue(3); }, "loop");
    user([&] { QTest::mouseClick(check("omResize"), Qt::LeftButton); }, "resize");
    user([&] { chooseEntry(combo("omChannels"), QStringLiteral("RGB + Alpha")); }, "channels");

    // Shown from the program, a module keeps its template name.
    OutputModule module;
    module.templateName = QStringLiteral("H.264 Web 1080p");
    module.jpegQuality = 40;
    // A module set from code is shown as it is: its template entry is selected by name, and its
    // own jpegQuality of 40 is kept.
    d.setOutputModule(module);
    EXPECT_EQ(combo("omTemplate")->currentText(), QStringLiteral("H.264 Web 1080p"));
    EXPECT_EQ(d.outputModule().jpegQuality, 40);
    // A name with no matching template shows Custom instead.
    module.templateName = QStringLiteral("Gone");
    d.setOutputModule(module);
    EXPECT_EQ(combo("omTemplate")->currentText(), QStringLiteral("Custom"));
}

TEST_F(OutputModuleDialogTest, SavingATemplate)
{
    OutputModuleDialog& d = dialog();
    // The scripted dialogs answer the name prompt through fillText and record each dialog shown,
    // so the test can read titles, texts and object names.
    qv::test::ScriptedDialogs dialogs;
    QPushButton* save = child<QPushButton>(&d, "omSaveTemplate");
    chooseEntry(combo("omFormat"), QStringLiteral("Animated GIF"));
    spin("omGifColors")->setValue(32);

    struct Refused
    {
        const char* typed;
        QString message;
    };
    // A name that trims to nothing is refused, and so is a built-in name typed in another case;
    // each refusal shows its own message.
    const Refused refused[] = {
        {"   ", QStringLiteral("Give the template a name.")},
        {"h.264 high quality", QStringLiteral("\"h.264 high quality\" cannot be used as a template name.")},
    };
    for (const Refused& r : refused) {
        dialogs.fillText(QLatin1String(r.typed));
        QTest::mouseClick(save, Qt::LeftButton);
        ASSERT_FALSE(dialogs.dialogs.isEmpty());
        EXPECT_EQ(dialogs.dialogs.last().title, QStringLiteral("Save as Template")) << r.typed;
        EXPECT_EQ(dialogs.dialogs.last().text, r.message) << r.typed;
        // A refusal leaves the template choice and the controls as they were.
        EXPECT_EQ(combo("omTemplate")->currentText(), QStringLiteral("Custom"));
        EXPECT_EQ(combo("omFormat")->currentText(), QStringLiteral("Animated GIF"));
    }
    // Neither refusal wrote a template.
    EXPECT_TRUE(qv::services::savedOutputModuleTemplateNames().isEmpty());

    // Cancelled: nothing asked further, nothing written.
    const qsizetype asked = dialogs.dialogs.size();
    // The false argument cancels the prompt. Only the prompt itself is recorded, with no message
    // after it.
    dialogs.fillText(QStringLiteral("Unused"), false);
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_EQ(dialogs.dialogs.size(), asked + 1);
    EXPECT_EQ(dialogs.dialogs.last().objectName, QStringLiteral("textInputDialog"));

    // The name is trimmed before it is saved and selected, and the edited colour count stays.
    dialogs.fillText(QStringLiteral("  Small Loop  "));
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_EQ(combo("omTemplate")->currentText(), QStringLiteral("Small Loop"));
    EXPECT_EQ(spin("omGifColors")->value(), 32);
    OutputModule saved;
    ASSERT_TRUE(qv::services::outputModuleTemplate(QStringLiteral("Small Loop"), saved));
    EXPECT_EQ(saved.format, qv::services::FormatGif);
    EXPECT_EQ(saved.gifColors, 32);

    // Stored under another name than the one typed: no entry matches it.
    dialogs.fillText(QStringLiteral("Loop/Half"));
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_TRUE(qv::services::savedOutputModuleTemplateNames().contains(QStringLiteral("Loop_Half")));
    EXPECT_EQ(combo("omTemplate")->currentText(), QStringLiteral("Custom"));

    // A new dialog lists what was saved.
    OutputModuleDialog next;
    // findText returns -1 when the text is absent, so 0 or more means the saved template is
    // listed.
    EXPECT_GE(next.findChild<QComboBox*>(QStringLiteral("omTemplate"))->findText(QStringLiteral("Small Loop")), 0);
}

} // namespace
} // namespace output_module_dialog_test

/*
 * Builds a sheet of four render dialogs embedded as ordinary child widgets, each inside a titled
 * group box: output module, output to, render settings and save frame. Each dialog is configured
 * before it is embedded. The output module dialog gets a stubbed encoder probe, the output-to
 * dialog gets a folder and path template, and the render settings dialog gets a custom range.
 */
#include "gallery/gallery_pages.h"

#include "media/media_codecs.h"
#include "model/frame_rate.h"
#include "services/render_settings.h"
#include "ui/panels/output_module_dialog.h"
#include "ui/panels/output_to_dialog.h"
#include "ui/panels/render_settings_dialog.h"
#include "ui/panels/save_frame_dialog.h"

#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace qv::test::gallery {

namespace {

// A dialog drawn in place, inside a titled frame, as it looks when it opens.
QGroupBox* embedded(const QString& title, QDialog* dialog)
{
    auto* box = new QGroupBox(title);
    auto* layout = new QVBoxLayout(box);
    // Reparenting and then setting Qt::Widget make the dialog lay out as a child of the box rather
    // than open as its own window; the stretch below keeps it at the top.
    dialog->setParent(box);
    dialog->setWindowFlags(Qt::Widget);
    layout->addWidget(dialog);
    layout->addStretch(1);
    return box;
}

} // namespace

QWidget* renderDialogsPage()
{
    // HEVC stands missing, so the sheet shows the disabled entry and the note as well.
    ui::OutputModuleDialog::setEncoderProbe([](int codec) { return codec != media::HevcCodec; });
    auto* moduleDialog = new ui::OutputModuleDialog;

    auto* outputTo = new ui::OutputToDialog;
    outputTo->setDefaultFolder(QStringLiteral("/home/ada/Renders"));
    outputTo->setPathTemplate(QStringLiteral("/home/ada/Renders/{comp}_{width}x{height}"));
    // The resolver ignores the template it is given and always returns one fixed path, so the
    // preview line reads the same on every machine.
    outputTo->setPreviewResolver([](const QString&) { return QStringLiteral("/home/ada/Renders/Main_1920x1080.mp4"); });

    auto* settings = new ui::RenderSettingsDialog;
    settings->setCompositionInfo(model::FrameRate{30000, 1001}, 20.0, 2.0, 12.0);
    services::RenderSettings custom;
    custom.range = services::RangeCustom;
    // On frame starts at 29.97 fps: frames 120 and 270.
    custom.customStart = 120 * 1001 / 30000.0;
    custom.customEnd = 270 * 1001 / 30000.0;
    settings->setRenderSettings(custom);

    auto* page = new QWidget;
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto* left = new QVBoxLayout;
    left->addWidget(embedded(QStringLiteral("Output module, MP4 with HEVC missing"), moduleDialog));
    left->addStretch(1);
    row->addLayout(left);
    auto* column = new QVBoxLayout;
    column->setSpacing(12);
    column->addWidget(embedded(QStringLiteral("Output to"), outputTo));
    column->addWidget(embedded(QStringLiteral("Render settings, custom span at 29.97 fps"), settings));
    column->addWidget(embedded(QStringLiteral("Save frame"), new ui::SaveFrameDialog));
    column->addStretch(1);
    row->addLayout(column, 1);
    return page;
}

} // namespace qv::test::gallery

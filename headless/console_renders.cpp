#include "headless/console_renders.h"

#include "core/stop_signal_watcher.h"
#include "headless/command_line.h"
#include "headless/console_io.h"
#include "headless/console_project.h"
#include "headless/headless_text_p.h"
#include "headless/lookups.h"
#include "headless/picture_result.h"
#include "headless/render_video_output.h"
#include "headless/session.h"
#include "media/media_codecs.h"
#include "model/document/project.h"
#include "model/file/json_reading.h"
#include "model/item.h"
#include "model/project_data.h"
#include "services/output_module.h"
#include "services/output_module_templates.h"
#include "services/render_queue.h"
#include "services/session.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <limits>
#include <thread>
#include <vector>

namespace qv::headless {

namespace {

constexpr int kMaxFrameSize = 4096;
constexpr int kMinFrameSize = 64;

// "A-B" in ASCII digits, A <= B. The range ends one frame past B, which must still be a 32-bit frame number.
bool parseFrameRange(const QString& text, qint64* first, qint64* last)
{
    static const QRegularExpression pattern(QStringLiteral("^([0-9]+)-([0-9]+)$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return false;
    bool firstOk = false;
    bool lastOk = false;
    *first = match.captured(1).toLongLong(&firstOk);
    *last = match.captured(2).toLongLong(&lastOk);
    constexpr qint64 kLimit = std::numeric_limits<qint32>::max();
    return firstOk && lastOk && *first <= *last && *last < kLimit;
}

bool parseFrameSize(const QString& text, int* size)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    if (!digits.match(text).hasMatch())
        return false;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok || value < kMinFrameSize || value > kMaxFrameSize)
        return false;
    *size = int(value);
    return true;
}

// -o, else --output; a missing value of either marks a usage error.
std::optional<QString> takeOutput(QStringList& args, bool* missingValue)
{
    std::optional<QString> output = takeOption(args, QStringLiteral("-o"), missingValue);
    if (!output)
        output = takeOption(args, QStringLiteral("--output"), missingValue);
    return output;
}

bool onlyProjectLeft(const QStringList& args, const std::optional<QString>& output, bool missingValue)
{
    return args.size() == 1 && !args.first().startsWith(QLatin1String("--")) && output && !output->isEmpty() &&
           !missingValue;
}

// The options of render, taken from args; what is left in args should be the project.
struct RenderOptions
{
    std::optional<QString> comp;
    std::optional<QString> output;
    std::optional<QString> templateName;
    std::optional<QString> frames;
    bool usable = false;
};

RenderOptions takeRenderOptions(QStringList& args)
{
    bool missingValue = false;
    RenderOptions options;
    options.comp = takeOption(args, QStringLiteral("--comp"), &missingValue);
    options.output = takeOutput(args, &missingValue);
    options.templateName = takeOption(args, QStringLiteral("--template"), &missingValue);
    options.frames = takeOption(args, QStringLiteral("--frames"), &missingValue);
    options.usable = onlyProjectLeft(args, options.output, missingValue);
    return options;
}

struct FrameOptions
{
    std::optional<QString> comp;
    std::optional<QString> output;
    std::optional<QString> time;
    std::optional<QString> size;
    bool usable = false;
};

FrameOptions takeFrameOptions(QStringList& args)
{
    bool missingValue = false;
    FrameOptions options;
    options.comp = takeOption(args, QStringLiteral("--comp"), &missingValue);
    options.output = takeOutput(args, &missingValue);
    options.time = takeOption(args, QStringLiteral("--time"), &missingValue);
    options.size = takeOption(args, QStringLiteral("--size"), &missingValue);
    options.usable = onlyProjectLeft(args, options.output, missingValue);
    return options;
}

// The encoder a render of these options writes with, as far as the options alone tell.
media::VideoCodec expectedVideoCodec(const RenderOptions& options)
{
    const QString name = options.templateName ? *options.templateName : defaultTemplate(*options.output, false);
    services::OutputModule module;
    if (name.isEmpty() || !services::outputModuleTemplate(name, module))
        return media::NoVideoCodec;
    return module.writerVideoCodec();
}

// Prints warnings to standard error, each text once: the loading, every frame and the output may report the same one.
class WarningPrinter
{
public:
    void print(const QString& text)
    {
        if (text.isEmpty() || m_printed.contains(text))
            return;
        m_printed.insert(text);
        printError(text);
    }

    // What loading had to repair in the project, in the loader's own words.
    void printLoadWarnings(const Session& session)
    {
        for (const QString& text : session.services()->loadWarnings())
            print(text);
    }

private:
    QSet<QString> m_printed;
};

// The tools ask for "comp", a key nobody types at a console: without --comp in a project of several compositions,
// the command names its own option. False, with the message printed, when the command cannot go on.
bool compositionNamed(const Session& session, const std::optional<QString>& comp)
{
    if (comp)
        return true;
    const model::ProjectSnapshot snapshot = session.project()->snapshot();
    const auto compositions = std::count_if(snapshot->items.begin(), snapshot->items.end(), [](const auto& item) {
        return item->type == model::ItemTypeComposition && item->composition;
    });
    if (compositions < 2)
        return true;
    printError(headlessText("Say which composition with --comp (an id or name). Compositions: %1.")
                   .arg(compositionListText(snapshot)));
    return false;
}

// The command's exit code after its result line: a result the caller never got is no success, though the file
// stays, complete.
int printResultLine(const QString& text)
{
    if (printOut(text))
        return 0;
    printError(stdoutFailureText());
    return 1;
}

} // namespace

QString ProgressPrinter::lineFor(double fraction, const QString& message)
{
    const int percent = int(fraction * 100.0);
    if (m_last >= 0 && percent / 5 == m_last / 5)
        return QString();
    m_last = percent;
    return QStringLiteral("  %1%  %2").arg(percent, 3).arg(message);
}

struct CommandWarmUp::Private
{
    std::vector<std::thread> threads;
};

CommandWarmUp::CommandWarmUp(const QString& command, const QStringList& args) : d(std::make_unique<Private>())
{
    QStringList rest = args;
    media::VideoCodec codec = media::NoVideoCodec;
    if (command == QLatin1String("render")) {
        const RenderOptions options = takeRenderOptions(rest);
        if (!options.usable)
            return;
        codec = expectedVideoCodec(options);
    } else if (command != QLatin1String("frame") || !takeFrameOptions(rest).usable) {
        return;
    }
    // The font configuration and the fonts' list are read once per process, by the first text layout otherwise.
    d->threads.emplace_back([] { QFontDatabase::families(); });
    // The encoder check remembers its answer; the render's own check then waits for this one instead of probing.
    if (codec == media::H264Codec || codec == media::HevcCodec)
        d->threads.emplace_back([codec] { media::videoEncoderAvailable(codec); });
}

CommandWarmUp::~CommandWarmUp()
{
    for (std::thread& thread : d->threads)
        thread.join();
}

int cmdRender(QStringList args, Session& session)
{
    const RenderOptions options = takeRenderOptions(args);
    const std::optional<QString>& comp = options.comp;
    const std::optional<QString>& output = options.output;
    const std::optional<QString>& templateName = options.templateName;
    const std::optional<QString>& frames = options.frames;
    if (!options.usable) {
        printError(headlessText("render takes a project and an output file: frayline-cli render PROJECT.qvfray "
                                "[--comp NAME] -o OUT.mp4 [--template NAME] [--frames A-B]"));
        return 2;
    }
    qint64 first = 0;
    qint64 last = 0;
    if (frames && !parseFrameRange(*frames, &first, &last)) {
        printError(headlessText("--frames takes the first and the last frame number, e.g. --frames 0-149"));
        return 2;
    }

    // SIGINT and SIGTERM stop the render as the queue's own stop does, which takes its files away; the process then
    // ends the normal way, so the session goes and its project lock with it.
    services::RenderQueue* queue = session.services()->renderQueue();
    const core::StopSignalWatcher stopSignals([queue] { queue->stop(); });
    const QString stoppedText = headlessText("Render stopped.");
    // A signal that came before the run began stops it as soon as it starts.
    QObject startGuard;
    QObject::connect(queue, &services::RenderQueue::queueStarted, &startGuard, [&stopSignals, queue] {
        if (stopSignals.received())
            queue->stop();
    });

    const bool opened = openProjectArgument(session, args.first());
    if (stopSignals.received()) {
        printError(stoppedText);
        return 1;
    }
    if (!opened)
        return 1;
    WarningPrinter warnings;
    warnings.printLoadWarnings(session);
    if (!compositionNamed(session, comp))
        return 1;

    QJsonObject arguments{{QStringLiteral("output_path"), *output}, {QStringLiteral("overwrite"), true}};
    if (comp)
        arguments.insert(QStringLiteral("comp"), *comp);
    if (templateName)
        arguments.insert(QStringLiteral("template"), *templateName);
    if (frames) {
        arguments.insert(QStringLiteral("start"), QJsonObject{{QStringLiteral("frame"), first}});
        arguments.insert(QStringLiteral("end"), QJsonObject{{QStringLiteral("frame"), last + 1}});
    }

    ProgressPrinter printer;
    session.setProgressHandler([&printer](double fraction, const QString& message) {
        const QString line = printer.lineFor(fraction, message);
        if (!line.isEmpty())
            printError(line);
    });
    const Session::Result rendered = session.call(QStringLiteral("render_video"), arguments);
    session.setProgressHandler({});
    // A signal too late to stop anything leaves the finished file, as a late stop in the queue does.
    if (!rendered.ok()) {
        printError(stopSignals.received() ? stoppedText : rendered.error);
        return 1;
    }

    const QJsonObject& answer = rendered.value;
    // The render's own warnings, each already once and with its "Warning: ".
    for (const QJsonValue& text : answer.value(QLatin1String("warnings")).toArray())
        warnings.print(text.toString());
    const QJsonArray size = answer.value(QLatin1String("size")).toArray();
    QString encoder = answer.value(QLatin1String("encoder")).toString();
    if (encoder.isEmpty())
        encoder = answer.value(QLatin1String("output")).toString();
    if (!answer.value(QLatin1String("streams")).toArray().contains(QStringLiteral("video"))) {
        // A WAV has no picture: its length and sample rate say what was written.
        const int rate = answer.value(QLatin1String("audio")).toObject().value(QLatin1String("sampleRate")).toInt();
        return printResultLine(headlessText("Rendered to %1 (audio, %2 s, %3 Hz, %4)")
                                   .arg(answer.value(QLatin1String("path")).toString(),
                                        model::formatNumber(answer.value(QLatin1String("duration")).toDouble()),
                                        QString::number(rate), encoder));
    }
    return printResultLine(headlessText("Rendered to %1 (%2 x %3, %4 frames, %5 s, %6)")
                               .arg(answer.value(QLatin1String("path")).toString(),
                                    QString::number(size.at(0).toInteger()), QString::number(size.at(1).toInteger()),
                                    QString::number(answer.value(QLatin1String("frames")).toInteger()),
                                    model::formatNumber(answer.value(QLatin1String("duration")).toDouble()), encoder));
}

int cmdFrame(QStringList args, Session& session)
{
    const FrameOptions options = takeFrameOptions(args);
    const std::optional<QString>& comp = options.comp;
    const std::optional<QString>& output = options.output;
    const std::optional<QString>& time = options.time;
    const std::optional<QString>& size = options.size;
    if (!options.usable) {
        printError(headlessText("frame takes a project and an output file: frayline-cli frame PROJECT.qvfray "
                                "[--comp NAME] [--time T] -o FRAME.png [--size N]"));
        return 2;
    }
    const QString suffix = QFileInfo(*output).suffix().toLower();
    if (suffix != QLatin1String("png") && suffix != QLatin1String("jpg") && suffix != QLatin1String("jpeg")) {
        printError(headlessText("The output must be a .png or .jpg file."));
        return 2;
    }

    QJsonObject arguments{{QStringLiteral("output_path"), *output},
                          {QStringLiteral("max_size"), kMaxFrameSize},
                          {QStringLiteral("resolution"), QStringLiteral("full")}};
    if (size) {
        int maxSize = 0;
        if (!parseFrameSize(*size, &maxSize)) {
            printError(headlessText("--size takes the long edge in pixels, 64..%1.").arg(kMaxFrameSize));
            return 2;
        }
        arguments.insert(QStringLiteral("max_size"), maxSize);
    }
    if (comp)
        arguments.insert(QStringLiteral("comp"), *comp);
    if (time)
        arguments.insert(QStringLiteral("time"), *time);

    // The frame renders on this thread without an event loop: the render reads the flag the signal raises, and a
    // picture rendered meanwhile is not written. As with render, the process then ends the normal way.
    const core::StopSignalWatcher stopSignals({});
    session.setStopFlag(stopSignals.flag());
    const QString stoppedText = headlessText("Render stopped.");

    const bool opened = openProjectArgument(session, args.first());
    if (stopSignals.received()) {
        printError(stoppedText);
        return 1;
    }
    if (!opened)
        return 1;
    WarningPrinter warnings;
    warnings.printLoadWarnings(session);
    if (!compositionNamed(session, comp))
        return 1;

    const PictureResult picture = session.renderFrame(arguments);
    if (!picture.ok()) {
        if (stopSignals.received())
            printError(stoppedText);
        else
            printError(picture.error.isEmpty() ? headlessText("The frame could not be rendered.") : picture.error);
        return 1;
    }
    const QJsonObject& answer = picture.answer;
    // Worded as render's lines are, so one problem reads the same from both commands.
    for (const QJsonValue& text : answer.value(QLatin1String("warnings")).toArray())
        warnings.print(headlessText("Warning: %1").arg(text.toString()));
    for (const QJsonValue& value : answer.value(QLatin1String("expression_errors")).toArray()) {
        const QJsonObject error = value.toObject();
        warnings.print(headlessText("Warning: Expression error in layer \"%1\", %2: %3")
                           .arg(error.value(QLatin1String("name")).toString(),
                                error.value(QLatin1String("path")).toString(),
                                error.value(QLatin1String("error")).toString()));
    }
    const QJsonArray pictureSize = answer.value(QLatin1String("size")).toArray();
    return printResultLine(headlessText("Wrote frame %1 (%2 s) to %3 (%4 x %5)")
                               .arg(QString::number(answer.value(QLatin1String("frame")).toInteger()),
                                    model::formatNumber(answer.value(QLatin1String("time")).toDouble()),
                                    answer.value(QLatin1String("path")).toString(),
                                    QString::number(pictureSize.at(0).toInteger()),
                                    QString::number(pictureSize.at(1).toInteger())));
}

} // namespace qv::headless

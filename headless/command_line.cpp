/*
 * Builds the console program's help text and the small command-line helpers that it and the
 * commands use. usageText asks registrationPath which executable to name, then wraps that path
 * with shellQuoted so it is a single shell word in the last line. takeOption pulls a flag and its
 * value out of the argument list, so a command can then treat whatever is left as positional or
 * unexpected.
 */
#include "headless/command_line.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace qv::headless {

QString usageText()
{
    const QString path =
        registrationPath(QCoreApplication::applicationDirPath(), QCoreApplication::applicationFilePath());
    QString text;
    // Each call adds one line and its line feed. The final registration line is appended without
    // one, so the text does not end in a blank line once printOut adds its own line feed.
    const auto line = [&text](const QString& l) { text += l + QLatin1Char('\n'); };
    line(QStringLiteral("frayline-cli 1.0.0 - Quorvane Frayline without its window"));
    line(QString());
    line(QStringLiteral("  frayline-cli run SCRIPT.json [--project FILE.qvfray] [--keep-going]"));
    line(QStringLiteral(
        "      run tool calls in order: [{\"tool\": \"add_layers\", \"arguments\": {...}}, ...] (tools as in the MCP"));
    line(QStringLiteral(
        "      server). One JSON line per call on stdout; stops at the first failure unless --keep-going."));
    line(QStringLiteral(
        "      --project opens that project first (a file that does not exist yet becomes save_project's target)."));
    line(QStringLiteral(
        "  frayline-cli render PROJECT.qvfray [--comp NAME] -o OUT.mp4 [--template \"H.264 High Quality\"]"));
    // A continuation line for the render usage, indented by spaces so it reads as part of the line
    // above.
    line(QString(43, QLatin1Char(' ')) + QStringLiteral("[--frames A-B]"));
    line(QStringLiteral("      render a composition to a file. The extension picks the format unless --template"));
    line(QStringLiteral(
        "      names an output template: .mp4 H.264, .mov ProRes 422, .png / .jpg / .tif an image sequence"));
    line(QStringLiteral("      (name_[####].png), .gif, .wav. --frames: first and last frame number, inclusive "
                        "(default: the work area)."));
    line(QStringLiteral("  frayline-cli frame PROJECT.qvfray [--comp NAME] [--time T] -o FRAME.png [--size N]"));
    line(QStringLiteral("      write one frame as .png or .jpg. T: seconds or a timecode 0:00:01:15 (default 0)."));
    line(QStringLiteral("      --size: long edge in pixels, 64..4096 (default: the composition's size)."));
    line(QStringLiteral("  frayline-cli mcp [--project FILE.qvfray]"));
    line(QStringLiteral("      serve Frayline to AI agents (Model Context Protocol over stdin / stdout)"));
    line(QStringLiteral("  frayline-cli --version | --help"));
    line(QString());
    line(QStringLiteral("--comp may be left out when the project has exactly one composition."));
    line(QString());
    line(QStringLiteral("Exit codes: 0 done, 1 failed, 2 wrong usage."));
    line(QString());
    line(QStringLiteral("Add it to an MCP client, e.g. Claude Code:"));
    text += QStringLiteral("  claude mcp add frayline -- %1 mcp").arg(shellQuoted(path));
    return text;
}

QString shellQuoted(const QString& text)
{
    // Each ' becomes '\'' (close the quote, an escaped quote, reopen). For example, /a/it's
    // becomes '/a/it'\''s'.
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

std::optional<QString> takeOption(QStringList& args, const QString& name, bool* missingValue)
{
    // Only the first occurrence is taken. A repeated flag stays in args, so callers that require
    // args to end up empty refuse it.
    const qsizetype at = args.indexOf(name);
    if (at < 0)
        return std::nullopt;
    // Handles a flag given as the last word, such as ["--project"]: at is 0 and the size is 1, so
    // the value is missing. The list is left unchanged, and a caller passing null for missingValue
    // sees the same result as an absent flag.
    if (at + 1 >= args.size()) {
        if (missingValue)
            *missingValue = true;
        return std::nullopt;
    }
    const QString value = args.at(at + 1);
    // Removes the flag and its value together, so ["a.json", "--project", "p.qvfray"] leaves
    // ["a.json"] and returns "p.qvfray". The next word is taken whatever it is, even another flag.
    args.remove(at, 2);
    return value;
}

QString registrationPath(const QString& applicationDir, const QString& applicationFile)
{
    const QDir dir(applicationDir);
    QString chosen = applicationFile;
    // Two candidate layouts. For applicationDir /opt/x/gui/bin, installed is
    // /opt/x/gui/cli/frayline-cli and nested is /opt/x/cli/bin/frayline-cli.
    const QString installed = dir.absoluteFilePath(QStringLiteral("../cli/frayline-cli"));
    const QString nested =
        dir.absoluteFilePath(QStringLiteral("../../cli/%1/frayline-cli").arg(QFileInfo(applicationDir).fileName()));
    // The installed layout is checked first. isFile is false for a missing path or a directory;
    // when neither candidate is a file, the running executable is kept.
    if (QFileInfo(installed).isFile())
        chosen = installed;
    else if (QFileInfo(nested).isFile())
        chosen = nested;
    // cleanPath removes the ".." segments, so the printed path is direct.
    return QDir::toNativeSeparators(QDir::cleanPath(chosen));
}

} // namespace qv::headless

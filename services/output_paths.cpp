/*
 * Turns a user's output path template into a concrete file path for a render. resolveOutputPath
 * expands tokens such as {comp} or {date:format} in one regular-expression pass and anchors a
 * relative template to the context's base folder. It then strips a known extension and supplies a
 * name when only a folder is given. Last, it adds or removes the frame pattern depending on
 * whether the format is an image sequence, and appends the module's extension. uniqueOutputPath
 * numbers the name until outputExists finds nothing; for sequences it checks the first frame's
 * file. Token values pass through safeFileName, so they cannot add path separators.
 */
#include "services/output_paths.h"

#include "media/media_writer.h"
#include "services/output_module.h"
#include "services/services_text_p.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace qv::services {

namespace {

// Takes a non-const reference because optimize changes the expression; each caller runs it once,
// through a function-local static that the language initializes once across threads.
const QRegularExpression& optimized(QRegularExpression& expression)
{
    // Compiled here, once, so threads that share it only read.
    expression.optimize();
    return expression;
}

const QRegularExpression& tokenExpression()
{
    // Capture 1 holds the date format after the colon; "{date}" alone leaves it empty.
    static QRegularExpression expression(
        QStringLiteral("\\{(?:date(?::([^}]*))?|comp|project|width|height|fps|module)\\}"));
    static const QRegularExpression& compiled = optimized(expression);
    return compiled;
}

const QRegularExpression& framePatternExpression()
{
    // One or more "#" in brackets, such as "[#####]", marks where the frame number goes.
    static QRegularExpression expression(QStringLiteral("\\[#+\\]"));
    static const QRegularExpression& compiled = optimized(expression);
    return compiled;
}

QString frameRateText(const model::FrameRate& rate)
{
    // Three decimals with trailing zeros and dot trimmed: 30000/1001 gives "29.970", then "29.97",
    // and 25/1 gives "25".
    QString text = QString::number(double(rate.numerator) / double(rate.denominator), 'f', 3);
    while (text.contains(QLatin1Char('.')) && (text.endsWith(QLatin1Char('0')) || text.endsWith(QLatin1Char('.'))))
        text.chop(1);
    return text;
}

QString expandTokens(const QString& text, const OutputModule& module, const OutputPathContext& context)
{
    // An invalid context time means now, read once so every date token in one path agrees.
    const QDateTime time = context.time.isValid() ? context.time : QDateTime::currentDateTime();
    QString result;
    qsizetype done = 0;
    // One pass, so a value that happens to hold a token's text is taken as written.
    auto matches = tokenExpression().globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        // The literal text between tokens is copied unchanged.
        result += QStringView(text).mid(done, match.capturedStart() - done);
        done = match.capturedEnd();
        const QStringView token = match.capturedView();
        if (token.startsWith(QLatin1String("{date"))) {
            const QString format = match.captured(1);
            // The formatted date is cleaned too, so a format such as "HH:mm" gives "14_05" rather
            // than a colon in the name.
            result += safeFileName(time.toString(format.isEmpty() ? QStringLiteral("yyyy-MM-dd") : format));
        } else if (token == QLatin1String("{comp}")) {
            result += safeFileName(context.compName);
        } else if (token == QLatin1String("{project}")) {
            result += safeFileName(context.projectName.isEmpty() ? QStringLiteral("Untitled") : context.projectName);
        } else if (token == QLatin1String("{width}")) {
            result += QString::number(context.size.width());
        } else if (token == QLatin1String("{height}")) {
            result += QString::number(context.size.height());
        } else if (token == QLatin1String("{fps}")) {
            result += frameRateText(context.frameRate);
        } else {
            // The remaining alternative is {module}: the template name, or the summary for a
            // hand-made module.
            result += safeFileName(module.templateName.isEmpty() ? module.summary() : module.templateName);
        }
    }
    result += QStringView(text).mid(done);
    return result;
}

} // namespace

QList<QPair<QString, QString>> fileNameTokens()
{
    return {
        {QStringLiteral("{comp}"), serviceText("Composition name")},
        {QStringLiteral("{project}"), serviceText("Project name")},
        {QStringLiteral("{width}"), serviceText("Frame width")},
        {QStringLiteral("{height}"), serviceText("Frame height")},
        {QStringLiteral("{fps}"), serviceText("Frame rate")},
        {QStringLiteral("{module}"), serviceText("Output module name")},
        {QStringLiteral("{date}"), serviceText("Date (yyyy-MM-dd)")},
        {QStringLiteral("{date:yyyyMMdd_HHmm}"), serviceText("Date and time")},
        {QStringLiteral("[#####]"), serviceText("Frame number (image sequences)")},
    };
}

QString sanitizeFileName(const QString& text)
{
    // Trimmed first, so that a tab or line break at either end goes as white space rather than becoming "_".
    QString result = text.trimmed();
    // Each path separator, each character Windows forbids in names, and each control character
    // becomes "_", so the length is kept.
    for (QChar& c : result) {
        switch (c.unicode()) {
        case '\\':
        case '/':
        case ':':
        case '*':
        case '?':
        case '"':
        case '<':
        case '>':
        case '|':
            c = QLatin1Char('_');
            break;
        default:
            if (c.category() == QChar::Other_Control)
                c = QLatin1Char('_');
            break;
        }
    }
    return result;
}

QString safeFileName(const QString& text)
{
    const QString value = sanitizeFileName(text);
    // A name of dots only would climb out of, or stay in, the folder instead of naming a file.
    const bool onlyDots =
        !value.isEmpty() && std::all_of(value.cbegin(), value.cend(), [](QChar c) { return c == QLatin1Char('.'); });
    // For example ".." becomes "_"; an empty value stays empty.
    return onlyDots ? QStringLiteral("_") : value;
}

QStringList knownOutputExtensions()
{
    // Lower case, because resolveOutputPath lowers the extension before comparing.
    static const QStringList extensions{
        QStringLiteral("mp4"), QStringLiteral("m4v"),  QStringLiteral("mov"), QStringLiteral("png"),
        QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("tif"), QStringLiteral("tiff"),
        QStringLiteral("gif"), QStringLiteral("wav"),  QStringLiteral("m4a"),
    };
    return extensions;
}

QString resolveOutputPath(const QString& pathTemplate, const OutputModule& module, const OutputPathContext& context)
{
    const QString trimmed = QDir::fromNativeSeparators(pathTemplate.trimmed());
    // A blank template gives an empty path, which outputExists reports as absent.
    if (trimmed.isEmpty())
        return {};

    // Whether the path is relative is the template's own say: an empty value in front must not make it absolute.
    QString path = expandTokens(trimmed, module, context);
    if (!QDir::isAbsolutePath(trimmed)) {
        const QString base =
            context.baseFolder.isEmpty() ? QDir::currentPath() : QDir::fromNativeSeparators(context.baseFolder);
        // A relative template joins the base folder, or the process's current folder when none is
        // given.
        path = QDir(base).absolutePath() + QLatin1Char('/') + path;
    }
    // Cleaning drops a trailing "/", which says the template names only a folder.
    const bool folderOnly = path.endsWith(QLatin1Char('/'));
    path = QDir::cleanPath(path);
    if (folderOnly && !path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');

    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // The folder keeps its trailing slash; the name is what follows it.
    const QString folder = path.left(slash + 1);
    QString name = path.mid(slash + 1);

    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // With dot >= 1, a name such as ".mp4" stays whole; "clip.MOV" loses ".MOV", while "clip.v2"
    // keeps its suffix.
    if (dot >= 1 && knownOutputExtensions().contains(name.mid(dot + 1).toLower()))
        name.truncate(dot);
    // A folder-only template falls back to the composition name, then to "Render".
    if (name.isEmpty()) {
        name = safeFileName(context.compName);
        if (name.isEmpty())
            name = QStringLiteral("Render");
    }

    if (isImageSequence(module.format)) {
        // A sequence without a frame pattern gets one, so "shot" becomes "shot_[#####]".
        if (!name.contains(framePatternExpression()))
            name += QStringLiteral("_[#####]");
    } else {
        // Other formats write one file, so every frame pattern is dropped.
        name.remove(framePatternExpression());
        if (name.isEmpty())
            name = QStringLiteral("Render");
    }
    return folder + name + QLatin1Char('.') + module.fileExtension();
}

bool outputExists(const QString& path, const OutputModule& module, qint64 firstFrame)
{
    if (path.isEmpty())
        return false;
    if (isImageSequence(module.format))
        return QFileInfo::exists(media::sequenceFramePath(path, firstFrame));
    return QFileInfo::exists(path);
}

QString uniqueOutputPath(const QString& path, const OutputModule& module, qint64 firstFrame)
{
    if (!outputExists(path, module, firstFrame))
        return path;

    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString folder = path.left(slash + 1);
    const QString name = path.mid(slash + 1);
    // The number goes before the frame pattern if there is one, otherwise before the extension.
    qsizetype split = name.indexOf(QLatin1Char('['));
    if (split < 0)
        split = name.lastIndexOf(QLatin1Char('.'));
    if (split < 0)
        split = name.size();
    QString stem = name.left(split);
    const QString rest = name.mid(split);
    QString separator;
    // Trailing separators move after the number, so "shot_[#####].png" becomes
    // "shot_1_[#####].png" and "clip.mp4" becomes "clip_1.mp4".
    while (!stem.isEmpty() && QStringLiteral("_-. ").contains(stem.back())) {
        separator.prepend(stem.back());
        stem.chop(1);
    }

    // Tries _1 up to _99999 in order, checking each on disk.
    for (int n = 1; n <= 99999; ++n) {
        const QString candidate = folder + stem + QLatin1Char('_') + QString::number(n) + separator + rest;
        if (!outputExists(candidate, module, firstFrame))
            return candidate;
    }
    // Every variant is taken: no path rather than one that would overwrite.
    return {};
}

} // namespace qv::services

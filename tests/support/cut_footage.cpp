/*
 * Builds a video cut short by writing the whole fixture under a side name and, for MP4 and MOV,
 * copying it through ffmpeg with faststart. It then keeps the leading fraction of the resulting
 * bytes at the requested path. Every temporary file is removed before the cut is written, and each
 * failure sets the error text and returns false.
 */
#include "support/cut_footage.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <cmath>

namespace qv::test {

namespace {

// Stores the text only when an error pointer was given, and returns false so callers can fail in a
// single return statement.
bool cutFootageFailure(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

bool writeCutVideo(const QString& path, const VideoFixture& fixture, double keptFraction, QString* error)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    const QString whole = path + QStringLiteral(".whole.") + suffix;
    if (!writeVideo(whole, fixture, error))
        return false;
    QString source = whole;
    // Other suffixes keep the whole file as the source, with no remux.
    if (suffix == QLatin1String("mp4") || suffix == QLatin1String("mov")) {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        if (program.isEmpty())
            return cutFootageFailure(error, QStringLiteral("ffmpeg is not installed (Debian package ffmpeg)"));
        source = path + QStringLiteral(".front.") + suffix;
        QProcess process;
        process.start(program, {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                                QStringLiteral("-i"), whole, QStringLiteral("-c"), QStringLiteral("copy"),
                                QStringLiteral("-movflags"), QStringLiteral("+faststart"), source});
        // A run that times out after 30 seconds and a nonzero exit code both count as failure.
        if (!process.waitForFinished(30000) || process.exitCode() != 0)
            return cutFootageFailure(error, QStringLiteral("ffmpeg could not move the index to the front: ") +
                                                QString::fromUtf8(process.readAllStandardError()));
    }
    const QByteArray bytes = readBytes(source);
    QFile::remove(whole);
    QFile::remove(source);
    if (bytes.isEmpty())
        return cutFootageFailure(error, QStringLiteral("cannot read ") + source);
    // The kept length is rounded to the nearest byte: 1001 bytes at 0.5 keep 501, since llround
    // rounds halves away from zero.
    const qsizetype kept = qsizetype(std::llround(double(bytes.size()) * keptFraction));
    if (!writeText(path, bytes.left(kept)))
        return cutFootageFailure(error, QStringLiteral("cannot write ") + path);
    return true;
}

} // namespace qv::test

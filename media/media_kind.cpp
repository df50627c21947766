/*
 * Sorts footage paths into video, image, audio or unknown by their lower-cased suffix alone,
 * without opening the file. Each list function builds a new list on every call. mediaKindForPath
 * keeps its own copies and tests video, then image, then audio, so a suffix listed twice would
 * take the first kind.
 */
#include "media/media_kind.h"

#include <QFileInfo>

namespace qv::media {

QStringList videoSuffixes()
{
    return {QStringLiteral("mp4"),  QStringLiteral("mov"), QStringLiteral("m4v"),  QStringLiteral("mkv"),
            QStringLiteral("webm"), QStringLiteral("avi"), QStringLiteral("mxf"),  QStringLiteral("mpg"),
            QStringLiteral("mpeg"), QStringLiteral("mts"), QStringLiteral("m2ts"), QStringLiteral("wmv"),
            QStringLiteral("flv"),  QStringLiteral("3gp"), QStringLiteral("ogv")};
}

QStringList imageSuffixes()
{
    return {QStringLiteral("png"), QStringLiteral("jpg"),  QStringLiteral("jpeg"),
            QStringLiteral("tif"), QStringLiteral("tiff"), QStringLiteral("webp"),
            QStringLiteral("bmp"), QStringLiteral("gif"),  QStringLiteral("svg")};
}

QStringList audioSuffixes()
{
    return {QStringLiteral("wav"),  QStringLiteral("mp3"), QStringLiteral("aac"),  QStringLiteral("m4a"),
            QStringLiteral("flac"), QStringLiteral("ogg"), QStringLiteral("opus"), QStringLiteral("aif"),
            QStringLiteral("aiff"), QStringLiteral("wma")};
}

int mediaKindForPath(const QString& path)
{
    // QFileInfo::suffix is the text after the last dot, so "clip.final.MOV" gives "mov" and a name
    // without a dot gives an empty suffix.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix.isEmpty())
        return UnknownMedia;
    // These are built once, on the first call, and reused by every later call.
    static const QStringList video = videoSuffixes();
    static const QStringList image = imageSuffixes();
    static const QStringList audio = audioSuffixes();
    if (video.contains(suffix))
        return VideoMedia;
    if (image.contains(suffix))
        return ImageMedia;
    if (audio.contains(suffix))
        return AudioMedia;
    return UnknownMedia;
}

bool isSvgPath(const QString& path)
{
    // The comparison ignores case, so "logo.SVG" counts without lower-casing a copy.
    return QFileInfo(path).suffix().compare(QLatin1String("svg"), Qt::CaseInsensitive) == 0;
}

} // namespace qv::media

#include "services/settings.h"

#include "model/timecode.h"
#include "services/physical_memory.h"

#include <QFileInfo>
#include <QSettings>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <limits>

namespace qv::services::settings {

namespace {

const QString kAutosaveEnabled = QStringLiteral("autosave/enabled");
const QString kAutosaveInterval = QStringLiteral("autosave/intervalMinutes");
const QString kAutosaveCopies = QStringLiteral("autosave/copies");
const QString kCacheMemory = QStringLiteral("previews/cacheMemoryMb");
const QString kPreviewThreads = QStringLiteral("performance/previewThreads");
const QString kAdaptiveResolution = QStringLiteral("previews/adaptiveResolution");
const QString kAudioOutputDevice = QStringLiteral("audio/outputDevice");
const QString kOutputFolder = QStringLiteral("output/defaultFolder");
const QString kOutputTemplate = QStringLiteral("output/defaultTemplate");
const QString kSequenceFps = QStringLiteral("import/sequenceFps");
const QString kStillDuration = QStringLiteral("import/stillDuration");
const QString kRecentProjects = QStringLiteral("session/recentProjects");
const QString kPostponedRecoveries = QStringLiteral("session/postponedRecoveries");

constexpr qint64 kMebibyte = 1048576;
constexpr qint64 kGibibyte = 1024 * kMebibyte;
constexpr int kMaxPreviewThreads = 64;
constexpr int kMaxRecentProjects = 12;

QVariant read(const QString& key, const QVariant& fallback)
{
    return QSettings().value(key, fallback);
}

void write(const QString& key, const QVariant& value)
{
    QSettings().setValue(key, value);
}

// INI files hand every value back as text; text that is not a number reads as 0, as the getters promise.
qint64 readInteger(const QString& key, qint64 fallback)
{
    return read(key, fallback).toLongLong();
}

int readInt(const QString& key, int fallback)
{
    return int(std::clamp<qint64>(readInteger(key, fallback), std::numeric_limits<int>::min(),
                                  std::numeric_limits<int>::max()));
}

double readNumber(const QString& key, double fallback)
{
    const double value = read(key, fallback).toDouble();
    return std::isfinite(value) ? value : 0.0;
}

bool readBool(const QString& key, bool fallback)
{
    const QVariant value = read(key, fallback);
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    const QString text = value.toString().trimmed();
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    bool ok = false;
    const qint64 number = text.toLongLong(&ok);
    return ok && number != 0;
}

} // namespace

bool autosaveEnabled()
{
    return readBool(kAutosaveEnabled, true);
}

void setAutosaveEnabled(bool enabled)
{
    write(kAutosaveEnabled, enabled);
}

int autosaveIntervalMinutes()
{
    return std::clamp(readInt(kAutosaveInterval, 5), 1, 120);
}

void setAutosaveIntervalMinutes(int minutes)
{
    write(kAutosaveInterval, minutes);
}

int autosaveCopies()
{
    return std::clamp(readInt(kAutosaveCopies, 5), 1, 50);
}

void setAutosaveCopies(int copies)
{
    write(kAutosaveCopies, copies);
}

qint64 previewCacheBytes()
{
    return previewCacheBytesFor(readInteger(kCacheMemory, 0), totalPhysicalMemory());
}

void setPreviewCacheMemoryMb(int mebibytes)
{
    write(kCacheMemory, std::max(mebibytes, 0));
}

qint64 previewCacheBytesFor(qint64 storedMebibytes, qint64 physicalMemory)
{
    const qint64 limit = std::numeric_limits<qint64>::max() / kMebibyte;
    const qint64 wanted = storedMebibytes < 1 ? 4 * kGibibyte : std::min(storedMebibytes, limit) * kMebibyte;
    const qint64 cap = physicalMemory > 0 ? physicalMemory / 2 : 2 * kGibibyte;
    return std::max(std::min(wanted, cap), 64 * kMebibyte);
}

int previewThreads()
{
    return previewThreadsFor(readInt(kPreviewThreads, 0), QThread::idealThreadCount());
}

void setPreviewThreads(int threads)
{
    write(kPreviewThreads, std::max(threads, 0));
}

int previewThreadsFor(int stored, int idealThreadCount)
{
    if (stored < 1)
        return std::max(idealThreadCount - 1, 1);
    return std::min(stored, kMaxPreviewThreads);
}

Resolution adaptiveResolution()
{
    const QString name = read(kAdaptiveResolution, QStringLiteral("quarter")).toString();
    if (name == QLatin1String("off"))
        return ResolutionFull;
    Resolution resolution = ResolutionQuarter;
    if (!resolutionFromName(name, &resolution) || resolution == ResolutionAuto)
        return ResolutionQuarter;
    return resolution;
}

void setAdaptiveResolution(Resolution resolution)
{
    const bool off = resolution == ResolutionAuto || resolution == ResolutionFull;
    write(kAdaptiveResolution, off ? QStringLiteral("off") : resolutionName(resolution));
}

QString audioOutputDevice()
{
    return read(kAudioOutputDevice, QString()).toString();
}

void setAudioOutputDevice(const QString& device)
{
    write(kAudioOutputDevice, device);
}

QString outputDefaultFolder()
{
    return read(kOutputFolder, QString()).toString();
}

QString outputDefaultTemplate()
{
    return read(kOutputTemplate, QString()).toString();
}

void setOutputDefaultTemplate(const QString& templateName)
{
    write(kOutputTemplate, templateName);
}

void setOutputDefaultFolder(const QString& folder)
{
    write(kOutputFolder, folder);
}

qv::model::FrameRate importSequenceFps()
{
    double fps = readNumber(kSequenceFps, 30);
    if (fps <= 0)
        fps = 30;
    const qv::model::FrameRate rate = qv::model::frameRateFromNumber(fps);
    if (rate.numerator < 1 || rate.denominator < 1)
        return qv::model::FrameRate{30, 1};
    return rate;
}

void setImportSequenceFps(double framesPerSecond)
{
    write(kSequenceFps, framesPerSecond);
}

double importStillDuration()
{
    return std::max(readNumber(kStillDuration, 0), 0.0);
}

void setImportStillDuration(double seconds)
{
    write(kStillDuration, std::max(seconds, 0.0));
}

QStringList recentProjects()
{
    QStringList existing = read(kRecentProjects, QStringList()).toStringList();
    existing.removeIf([](const QString& path) { return !QFileInfo::exists(path); });
    return existing;
}

void addRecentProject(const QString& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const QStringList stored = read(kRecentProjects, QStringList()).toStringList();
    QStringList list = stored;
    // Exact comparison: on Linux Shot.qvfray and shot.qvfray are two projects.
    list.removeAll(absolute);
    list.prepend(absolute);
    while (list.size() > kMaxRecentProjects)
        list.removeLast();
    // Reopening the latest project changes nothing; a write would still lock, rewrite and sync the settings file.
    if (list != stored)
        write(kRecentProjects, list);
}

void clearRecentProjects()
{
    write(kRecentProjects, QStringList());
}

QString postponedRecovery(const QString& projectPath)
{
    return read(kPostponedRecoveries, QVariantMap()).toMap().value(projectPath).toString();
}

void setPostponedRecovery(const QString& projectPath, const QString& copyPath)
{
    const QVariantMap stored = read(kPostponedRecoveries, QVariantMap()).toMap();
    QVariantMap map = stored;
    if (copyPath.isEmpty())
        map.remove(projectPath);
    else
        map.insert(projectPath, copyPath);
    // Most opens have nothing to end; the settings file is then left as it is.
    if (map != stored)
        write(kPostponedRecoveries, map);
}

} // namespace qv::services::settings

/*
 * Reads and writes the application's settings, each call through a new default QSettings, and
 * turns whatever the store holds into a value in range: numbers that do not parse read as 0, then
 * each getter clamps or falls back to its default. Every write ends in finishWrite. It syncs the
 * store and, only when the outcome differs from the shared failing state, probes the folder for
 * the system's reason and reports a new failure once through the installed reporter. The
 * recent-project list and the postponed-recovery map are written back only when they change.
 */
#include "services/settings.h"

#include "core/file_writing.h"
#include "model/timecode.h"
#include "services/physical_memory.h"
#include "services/services_text_p.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSettings>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <limits>

namespace qv::services::settings {

namespace {

// Each key names one entry of the default store; a renamed key leaves the value stored under the
// old name unread, and its getter returns the default.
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
// The length addRecentProject trims the stored list to; recentProjects can return fewer, since it
// drops missing files.
constexpr int kMaxRecentProjects = 12;

QVariant read(const QString& key, const QVariant& fallback)
{
    // The fallback comes back only when the key is absent; a present key with bad text goes
    // through the reader's own conversion instead.
    return QSettings().value(key, fallback);
}

// State shared by every writing thread; the mutex guards both the reporter and the failing flag.
struct WriteFailures
{
    QMutex mutex;
    WriteFailureReporter reporter;
    // Set by a failed write, cleared by one that succeeds: a full disk is said once, not at every write.
    bool failing = false;
};

WriteFailures& writeFailures()
{
    // A function-local static, built on first use; its construction is thread-safe under the C++11
    // rules.
    static WriteFailures failures;
    return failures;
}

// QSettings says only that the file could not be written. The system's reason comes from writing a file of about
// the same size beside it, or in the nearest folder that is there, which is then removed. Empty when that worked.
QString writeProblem(const QString& file)
{
    const QFileInfo info(file);
    QString folder = info.absolutePath();
    // Climbs to the nearest existing ancestor, and ends at the root, which is its own
    // absolutePath. For a file /a/b/s.ini where only /a exists, the probe lands in /a.
    while (!QFileInfo::exists(folder) && QFileInfo(folder).absolutePath() != folder)
        folder = QFileInfo(folder).absolutePath();
    // The process id in the name keeps two processes probing the same file from writing one probe;
    // the leading dot hides it on Unix-like systems.
    const QString probe = QDir(folder).filePath(
        QStringLiteral(".%1.%2.check").arg(info.fileName(), QString::number(QCoreApplication::applicationPid())));
    QString reason;
    // The probe is the settings file's size plus 4096 bytes, so a disk with a little room left
    // refuses it as it refused the real write; on failure the reason writeNewFile gave is
    // returned.
    if (!core::writeNewFile(probe, QByteArray(qsizetype(info.size()) + 4096, '\n'), &reason))
        return reason;
    QFile::remove(probe);
    return QString();
}

// INI files hand every value back as text; text that is not a number reads as 0, as the getters promise.
qint64 readInteger(const QString& key, qint64 fallback)
{
    // The fallback goes in as a qint64, so an absent key returns it unchanged.
    return read(key, fallback).toLongLong();
}

int readInt(const QString& key, int fallback)
{
    // Out-of-range values are pinned rather than wrapped: a stored 5000000000 reads as INT_MAX,
    // which autosaveIntervalMinutes then clamps to 120.
    return int(std::clamp<qint64>(readInteger(key, fallback), std::numeric_limits<int>::min(),
                                  std::numeric_limits<int>::max()));
}

double readNumber(const QString& key, double fallback)
{
    const double value = read(key, fallback).toDouble();
    // An infinite or NaN value reads as 0, which importSequenceFps then replaces with 30 and
    // importStillDuration keeps as 0.
    return std::isfinite(value) ? value : 0.0;
}

bool readBool(const QString& key, bool fallback)
{
    const QVariant value = read(key, fallback);
    // A native bool from the fallback or the store is taken as is. Text counts as true only as
    // "true" in any case or as a nonzero integer, so "yes", "false" and empty text all read false.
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

bool finishWrite(QSettings& store)
{
    store.sync();
    const bool written = store.status() != QSettings::AccessError;
    WriteFailures& failures = writeFailures();
    QMutexLocker lock(&failures.mutex);
    // Only a change of outcome does more: a success while not failing, or a failure already
    // reported, returns here without probing the disk.
    if (written != failures.failing)
        return written;
    const QString file = store.fileName();
    // The probe runs under the mutex, so two threads failing together probe and report once: the
    // second finds failing already set and returns above.
    const QString problem = writeProblem(file);
    if (written) {
        // A store with nothing to write says it succeeded too; only a folder that takes a file again ends the spell.
        if (problem.isEmpty())
            failures.failing = false;
        return written;
    }
    failures.failing = true;
    const WriteFailureReporter reporter = failures.reporter;
    // The reporter is copied and the lock dropped before it runs. A reporter that itself writes
    // settings then reaches finishWrite again without deadlocking on the non-recursive mutex.
    lock.unlock();
    if (reporter) {
        reporter(serviceText("The settings could not be saved to %1: %2")
                     .arg(QDir::toNativeSeparators(file),
                          problem.isEmpty() ? serviceText("the file cannot be replaced") : problem));
    }
    return written;
}

void writeValue(const QString& key, const QVariant& value)
{
    QSettings store;
    store.setValue(key, value);
    finishWrite(store);
}

void removeValue(const QString& key)
{
    QSettings store;
    store.remove(key);
    finishWrite(store);
}

void setWriteFailureReporter(WriteFailureReporter reporter)
{
    WriteFailures& failures = writeFailures();
    QMutexLocker lock(&failures.mutex);
    failures.reporter = std::move(reporter);
}

bool autosaveEnabled()
{
    return readBool(kAutosaveEnabled, true);
}

void setAutosaveEnabled(bool enabled)
{
    writeValue(kAutosaveEnabled, enabled);
}

int autosaveIntervalMinutes()
{
    return std::clamp(readInt(kAutosaveInterval, 5), 1, 120);
}

void setAutosaveIntervalMinutes(int minutes)
{
    writeValue(kAutosaveInterval, minutes);
}

int autosaveCopies()
{
    return std::clamp(readInt(kAutosaveCopies, 5), 1, 50);
}

void setAutosaveCopies(int copies)
{
    writeValue(kAutosaveCopies, copies);
}

qint64 previewCacheBytes()
{
    return previewCacheBytesFor(readInteger(kCacheMemory, 0), totalPhysicalMemory());
}

void setPreviewCacheMemoryMb(int mebibytes)
{
    // A negative request is stored as 0, the automatic budget.
    writeValue(kCacheMemory, std::max(mebibytes, 0));
}

qint64 previewCacheBytesFor(qint64 storedMebibytes, qint64 physicalMemory)
{
    // limit keeps the multiplication below qint64's maximum for any stored value.
    const qint64 limit = std::numeric_limits<qint64>::max() / kMebibyte;
    const qint64 wanted = storedMebibytes < 1 ? 4 * kGibibyte : std::min(storedMebibytes, limit) * kMebibyte;
    const qint64 cap = physicalMemory > 0 ? physicalMemory / 2 : 2 * kGibibyte;
    // Example: automatic on 16 GiB gives min(4 GiB, 8 GiB) = 4 GiB; 10 MiB stored is raised to the
    // 64 MiB floor; with memory unknown, the cap is 2 GiB. The floor wins over a cap below it.
    return std::max(std::min(wanted, cap), 64 * kMebibyte);
}

int previewThreads()
{
    return previewThreadsFor(readInt(kPreviewThreads, 0), QThread::idealThreadCount());
}

void setPreviewThreads(int threads)
{
    // Negative counts are stored as 0, the automatic setting.
    writeValue(kPreviewThreads, std::max(threads, 0));
}

int previewThreadsFor(int stored, int idealThreadCount)
{
    if (stored < 1)
        return std::max(idealThreadCount - 1, 1);
    // Example: automatic on 8 cores gives 7, on one core 1; a stored 100 gives 64.
    return std::min(stored, kMaxPreviewThreads);
}

Resolution adaptiveResolution()
{
    const QString name = read(kAdaptiveResolution, QStringLiteral("quarter")).toString();
    // Only the literal "off" means full; a name resolutionFromName rejects, and a stored auto,
    // fall back to quarter.
    if (name == QLatin1String("off"))
        return ResolutionFull;
    Resolution resolution = ResolutionQuarter;
    if (!resolutionFromName(name, &resolution) || resolution == ResolutionAuto)
        return ResolutionQuarter;
    return resolution;
}

void setAdaptiveResolution(Resolution resolution)
{
    // Auto and full both store "off", so an auto that was set reads back as full.
    const bool off = resolution == ResolutionAuto || resolution == ResolutionFull;
    writeValue(kAdaptiveResolution, off ? QStringLiteral("off") : resolutionName(resolution));
}

QString audioOutputDevice()
{
    return read(kAudioOutputDevice, QString()).toString();
}

void setAudioOutputDevice(const QString& device)
{
    writeValue(kAudioOutputDevice, device);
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
    writeValue(kOutputTemplate, templateName);
}

void setOutputDefaultFolder(const QString& folder)
{
    writeValue(kOutputFolder, folder);
}

qv::model::FrameRate importSequenceFps()
{
    double fps = readNumber(kSequenceFps, 30);
    // A zero or negative rate, including a non-finite one that readNumber turned into 0, becomes
    // 30.
    if (fps <= 0)
        fps = 30;
    const qv::model::FrameRate rate = qv::model::frameRateFromNumber(fps);
    // The converted fraction is checked too; one with a part below 1 becomes 30/1.
    if (rate.numerator < 1 || rate.denominator < 1)
        return qv::model::FrameRate{30, 1};
    return rate;
}

void setImportSequenceFps(double framesPerSecond)
{
    writeValue(kSequenceFps, framesPerSecond);
}

double importStillDuration()
{
    return std::max(readNumber(kStillDuration, 0), 0.0);
}

void setImportStillDuration(double seconds)
{
    writeValue(kStillDuration, std::max(seconds, 0.0));
}

QStringList recentProjects()
{
    QStringList existing = read(kRecentProjects, QStringList()).toStringList();
    existing.removeIf([](const QString& path) { return !QFileInfo::exists(path); });
    return existing;
}

void addRecentProject(const QString& path)
{
    // A relative path is resolved against the current working directory before it is compared and
    // stored.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // The stored list is used, missing files included, so those still hold places among the 12.
    const QStringList stored = read(kRecentProjects, QStringList()).toStringList();
    QStringList list = stored;
    // Exact comparison: on Linux Shot.qvfray and shot.qvfray are two projects.
    list.removeAll(absolute);
    list.prepend(absolute);
    while (list.size() > kMaxRecentProjects)
        list.removeLast();
    // Reopening the latest project changes nothing; a write would still lock, rewrite and sync the settings file.
    if (list != stored)
        writeValue(kRecentProjects, list);
}

void clearRecentProjects()
{
    writeValue(kRecentProjects, QStringList());
}

QString postponedRecovery(const QString& projectPath)
{
    // The map is keyed by the exact path string; the same project written in another form finds
    // nothing.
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
        writeValue(kPostponedRecoveries, map);
}

} // namespace qv::services::settings

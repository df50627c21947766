// The service settings: one getter and setter per key of the application's default QSettings, each with its default
// and range, and the list of recent projects. Nothing is cached: every call opens the store, so a value written
// anywhere is seen by the next read.
#pragma once

#include "model/frame_rate.h"
#include "services/resolution.h"

#include <QStringList>

#include <functional>

class QSettings;
class QVariant;

namespace qv::services::settings {

// Writes the store's pending changes to its file. A write the file system refused (a full disk, a folder that cannot
// be written) goes to the installed reporter with a message naming the file and the reason, once: later failures
// stay quiet until a write succeeds again. True when the file was written. Every writer of settings ends with this.
bool finishWrite(QSettings& store);
// One key of the default store, written and finished.
void writeValue(const QString& key, const QVariant& value);
// One key removed from the default store, finished like a write.
void removeValue(const QString& key);
// Each program shows the message its own way; none installed, failures stay unreported. Called on the writing thread.
using WriteFailureReporter = std::function<void(const QString& message)>;
void setWriteFailureReporter(WriteFailureReporter reporter);

bool autosaveEnabled();
void setAutosaveEnabled(bool enabled);
// 1 to 120.
int autosaveIntervalMinutes();
void setAutosaveIntervalMinutes(int minutes);
// 1 to 50.
int autosaveCopies();
void setAutosaveCopies(int copies);

// The preview cache's byte budget from the stored mebibytes (0 = automatic) and the installed memory.
qint64 previewCacheBytes();
void setPreviewCacheMemoryMb(int mebibytes);
// previewCacheBytes for a stored value and a memory size (0 = unknown).
qint64 previewCacheBytesFor(qint64 storedMebibytes, qint64 physicalMemory);

// Preview render threads: the stored count up to 64, or one less than the cores when automatic (0).
int previewThreads();
void setPreviewThreads(int threads);
// previewThreads for a stored value on a machine that reports idealThreadCount cores.
int previewThreadsFor(int stored, int idealThreadCount);

// What the preview drops to while the user drags; full when off.
Resolution adaptiveResolution();
void setAdaptiveResolution(Resolution resolution);

// An audio device identifier; empty is the system's default output.
QString audioOutputDevice();
void setAudioOutputDevice(const QString& device);

QString outputDefaultFolder();
void setOutputDefaultFolder(const QString& folder);

// The output module template new render queue items get; empty is the queue's own default.
QString outputDefaultTemplate();
void setOutputDefaultTemplate(const QString& templateName);

// The frame rate of imported image sequences.
qv::model::FrameRate importSequenceFps();
void setImportSequenceFps(double framesPerSecond);

// The duration of imported stills, in seconds; never negative.
double importStillDuration();
void setImportStillDuration(double seconds);

// The stored list, newest first, without the files that do not exist now (they stay stored).
QStringList recentProjects();
// Puts the absolute path at the front, once, and keeps at most 12 entries.
void addRecentProject(const QString& path);
void clearRecentProjects();

// A recovery offer the user put off while opening the project anyway: the auto-save copy that was offered, by the
// project's absolute path; empty when none stands. An empty copy path ends the project's entry.
QString postponedRecovery(const QString& projectPath);
void setPostponedRecovery(const QString& projectPath, const QString& copyPath);

} // namespace qv::services::settings

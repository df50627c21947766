// The session's footage service: import, maintenance of footage records, the provider, thumbnails and waveforms.
#pragma once

#include "media/audio_reader.h"
#include "model/id.h"
#include "services/footage_import.h"
#include "services/footage_maintenance.h"
#include "services/footage_thumbnails.h"
#include "services/op_result.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QSize>
#include <QString>

#include <memory>

namespace qv::model {
class ChangeSet;
class Project;
} // namespace qv::model

namespace qv::services {

class FootageProviderImpl;
class TaskManager;

// Lives on one thread (the manager's); every operation is called there.
class FootageManager : public QObject
{
    Q_OBJECT

public:
    // tasks may be null.
    FootageManager(model::Project* project, TaskManager* tasks, QObject* parent = nullptr);
    ~FootageManager() override;

    // Import in the background on a "fy-import" thread; value = the task id (0 without a task manager).
    OpResult importFiles(const QList<QString>& paths, const ImportOptions& options);
    // Console program: imports on the calling thread.
    ImportReport importFilesBlocking(const QList<QString>& paths, const ImportOptions& options);
    static QList<QString> importFileFilters();

    FootageProviderImpl* provider() const;
    // Drops every decoded frame and reader, and gives the frame buffer pool's memory back.
    void purgeCaches();
    // The project file's absolute folder, or empty for an untitled project.
    void setProjectFolder(const QString& folder);
    QString projectFolder() const;
    // Stops imports and jobs and waits for them; only the first call acts.
    void shutdown();

    OpResult setInterpretation(model::Id item, const FootageInterpretation& interpretation);
    QList<model::Id> missingFootage() const;
    // Footage whose file is there but cannot be read, in the snapshot's order.
    QList<model::Id> unreadableFootage() const;
    model::Id newCompositionFromFootage(model::Id item, model::Id folder);
    RelinkResult relink(model::Id item, const QString& path);
    OpResult reload(model::Id item);
    OpResult replace(model::Id item, const QString& path);
    // Also starts reading the headers of the files that are there, off this thread; the items whose file cannot be
    // read are marked when that ends (missingFootageChanged), those readable again are cleared.
    FootageStatus updateFootageStatus(bool recordUndo);
    // Waits for that header check and applies it at once: the console program answers only after it.
    void waitForFootageChecks();
    // Run before a render or a frame, without an undo step, over the footage the compositions use (nested ones
    // included) and nothing else, so its cost follows the composition, not the project: footage moved away renders as
    // missing and footage back renders again, as the status check has it; a file whose size or modification time
    // differs from the one last probed was replaced, and is done as reload does it (probed again, its readers and
    // decoded frames dropped, so picture and sound come whole from the new file), or marked unreadable with the reason.
    FootageStatus refreshFootageFiles(const QList<model::Id>& compositions);

    // Answered later through thumbnailReady, never inside the call.
    void requestThumbnail(model::Id itemId, const QSize& size);
    QImage cachedThumbnail(model::Id itemId, const QSize& size) const;
    // Answered later through waveformReady.
    void requestWaveform(model::Id itemId, int samplesPerBucket);
    void setCompositionRenderer(CompositionRenderer renderer);

signals:
    void importFinished(const qv::services::ImportReport& report);
    void thumbnailReady(qv::model::Id itemId, const QSize& size, const QImage& image);
    void thumbnailInvalidated(qv::model::Id itemId);
    void waveformReady(qv::model::Id itemId, int samplesPerBucket, const QList<qv::media::AudioPeak>& peaks);
    void footageWarning(qv::model::Id itemId, const QString& path, const QString& message);
    void missingFootageChanged();

private:
    void onProjectChanged(const model::ChangeSet& change);

    class Private;
    friend class Private;
    std::unique_ptr<Private> d;
};

} // namespace qv::services

// render_video around the render queue: the template an output file's extension picks, the queue's own items kept
// aside while the tool's item renders, and the answer made from the rendered item.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace qv::services {
struct OutputModule;
class RenderQueue;
struct RenderItem;
struct RenderRange;
} // namespace qv::services

namespace qv::headless {

// "mov", "png", "gif" and "wav" have templates of their own; anything else renders as "H.264 High Quality".
QString templateForExtension(const QString& extension);
// The output file name's extension in lower case; empty when it has none.
QString outputSuffix(const QString& path);
// The template a render takes when it names none: "H.264 High Quality" when its output object names a format, else
// the extension's; empty for .jpg, .jpeg, .tif and .tiff, which render as JPEG or TIFF sequences without a template.
QString defaultTemplate(const QString& outputPath, bool outputNamesFormat);

// The queue's items and whether it was modified, taken when made.
class SavedRenderQueue
{
public:
    explicit SavedRenderQueue(services::RenderQueue* queue);

    // Puts the items back and, when the queue was unmodified, leaves it clean. A running queue refuses to load, so
    // while a run goes on they come back once it has ended; until then the queue is left modified, so a save in
    // between cannot pass for the real queue. False when the items are not back yet.
    bool restore();

private:
    services::RenderQueue* m_queue;
    QJsonArray m_items;
    bool m_wasModified;
};

// The encoder the render log names (the last "Encoder: " line) and its "Warning: " and "Error: " lines.
struct RenderLogSummary
{
    QString encoder;
    QStringList warnings;
};
RenderLogSummary summarizeRenderLog(const QStringList& log);

// The answer's warning for a caller who asked for alpha that the module's format or codec cannot write.
QString alphaDroppedWarning(const services::OutputModule& module);

// The answer for an item the queue rendered: what the file holds, read back where the module alone cannot tell.
QJsonObject renderVideoAnswer(const services::RenderItem& item, const services::RenderRange& range,
                              const RenderLogSummary& log);

} // namespace qv::headless

// Numbered still files read as one footage item: detection, naming and frame reads.
#pragma once

#include "media/frame_request.h"

#include <QList>
#include <QMap>
#include <QString>

#include <memory>

namespace qv::media {

class DecodeCache;

struct SequenceInfo
{
    QString folder; // absolute
    QString prefix;
    QString suffix; // with the extension
    int digits = 0; // zero-padded width; 0 when the numbers are not padded
    qint64 first = 0;
    qint64 last = -1;
    QMap<qint64, QString> frames; // number to file name
    QList<qint64> missing;        // ascending; empty when more than a million are absent

    // "shot_[0001-0240].png"; the file name for a single frame.
    QString displayName() const;
    // Empty when the number has no file.
    QString framePath(qint64 number) const;
    void updateRange();
};

// A file name split around its last run of digits.
struct NumberedName
{
    QString name;
    QString prefix;
    QString suffix;
    QString digitText;
    qint64 number = 0;
    bool hasNumber = false;
};

NumberedName splitNumberedName(const QString& name);
// The series the file belongs to; a one-frame series for a lone file; the default info for a missing one.
SequenceInfo detectImageSequence(const QString& path);
// The series among candidates of one folder, in ascending order of digit width.
QList<SequenceInfo> groupSequences(const QString& folder, const QList<NumberedName>& candidates);

// Reads frames by index from the first; a missing number delivers the nearest earlier frame. Safe to
// call from several threads.
class SequenceReader
{
public:
    explicit SequenceReader(const SequenceInfo& info, DecodeCache* cache = nullptr);
    ~SequenceReader();
    SequenceReader(const SequenceReader&) = delete;
    SequenceReader& operator=(const SequenceReader&) = delete;

    FrameResult readFrame(qint64 index, const ReadOptions& options);

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace qv::media

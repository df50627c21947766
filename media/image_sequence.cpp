/*
 * Groups numbered still files in one folder into sequences and reads their frames.
 * detectImageSequence splits the chosen name around its last digit run, lists siblings with the
 * same extension, prefix and suffix, and lets groupSequences split them by zero-padding width into
 * maps from number to file name. updateRange then derives first, last and the missing numbers.
 * SequenceReader reads frames by offset from first, substitutes the nearest earlier file for a
 * gap, and shares decoded frames through a DecodeCache keyed by the first frame's size.
 */
#include "media/image_sequence.h"

#include "media/decode_cache.h"
#include "media/file_key.h"
#include "media/image_probe.h"
#include "media/still_decoder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>

#include <algorithm>
#include <set>

namespace qv::media {

namespace {

constexpr qint64 kMaxMissing = 1000000;
// Eighteen digits always fit in qint64, so a longer digit run is treated as no number.
constexpr int kMaxDigits = 18;

QString padded(qint64 number, int digits)
{
    // A width of 0 is raised to 1, so an unpadded series prints plain numbers: 7 at 4 digits is
    // "0007", and at 0 digits it is "7".
    return QStringLiteral("%1").arg(number, std::max(1, digits), 10, QLatin1Char('0'));
}

} // namespace

QString SequenceInfo::displayName() const
{
    if (frames.isEmpty())
        return QString();
    if (frames.size() == 1 && first == last)
        return frames.first();
    return QStringLiteral("%1[%2-%3]%4").arg(prefix, padded(first, digits), padded(last, digits), suffix);
}

QString SequenceInfo::framePath(qint64 number) const
{
    const auto it = frames.constFind(number);
    if (it == frames.constEnd())
        return QString();
    return QDir(folder).filePath(*it);
}

void SequenceInfo::updateRange()
{
    if (frames.isEmpty())
        return;
    first = frames.firstKey();
    last = frames.lastKey();
    missing.clear();
    // This counts the absent numbers. Frames 1, 2 and 5 span 5 numbers with 3 present, so 2 are
    // missing, and the loop below lists 3 and 4.
    if ((last - first + 1) - frames.size() > kMaxMissing)
        return;
    qint64 expected = first;
    for (auto it = frames.keyBegin(); it != frames.keyEnd(); ++it) {
        for (; expected < *it; ++expected)
            missing.append(expected);
        expected = *it + 1;
    }
}

NumberedName splitNumberedName(const QString& name)
{
    NumberedName result;
    result.name = name;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot at index 0, as in ".0001", or no dot at all means there is no extension.
    const QString base = dot < 1 ? name : name.left(dot);
    const QString extension = dot < 1 ? QString() : name.mid(dot);

    qsizetype end = base.size();
    // Skips trailing non-digits, then walks back over the digits. "shot_v2_0012.png" gives prefix
    // "shot_v2_", digits "0012", number 12 and suffix ".png". "take3b.exr" gives prefix "take" and
    // suffix "b.exr".
    while (end > 0 && !base.at(end - 1).isDigit())
        --end;
    qsizetype start = end;
    while (start > 0 && base.at(start - 1).isDigit())
        --start;
    const qsizetype length = end - start;
    if (length > 0 && length <= kMaxDigits) {
        result.digitText = base.mid(start, length);
        bool ok = false;
        // Non-ASCII digits pass isDigit but not toLongLong: such a name has no number.
        const qint64 number = result.digitText.toLongLong(&ok);
        if (ok) {
            result.hasNumber = true;
            result.prefix = base.left(start);
            result.suffix = base.mid(end) + extension;
            result.number = number;
            return result;
        }
        result.digitText.clear();
    }
    result.prefix = base;
    result.suffix = extension;
    return result;
}

QList<SequenceInfo> groupSequences(const QString& folder, const QList<NumberedName>& candidates)
{
    std::set<int> widths;
    std::set<int> padWidths;
    for (const NumberedName& c : candidates) {
        const int w = int(c.digitText.size());
        widths.insert(w);
        if (w > 1 && c.digitText.startsWith(QLatin1Char('0')))
            padWidths.insert(w);
    }
    // With a single width, every candidate shares one group. Otherwise a zero-padded number is
    // keyed by its own width, and an unpadded one joins the widest padded width not longer than
    // itself, or else group 0. Among "a_01", "a_02" and "a_100" the padded widths are {2}, so
    // "a_100" joins group 2. "a_1" and "a_10" have no padded width and fall in group 0.
    const auto groupOf = [&](const NumberedName& c) {
        if (widths.size() == 1)
            return *widths.begin();
        const int w = int(c.digitText.size());
        if (w > 1 && c.digitText.startsWith(QLatin1Char('0')))
            return w;
        int group = 0;
        for (const int p : padWidths) {
            if (p <= w)
                group = p;
        }
        return group;
    };

    QMap<int, SequenceInfo> groups; // ordered by width
    for (const NumberedName& c : candidates) {
        const int width = groupOf(c);
        auto it = groups.find(width);
        if (it == groups.end()) {
            SequenceInfo info;
            info.folder = folder;
            // A group's prefix and suffix spelling come from its first candidate. A later
            // candidate with the same number replaces the earlier file name.
            info.prefix = c.prefix;
            info.suffix = c.suffix;
            info.digits = width;
            it = groups.insert(width, info);
        }
        it->frames.insert(c.number, c.name);
    }
    QList<SequenceInfo> result;
    for (SequenceInfo& info : groups) {
        info.updateRange();
        result.append(info);
    }
    return result;
}

SequenceInfo detectImageSequence(const QString& path)
{
    const QFileInfo file(path);
    if (!file.exists() || !file.isFile())
        return SequenceInfo();
    const NumberedName parsed = splitNumberedName(file.fileName());
    SequenceInfo single;
    single.folder = file.absolutePath();
    single.prefix = parsed.prefix;
    single.suffix = parsed.suffix;
    single.digits = parsed.hasNumber ? int(parsed.digitText.size()) : 0;
    // An unnumbered file is stored under number 0 with digits 0.
    single.frames.insert(parsed.hasNumber ? parsed.number : 0, file.fileName());
    single.updateRange();
    if (!parsed.hasNumber)
        return single;

    const QDir dir(single.folder);
    const QStringList names =
        dir.entryList({QStringLiteral("*.") + file.suffix()}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    QList<NumberedName> candidates;
    for (const QString& name : names) {
        NumberedName n = splitNumberedName(name);
        // The prefix must match exactly, but the suffix is compared ignoring case.
        if (n.hasNumber && n.prefix == parsed.prefix && n.suffix.compare(parsed.suffix, Qt::CaseInsensitive) == 0)
            candidates.append(std::move(n));
    }
    for (const SequenceInfo& group : groupSequences(single.folder, candidates)) {
        const auto it = group.frames.constFind(parsed.number);
        // Several groups can hold the same number at different widths, so a group is accepted only
        // when its entry for that number is this very file.
        if (it != group.frames.constEnd() && it->compare(file.fileName(), Qt::CaseInsensitive) == 0)
            return group;
    }
    return single;
}

class SequenceReader::Private
{
public:
    SequenceInfo info;
    DecodeCache* cache = nullptr;
    QMutex mutex;
    QSize referenceSize;
    bool referenceKnown = false;
};

SequenceReader::SequenceReader(const SequenceInfo& info, DecodeCache* cache) : d(std::make_unique<Private>())
{
    d->info = info;
    // A null cache selects the shared one; ReadOptions decides per read whether the cache is used.
    d->cache = cache ? cache : DecodeCache::shared();
}

SequenceReader::~SequenceReader() = default;

FrameResult SequenceReader::readFrame(qint64 index, const ReadOptions& options)
{
    FrameResult result;
    const SequenceInfo& info = d->info;
    if (info.frames.isEmpty()) {
        result.error = QCoreApplication::translate("qv::media", "The image sequence is empty.");
        return result;
    }
    // Indices are clamped to the range: -5 reads the first frame, and anything past last - first
    // reads the last.
    const qint64 i = std::clamp<qint64>(index, 0, info.last - info.first);
    qint64 n = info.first + i;
    bool substituted = false;
    if (!info.frames.contains(n)) {
        substituted = true;
        // The first number is always present, so an earlier frame exists.
        auto it = info.frames.lowerBound(n);
        --it;
        n = it.key();
    }
    const QString path = info.framePath(n);

    DecodeCache::Key key;
    const bool caching = options.useCache && d->cache;
    if (caching) {
        QSize reference;
        {
            QMutexLocker lock(&d->mutex);
            if (!d->referenceKnown) {
                // The first frame is probed once, under the mutex, so concurrent readers wait for
                // that one probe. Every frame's cache key uses this reference size, not the
                // frame's own size.
                d->referenceSize = probeImage(info.framePath(info.first)).size;
                d->referenceKnown = true;
            }
            reference = d->referenceSize;
        }
        const QSize t = reducedSize(reference, options.divisor);
        key = DecodeCache::Key{
            fileKeyHash(fileKey(path)), 0, 0, t.width(), t.height(), alphaKey(options.alphaMode, options.matte)};
        core::FrameBuffer cached;
        // An invalid reference size, for instance when the first frame cannot be read, skips the
        // lookup.
        if (t.isValid() && d->cache->get(key, &cached)) {
            result.frame = cached;
            result.frameIndex = n - info.first;
            result.substituted = substituted;
            return result;
        }
    }

    result = decodeStill(path, options, QSize());
    if (!result.error.isEmpty() || result.frame.isNull()) {
        result.frameIndex = -1;
        return result;
    }
    result.frameIndex = n - info.first;
    result.substituted = substituted;
    // Only a decode matching the key's size is stored, so a frame whose size differs from the
    // reference is decoded every time instead of cached.
    if (caching && result.frame.width() == key.width && result.frame.height() == key.height)
        d->cache->put(key, result.frame);
    return result;
}

} // namespace qv::media

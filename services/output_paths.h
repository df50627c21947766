// Output file names: the file-name tokens, the expansion of an item's path template into the file it writes, the
// file-name sanitiser and the numbered variants used when the output already exists.
#pragma once

#include "model/frame_rate.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QSize>
#include <QString>
#include <QStringList>

namespace qv::services {

struct OutputModule;

// What the tokens of a path template are filled from.
struct OutputPathContext
{
    QString compName;
    QString projectName;
    // Relative templates land here; empty means the current folder.
    QString baseFolder;
    QSize size;
    model::FrameRate frameRate;
    // An invalid time means now, in local time.
    QDateTime time;
};

// (token, description) in the order they are offered.
QList<QPair<QString, QString>> fileNameTokens();

// A cleaned absolute path with "/" separators, its extension the module's; empty for a blank template. Token values
// are sanitised and never add a folder level; a relative template is placed in the base folder.
QString resolveOutputPath(const QString& pathTemplate, const OutputModule& module, const OutputPathContext& context);

// Separators, characters that cannot be in a file name and control characters become "_"; surrounding white space
// goes.
QString sanitizeFileName(const QString& text);
// A name made from outside text that stays one file in its folder: sanitised, and a name of dots only becomes "_".
QString safeFileName(const QString& text);

// Lower-case suffixes that the expansion replaces by the module's.
QStringList knownOutputExtensions();

// The first of name_1, name_2, … that does not exist, keeping a sequence's frame pattern at the end; the path itself
// when it does not exist, and empty when every variant up to 99999 does.
QString uniqueOutputPath(const QString& path, const OutputModule& module, qint64 firstFrame);

// For an image sequence, whether the file of firstFrame exists.
bool outputExists(const QString& path, const OutputModule& module, qint64 firstFrame);

} // namespace qv::services

// Short texts for byte sizes, durations, frame rates, timecodes, counts and project item kinds.
#pragma once

#include <QString>
#include <QtGlobal>

namespace qv::model {
struct FrameRate;
struct Item;
} // namespace qv::model

namespace qv::ui {

// 1 KB = 1024 bytes: "512 KB", "12.3 MB", "512 MB", "1.50 GB".
QString formatByteSize(qint64 bytes);
// Rounded to whole seconds: "0:00", "4:05", "12:03:09".
QString formatDuration(double seconds);
// "24 fps", "29.97 fps", "12.5 fps".
QString formatFrameRate(const model::FrameRate& rate);
// "H:MM:SS:FF" without offset; a rate with a part below 1 counts as 30/1.
QString timecodeText(double seconds, const model::FrameRate& rate);
// singular for exactly 1, else plural, with %1 replaced by n.
QString countText(qint64 n, const QString& singular, const QString& plural);
// The themed icon of a project item.
QString itemIconName(const model::Item& item);
// Translated: "Folder", "Composition", "Solid", "Video", "Still", "Sequence", "Audio"; empty for anything else.
QString itemKindName(const model::Item& item);

// Every "&" doubled, so that names put into menu entries and dock tabs show literally.
QString escapeMnemonics(const QString& text);

} // namespace qv::ui

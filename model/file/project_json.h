// The project file: the whole document, its settings and items.
#pragma once

#include "model/file/strictness.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

struct QJsonParseError;

namespace qv::model {

class ProjectSnapshot;
struct Item;
struct ItemFootage;
struct Reporter;

// The top-level object of a project file's text. False for text that is not JSON, with the parser's error in
// parseError, and for JSON whose top level is something else, with parseError->error NoError: Qt's parser calls a
// top-level number, string or null an error of its own, which would blame valid JSON.
bool parseProjectText(const QByteArray& text, QJsonObject* object, QJsonParseError* parseError);
bool fromJsonBytes(const QByteArray& text, ProjectSnapshot* out, QStringList* messages, Strictness strictness,
                   const QString& baseFolder, qint64* nextId);
bool fromJson(const QJsonObject& object, ProjectSnapshot* out, QStringList* messages, Strictness strictness,
              const QString& baseFolder, qint64* nextId);
// Indented UTF-8 with the keys of every object in ascending order; "nextId" only when above 0.
QByteArray toJson(const ProjectSnapshot& snapshot, const QString& baseFolder, qint64 nextId);
QJsonObject projectToJsonObject(const ProjectSnapshot& snapshot, const QString& baseFolder, qint64 nextId);

bool itemFromJson(const QJsonObject& object, Item* item, Reporter* reporter, const QString& location,
                  const QString& baseFolder);
QJsonObject itemToJson(const Item& item, const QString& baseFolder);
void footageFromJson(const QJsonObject& object, ItemFootage* footage, Reporter* reporter, const QString& location,
                     const QString& baseFolder);
QJsonObject footageToJson(const ItemFootage& footage, const QString& baseFolder);

} // namespace qv::model

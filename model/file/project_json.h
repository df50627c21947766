// The project file: the whole document, its settings and items.
#pragma once

#include "model/file/strictness.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace qv::model {

class ProjectSnapshot;
struct Item;
struct ItemFootage;
struct Reporter;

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

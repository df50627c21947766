// Text documents in the project file.
#pragma once

class QJsonObject;
class QString;

namespace qv::model {

struct CharacterStyle;
struct ParagraphStyle;
struct TextDocument;
struct Reporter;
class ObjectReader;

// The object form of a text document value. The reader starts from the default document, reports unknown keys
// without keeping them, fills `out` even when the read failed and returns whether the reporter is still clean.
bool readTextDocument(const QJsonObject& json, TextDocument* out, Reporter* reporter, const QString& location);
// Leaves out what equals its default; "text" is always written.
QJsonObject textDocumentToJson(const TextDocument& document);

// Overwrite only the fields whose keys are present; the caller checks the object's unknown keys.
void readCharacterStyle(ObjectReader& reader, CharacterStyle* inout);
void readParagraphStyle(ObjectReader& reader, ParagraphStyle* inout);
// The fields that differ from the default style.
QJsonObject characterStyleToJson(const CharacterStyle& style);
QJsonObject paragraphStyleToJson(const ParagraphStyle& style);

} // namespace qv::model

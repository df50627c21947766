// Text defaults: the character and paragraph style new text starts with, kept in the settings and published on the
// UiState for every reader in the windowed application.
#pragma once

#include <memory>

class QObject;

namespace qv::model {
struct CharacterStyle;
struct ParagraphStyle;
struct PropertyMeta;
struct TextDocument;
} // namespace qv::model

namespace qv::ui {

// Read anew from the settings on every call; always without text and runs. Unreadable values give the built-in
// defaults.
model::TextDocument textDefaults();
model::CharacterStyle textDefaultsCharacterStyle();
model::ParagraphStyle textDefaultsParagraphStyle();

// Each saves and publishes; the target (the UiState) may be null, which skips publishing.
void setTextDefaultsCharacterStyle(const model::CharacterStyle& style, QObject* target);
void setTextDefaultsParagraphStyle(const model::ParagraphStyle& paragraph, QObject* target);
// Stored as point text without text or runs.
void saveTextDefaults(const model::TextDocument& document, QObject* target);
void publishTextDefaults(QObject* target);

// The text layer's "sourceText" description, built once; null when the text properties have none.
std::shared_ptr<const model::PropertyMeta> sourceTextMeta();

} // namespace qv::ui

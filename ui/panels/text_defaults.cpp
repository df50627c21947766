/*
 * Keeps the default text styles as one TextDocument, stored as compact JSON under a settings key
 * and encoded with the source-text property's meta. Each read parses the stored value afresh. The
 * style setters read the document, change one part and save the whole, and every save also
 * publishes the document as a property on a given object. Text, runs and box size are cleared on
 * save, and text and runs are cleared again on load.
 */
#include "ui/panels/text_defaults.h"

#include "model/file/value_json.h"
#include "model/layer_schema.h"
#include "model/property.h"
#include "model/property_meta.h"
#include "model/text_document.h"
#include "services/settings.h"
#include "ui/kit/ui_state.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QSettings>
#include <QString>
#include <QVariant>

namespace qv::ui {

namespace {

const QString settingsKey = QStringLiteral("textDefaults/document");

void setPublished(QObject* target, const model::TextDocument& document)
{
    if (target)
        target->setProperty(UiState::textDefaultsProperty, QVariant::fromValue(document));
}

} // namespace

std::shared_ptr<const model::PropertyMeta> sourceTextMeta()
{
    // Built once from a fresh text layer's properties. It is an empty pointer if sourceText is not
    // among them, which leaves loads at the default document and makes saves skip the settings.
    static const std::shared_ptr<const model::PropertyMeta> meta = [] {
        const QList<model::Property> properties =
            model::schema::makeTextProperties(model::schema::makeTextDocument(QString(), model::CharacterStyle()));
        const model::Property* sourceText = model::findProperty(properties, u"sourceText");
        return sourceText ? sourceText->metaPtr : std::shared_ptr<const model::PropertyMeta>();
    }();
    return meta;
}

model::TextDocument textDefaults()
{
    model::TextDocument result;
    // Read on every call, so a value saved elsewhere shows up at the next read.
    const QString stored = QSettings().value(settingsKey).toString();
    const auto meta = sourceTextMeta();
    // A missing, unparsable or unconvertible value leaves the default-constructed document.
    if (!stored.isEmpty() && meta) {
        const QJsonDocument json = QJsonDocument::fromJson(stored.toUtf8());
        QVariant value;
        if (json.isObject() && model::valueFromJson(json.object(), *meta, &value, nullptr)
            && value.canConvert<model::TextDocument>())
            result = value.value<model::TextDocument>();
    }
    // The defaults describe styles only; a hand-edited value may carry more.
    result.text.clear();
    result.runs.clear();
    return result;
}

model::CharacterStyle textDefaultsCharacterStyle()
{
    return textDefaults().style;
}

model::ParagraphStyle textDefaultsParagraphStyle()
{
    return textDefaults().paragraph;
}

void setTextDefaultsCharacterStyle(const model::CharacterStyle& style, QObject* target)
{
    model::TextDocument document = textDefaults();
    document.style = style;
    saveTextDefaults(document, target);
}

void setTextDefaultsParagraphStyle(const model::ParagraphStyle& paragraph, QObject* target)
{
    model::TextDocument document = textDefaults();
    document.paragraph = paragraph;
    saveTextDefaults(document, target);
}

void saveTextDefaults(const model::TextDocument& document, QObject* target)
{
    model::TextDocument copy = document;
    copy.text.clear();
    copy.runs.clear();
    // The box size is not part of the defaults either.
    copy.boxSize = QSizeF();
    if (const auto meta = sourceTextMeta()) {
        const QJsonValue json = model::valueToJson(QVariant::fromValue(copy), *meta);
        if (json.isObject()) {
            const QByteArray bytes = QJsonDocument(json.toObject()).toJson(QJsonDocument::Compact);
            services::settings::writeValue(settingsKey, QString::fromUtf8(bytes));
        }
    }
    // Published even when nothing could be stored.
    setPublished(target, copy);
}

void publishTextDefaults(QObject* target)
{
    if (target)
        setPublished(target, textDefaults());
}

} // namespace qv::ui

// CharacterPanel: shows and edits the character style of the targeted text (or of the text defaults); every
// control writes its own field and shows the targets' common value, or that they differ.
#pragma once

#include "ui/panels/text_panel_base.h"

#include <QList>
#include <QString>
#include <QStringList>

class QComboBox;
class QFontComboBox;
class QToolButton;

namespace qv::ui {

class ColorButton;

// The family edit: a style the new family lacks becomes "Regular" when it has that (or lists no styles), else its
// upright face of normal weight, else its first style.
void setFontFamilyKeepingStyle(const QString& family, model::CharacterStyle& style);

class CharacterPanel : public TextPanelBase
{
    Q_OBJECT

public:
    explicit CharacterPanel(QObject* parent = nullptr);
    ~CharacterPanel() override;

    void updateControls() override;
    // Refills the style combo only when the list changes; an empty style selects nothing.
    void setFontStyles(const QString& family, const QString& style);

private:
    MixedScrubValue* numberField(const QString& name, const QString& label, double minimum, double maximum,
                                 int decimals, const QString& suffix, double model::CharacterStyle::*member);
    // `exclusive` is switched off when this one is switched on.
    QToolButton* toggle(const QString& name, const QString& text, const QString& toolTip,
                        bool model::CharacterStyle::*member, bool model::CharacterStyle::*exclusive = nullptr);
    ColorButton* colorButton(const QString& name, const QString& label, QColor model::CharacterStyle::*color,
                             bool model::CharacterStyle::*enabled);
    QComboBox* choiceCombo(const QString& name, const QStringList& items, const QString& label,
                           void (*write)(model::CharacterStyle&, int));
    void oneShot(const QString& label, const CharacterEdit& edit);
    // Applies a family the user committed in the family box, as one step.
    void commitFamily(const QString& family);
    QList<model::CharacterStyle> targetStyles() const;
    void updateColor(ColorButton* button, const QList<model::CharacterStyle>& styles,
                     QColor model::CharacterStyle::*color, bool model::CharacterStyle::*enabled,
                     const QString& toolTip, const QString& mixedToolTip);

    struct Toggle
    {
        QToolButton* button = nullptr;
        bool model::CharacterStyle::*member = nullptr;
    };

    QWidget* m_content = nullptr;
    QFontComboBox* m_family = nullptr;
    QComboBox* m_style = nullptr;
    QComboBox* m_kerning = nullptr;
    QComboBox* m_strokeOrder = nullptr;
    ColorButton* m_fill = nullptr;
    ColorButton* m_stroke = nullptr;
    QList<NumberBinding<model::CharacterStyle>> m_numbers;
    QList<Toggle> m_toggles;
    // What the style combo holds now, so an unchanged family does not refill it.
    QStringList m_styleItems;
};

} // namespace qv::ui

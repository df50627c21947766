// EditValueDialog: types a property's value, with a field per numeric component, a colour, a check or a choice.
#pragma once

#include "ui/timeline/timeline_dialog.h"

#include <QColor>
#include <QList>
#include <QVariant>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;

namespace qv::model {
struct PropertyMeta;
enum ValueType : int;
} // namespace qv::model

namespace qv::ui {

class ColorButton;

class EditValueDialog : public TimelineDialog
{
    Q_OBJECT

public:
    EditValueDialog(const model::PropertyMeta& meta, const QVariant& value, QWidget* parent);

    // The value it was opened with for a type that cannot be typed.
    QVariant value() const;

private:
    model::ValueType m_type;
    QVariant m_original;
    QList<QDoubleSpinBox*> m_spinBoxes;
    // The components given and as their boxes showed them: a box still showing that keeps its component, so
    // digits past the boxes' decimals survive an OK.
    QList<double> m_givenComponents;
    QList<double> m_shownComponents;
    ColorButton* m_colorButton = nullptr;
    QColor m_shownColor;
    QCheckBox* m_checkBox = nullptr;
    QComboBox* m_comboBox = nullptr;
};

} // namespace qv::ui

/*
 * Wraps a GradientEditor as a parameter control. The editor fills the control edge to edge and its
 * start and finish signals pass straight through. Each gradient change is re-emitted as
 * valueEdited, carrying the editor's current gradient as a QVariant.
 */
#include "ui/panels/gradient_control.h"

#include "ui/panels/gradient_editor.h"

#include <QVBoxLayout>

namespace qv::ui {

GradientControl::GradientControl(const core::ParamDescriptor&, QWidget* parent) : ParamControl(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_editor = new GradientEditor(this);
    layout->addWidget(m_editor);

    connect(m_editor, &GradientEditor::editingStarted, this, &ParamControl::editingStarted);
    // value() is read when the signal fires, so the emitted value is the editor's gradient after
    // the change.
    connect(m_editor, &GradientEditor::gradientChanged, this, [this] { emit valueEdited(value()); });
    connect(m_editor, &GradientEditor::editingFinished, this, &ParamControl::editingFinished);
}

QVariant GradientControl::value() const
{
    return QVariant::fromValue(m_editor->gradient());
}

void GradientControl::setValue(const QVariant& value)
{
    // value<T>() converts through the meta-type system and gives an empty gradient when it cannot.
    m_editor->setGradient(value.value<model::Gradient>());
}

} // namespace qv::ui

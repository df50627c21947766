// ParamControl: the widget that edits one effect parameter, chosen by the kind of its descriptor. A control knows
// nothing of projects or undo: its owner pushes values in with setValue and turns the signals into edits.
#pragma once

#include <QVariant>
#include <QWidget>

namespace qv::core {
struct ParamDescriptor;
}

namespace qv::ui {

// Signal protocol: setValue never emits; a one-gesture edit emits editingStarted, valueEdited and editingFinished
// at once; a continuous edit brackets its valueEdited signals with one start and one finish. valueEdited carries
// the whole value in the form of value().
class ParamControl : public QWidget
{
    Q_OBJECT

public:
    explicit ParamControl(QWidget* parent = nullptr) : QWidget(parent) {}

    virtual QVariant value() const = 0;
    virtual void setValue(const QVariant& value) = 0;
    // Draws the value in the expression colour; the number, angle and point controls pass it on.
    virtual void setExpressionActive(bool active) { Q_UNUSED(active) }
    // Wide controls get a full-width line under the parameter name.
    virtual bool isWide() const { return false; }

signals:
    void editingStarted();
    void valueEdited(QVariant value);
    void editingFinished();
    void pickRequested();
    void pickCancelled();
};

// Null for the group markers and unknown kinds; the caller does not ask for those.
ParamControl* createParamControl(const core::ParamDescriptor& descriptor, QWidget* parent);

} // namespace qv::ui

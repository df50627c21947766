#pragma once

// Input for widget tests: mouse gestures delivered straight to the widget, so they need no shown window or platform
// cursor, and text typed into a hot-text field's inline editor.
#include "ui/kit/hot_text.h"

#include <QApplication>
#include <QLineEdit>
#include <QList>
#include <QMouseEvent>
#include <QPointF>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace qv::test {

inline void sendMouse(QWidget* widget, QEvent::Type type, QPointF position, Qt::MouseButton button,
                      Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QMouseEvent event(type, position, widget->mapToGlobal(position), button, buttons, modifiers);
    QApplication::sendEvent(widget, &event);
}

inline void press(QWidget* widget, QPointF position, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    sendMouse(widget, QEvent::MouseButtonPress, position, Qt::LeftButton, Qt::LeftButton, modifiers);
}

inline void moveTo(QWidget* widget, QPointF position, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    sendMouse(widget, QEvent::MouseMove, position, Qt::NoButton, Qt::LeftButton, modifiers);
}

inline void release(QWidget* widget, QPointF position, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    sendMouse(widget, QEvent::MouseButtonRelease, position, Qt::LeftButton, Qt::NoButton, modifiers);
}

// Press at the first point, move through the others, release at the last.
inline void drag(QWidget* widget, const QList<QPointF>& path, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    press(widget, path.first(), modifiers);
    for (qsizetype i = 1; i < path.size(); ++i)
        moveTo(widget, path[i], modifiers);
    release(widget, path.last(), modifiers);
}

// Opens the field's editor, replaces its text and confirms with Return, as the user does.
inline void typeInto(ui::HotText* field, const QString& text)
{
    field->openEditor();
    ASSERT_NE(field->editor(), nullptr);
    field->editor()->setText(text);
    QTest::keyClick(field->editor(), Qt::Key_Return);
}

} // namespace qv::test

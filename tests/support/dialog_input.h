#pragma once

// Dialog tests: a dialog's widgets by object name, and choosing a combo box entry as a person does from its open
// list: the entry becomes current, then the box reports it activated, also when it was current already.
#include <QComboBox>
#include <QObject>
#include <QStandardItemModel>
#include <QString>
#include <gtest/gtest.h>

namespace qv::test {

// Fails the test, and gives null, when there is no such widget.
template <typename T> T* child(QObject* dialog, const char* name)
{
    T* widget = dialog->findChild<T*>(QLatin1String(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

inline void chooseEntry(QComboBox* combo, const QString& text)
{
    const int index = combo->findText(text);
    ASSERT_GE(index, 0) << "no entry " << text.toStdString();
    ASSERT_TRUE(combo->isEnabled()) << "the box of " << text.toStdString() << " is disabled";
    if (auto* model = qobject_cast<QStandardItemModel*>(combo->model())) {
        ASSERT_TRUE(model->item(index)->isEnabled()) << "the entry " << text.toStdString() << " is disabled";
    }
    combo->setCurrentIndex(index);
    emit combo->activated(index);
    emit combo->textActivated(text);
}

} // namespace qv::test

#pragma once

// Choosing a combo box entry as a person does from its open list: the entry becomes current, then the box reports
// it activated, also when it was current already.
#include <QComboBox>
#include <QStandardItemModel>
#include <QString>
#include <gtest/gtest.h>

namespace qv::test {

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

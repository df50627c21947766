// SearchField: the filter box that reports its text after a typing pause, with a clear action and optional named
// search fields to choose from.
#pragma once

#include <QLineEdit>
#include <QStringList>

class QAction;
class QTimer;

namespace qv::ui {

class SearchField : public QLineEdit
{
    Q_OBJECT
public:
    explicit SearchField(QWidget* parent = nullptr);

    // Shown while no named field is chosen.
    void setPlaceholderBase(const QString& text);
    // Another name for setPlaceholderBase.
    void setPlaceholder(const QString& text) { setPlaceholderBase(text); }
    QString placeholderBase() const { return m_placeholderBase; }

    void setSearchDelay(int milliseconds);
    int searchDelay() const;

    // Names of the fields the user may search in; the current field falls back to the first when out of range.
    void setFieldNames(const QStringList& names);
    QStringList fieldNames() const { return m_fieldNames; }
    int currentFieldIndex() const { return m_fieldIndex; }

    // Reports the text and field unless that pair was the last one reported.
    void commitSearch();
    void showFieldMenu();
    void updatePlaceholder();

    QAction* searchAction() const { return m_searchAction; }
    QAction* clearAction() const { return m_clearAction; }

signals:
    void searchChanged(const QString& text, int fieldIndex);
    void fieldChanged(int fieldIndex);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QStringList m_fieldNames;
    int m_fieldIndex = 0;
    QString m_placeholderBase;
    QString m_reportedText;
    int m_reportedField = 0;
    QTimer* m_delay = nullptr;
    QAction* m_searchAction = nullptr;
    QAction* m_clearAction = nullptr;
};

} // namespace qv::ui

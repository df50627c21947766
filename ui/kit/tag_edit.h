// TagEdit: a list of keywords shown as removable chips, followed by a text input that turns typed text into tags.
#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>

class QCompleter;
class QLineEdit;
class QStringListModel;

namespace qv::ui {

class FlowLayout;

class TagEdit : public QWidget
{
    Q_OBJECT
public:
    using SuggestionProvider = std::function<QStringList(const QString&)>;

    explicit TagEdit(QWidget* parent = nullptr);
    ~TagEdit() override;

    // Replaces the tags (duplicates ignoring case dropped, texts simplified) without emitting anything.
    void setTags(const QStringList& tags);
    QStringList tags() const { return m_tags; }
    // Asked for suggestions whenever the user edits the input; an empty function turns suggestions off.
    void setSuggestionProvider(SuggestionProvider provider);

    // Splits the text at commas, semicolons and line breaks and appends the new tags; clears the input.
    void addTags(const QString& text);
    // Removes the tag written exactly so; gives the input focus.
    void removeTag(const QString& tag);

    QLineEdit* input() const { return m_input; }

    bool eventFilter(QObject* watched, QEvent* event) override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override;

signals:
    // The tags one action added, in order.
    void tagsAdded(const QStringList& tags);
    void tagRemoved(const QString& tag);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void handleTextChanged(const QString& text);
    void updateSuggestions(const QString& text);
    void commitInput();
    void setInputText(const QString& text);
    void rebuildChips();

    QStringList m_tags;
    QList<QWidget*> m_chips;
    FlowLayout* m_layout = nullptr;
    QLineEdit* m_input = nullptr;
    QCompleter* m_completer = nullptr;
    QStringListModel* m_suggestions = nullptr;
    SuggestionProvider m_suggestionProvider;
    bool m_suppressTextChange = false;
};

} // namespace qv::ui

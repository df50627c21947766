// TokenEdit: a one-line template editor in which each {key} token shows as one indivisible pill.
#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QLabel;
class QMenu;
class QTextEdit;
class QToolButton;

namespace qv::ui {

class TokenObject;

class TokenEdit : public QWidget
{
    Q_OBJECT
public:
    struct Token
    {
        QString key;
        // Shown in the pill and the menu; the key when empty.
        QString label;
        QString example;
    };

    explicit TokenEdit(QWidget* parent = nullptr);
    ~TokenEdit() override;

    // Rebuilds the Insert menu and relabels the pills already shown; emits nothing.
    void setTokens(const QList<Token>& tokens);
    QList<Token> tokens() const { return m_tokens; }

    // Line breaks are dropped; emits nothing.
    void setTemplate(const QString& text);
    void setTemplateText(const QString& text) { setTemplate(text); }
    // Each pill written as its key between braces.
    QString templateText() const;

    void setExampleVisible(bool visible);
    QString exampleText() const;

    QTextEdit* editor() const { return m_editor; }
    QToolButton* insertButton() const { return m_insertButton; }

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // The template changed through editing: typing, pasting, deleting or inserting a token.
    void templateChanged(const QString& templateText);

private:
    void rebuildDocument(const QString& text);
    void insertToken(const Token& token);
    void handleContentsChanged();
    void handleCursorMoved();
    void updateExample();
    QString displayText(const QString& key) const;
    bool isKnownKey(const QString& key) const;

    QList<Token> m_tokens;
    QTextEdit* m_editor;
    QToolButton* m_insertButton;
    QMenu* m_menu;
    QLabel* m_exampleLabel;
    TokenObject* m_tokenObject;
    QString m_lastTemplate;
    bool m_suppress = false;
};

} // namespace qv::ui

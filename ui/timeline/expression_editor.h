// ExpressionEditor: the multi-line editor in which an expression is typed inside the timeline, with syntax colouring,
// matching-bracket highlight, editor-style indentation keys and the rules for when typing ends.
#pragma once

#include <QPlainTextEdit>

#include <functional>

class QSyntaxHighlighter;

namespace qv::ui {

class ExpressionEditor : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit ExpressionEditor(QWidget* parent = nullptr);
    ~ExpressionEditor() override;

    // Inserts at the text cursor, replacing any selection, and keeps that cursor so the view follows it.
    void insertText(const QString& text);

    // The position of the bracket that pairs with the one at position, or -1 (no bracket, no partner, outside the
    // text). Brackets in strings and comments count like all others.
    int matchBracket(int position) const;

    // True while the pointer is over a pick-whip target: losing the focus then keeps the edit open.
    std::function<bool()> pickTargetProbe;

signals:
    void commitRequested();
    void cancelRequested();

protected:
    // Claims Escape, Return and Enter ahead of the window's shortcuts: they cancel and commit the edit.
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void highlightBracket();

    QSyntaxHighlighter* m_highlighter = nullptr; // owned by the document
};

} // namespace qv::ui

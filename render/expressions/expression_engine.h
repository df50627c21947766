#pragma once

// Evaluates property expressions; keeps one error table per calling thread.

#include "model/expression_evaluator.h"
#include "model/property_ref.h"

#include <QHash>
#include <QString>

#include <memory>

namespace qv::render {

// The outcome of compiling an expression without running it.
struct SyntaxCheck
{
    bool ok = true;
    QString message;
    // 0 when unknown.
    int line = 0;
};

class ExpressionEngine : public model::ExpressionEvaluator
{
public:
    explicit ExpressionEngine(int timeLimitMs);
    ~ExpressionEngine() override;
    ExpressionEngine(const ExpressionEngine&) = delete;
    ExpressionEngine& operator=(const ExpressionEngine&) = delete;

    // The expression's value, or staticValue when it cannot give one.
    QVariant evaluate(const model::ExpressionContext& context, const QVariant& staticValue) override;

    // Compiles on the calling thread's script engine without running anything or caching.
    SyntaxCheck checkSyntax(const QString& source);

    // Milliseconds, at least 10; the next outermost evaluation uses it.
    void setTimeLimit(int milliseconds);
    int timeLimit() const;

    // The calling thread's error table of this engine.
    void clearErrors();
    QHash<model::PropertyRef, QString> errors() const;
    QHash<model::PropertyRef, QString> takeErrors();
    // An entry for a property already present replaces its text.
    void addErrors(const QHash<model::PropertyRef, QString>& errors);

    class Private;

private:
    std::unique_ptr<Private> d;
};

} // namespace qv::render

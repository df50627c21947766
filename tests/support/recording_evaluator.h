#pragma once

// An expression evaluator for tests: records every call and answers with a configurable result.
#include "model/expression_evaluator.h"
#include "model/id.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <mutex>

namespace qv::test {

class RecordingEvaluator : public model::ExpressionEvaluator
{
public:
    struct Call
    {
        QString path;
        double time = 0.0;
        model::Id compositionId = 0;
        model::Id layerId = 0;
        // The value before the expression.
        QVariant value;
        QString expression;
    };

    using Result = std::function<QVariant(const model::ExpressionContext& context, const QVariant& value)>;

    // Without a result function every call answers its input value unchanged.
    RecordingEvaluator() = default;
    explicit RecordingEvaluator(Result result);

    QVariant evaluate(const model::ExpressionContext& context, const QVariant& value) override;

    void setResult(Result result);
    QList<Call> calls() const;
    qsizetype callCount() const;
    void clear();

private:
    mutable std::mutex m_mutex;
    Result m_result;
    QList<Call> m_calls;
};

} // namespace qv::test

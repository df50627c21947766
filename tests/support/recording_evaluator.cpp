/*
 * Records each expression evaluation in a call list guarded by a mutex, and answers with the
 * configured result function, or with the input value unchanged when none is set.
 */
#include "support/recording_evaluator.h"

#include "model/composition.h"
#include "model/layer.h"

#include <utility>

namespace qv::test {

RecordingEvaluator::RecordingEvaluator(Result result) : m_result(std::move(result)) {}

QVariant RecordingEvaluator::evaluate(const model::ExpressionContext& context, const QVariant& value)
{
    Call call;
    call.path = context.path;
    call.time = context.time;
    // The ids fall back to 0 when the context has no composition or layer, and the expression
    // falls back to an empty string when there is no property.
    call.compositionId = context.composition ? context.composition->id : 0;
    call.layerId = context.layer ? context.layer->id : 0;
    call.value = value;
    call.expression = context.property ? context.property->expression : QString();
    Result result;
    {
        std::lock_guard lock(m_mutex);
        m_calls.append(call);
        // The function is copied under the lock, so a setResult during a call never swaps the
        // function that call is using.
        result = m_result;
    }
    // Called outside the lock: a result may evaluate further properties through the context.
    return result ? result(context, value) : value;
}

void RecordingEvaluator::setResult(Result result)
{
    std::lock_guard lock(m_mutex);
    m_result = std::move(result);
}

QList<RecordingEvaluator::Call> RecordingEvaluator::calls() const
{
    std::lock_guard lock(m_mutex);
    // Returns a copy, so a test may read it while evaluations go on.
    return m_calls;
}

qsizetype RecordingEvaluator::callCount() const
{
    std::lock_guard lock(m_mutex);
    return m_calls.size();
}

void RecordingEvaluator::clear()
{
    std::lock_guard lock(m_mutex);
    m_calls.clear();
}

} // namespace qv::test

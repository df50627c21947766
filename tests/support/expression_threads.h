#pragma once

// Evaluations on threads other than the test's own.
#include <future>
#include <thread>
#include <type_traits>
#include <utility>

namespace qv::test {

// Runs fn on a fresh thread and returns what it returned.
template <typename Fn> auto onOtherThread(Fn fn)
{
    std::packaged_task<std::invoke_result_t<Fn>()> task(std::move(fn));
    auto result = task.get_future();
    std::thread(std::move(task)).join();
    return result.get();
}

} // namespace qv::test

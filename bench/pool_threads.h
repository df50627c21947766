// Holds Qt's global pool, which the parallel row loop uses, at a benchmark's thread count.
#pragma once

#include <QThreadPool>

class PoolThreads
{
public:
    explicit PoolThreads(int threads) : m_saved(QThreadPool::globalInstance()->maxThreadCount())
    {
        QThreadPool::globalInstance()->setMaxThreadCount(threads);
    }
    ~PoolThreads() { QThreadPool::globalInstance()->setMaxThreadCount(m_saved); }

private:
    int m_saved;
};

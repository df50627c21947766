// Internals of the footage provider that tests and benchmarks look at.
#pragma once

#include "media/reader_counters_p.h"

#include <QStringList>

#include <functional>

namespace qv::services {

class FootageProviderImpl;

namespace detail {

enum class ProviderStep {
    ReaderLent,      // a video reader was taken out, before it decodes
    ReaderReturning, // it decoded, before it goes back
    AudioReading,    // an audio entry is held, before it reads
};

// Called on the calling thread without the provider's lock. Set before any call runs.
void setProviderHook(FootageProviderImpl& provider, std::function<void(ProviderStep)> hook);
// Video readers of the file not lent out.
int idleReaders(const FootageProviderImpl& provider, const QString& path);
// "key|rate" of the open audio entries.
QStringList audioEntryKeys(const FootageProviderImpl& provider);

} // namespace detail

// Summed over the readers not lent out at the time of the call.
media::detail::ReaderCounters readerCounters(const FootageProviderImpl& provider);

} // namespace qv::services

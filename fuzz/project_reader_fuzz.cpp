// Feeds arbitrary bytes to the project reader under both strictness values. Whatever reads must write a file that
// reads again and saves to the same text; a project that read without a single problem must read back without one.
#include "model/file/project_json.h"
#include "model/item.h"
#include "model/project_data.h"

#include <QByteArray>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

using qv::model::ProjectSnapshot;
using qv::model::Strictness;

constexpr qint64 kLargestId = 9'000'000'000'000'000;

[[noreturn]] void fail(const char* what, const QByteArray& text, const QStringList& messages)
{
    std::fprintf(stderr, "%s\n--- written text ---\n%s\n--- messages ---\n%s\n", what, text.constData(),
                 messages.join(QLatin1Char('\n')).toUtf8().constData());
    std::abort();
}

// A solid item read without its "solid" object has no size; the writer still writes one, which reads back clamped.
bool hasSolidWithoutSize(const ProjectSnapshot& snapshot)
{
    for (const auto& item : snapshot->items) {
        if (item->type == qv::model::ItemTypeSolid && !item->solidSize.isValid())
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray text = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const Strictness strictness : {Strictness::Lenient, Strictness::Strict}) {
        ProjectSnapshot snapshot;
        QStringList messages;
        qint64 nextId = 0;
        if (!qv::model::fromJsonBytes(text, &snapshot, &messages, strictness, QString(), &nextId))
            continue;
        const QByteArray saved = qv::model::toJson(snapshot, QString(), nextId);

        ProjectSnapshot again;
        QStringList againMessages;
        qint64 againNextId = 0;
        if (!qv::model::fromJsonBytes(saved, &again, &againMessages, Strictness::Lenient, QString(), &againNextId))
            fail("a written project does not read again", saved, againMessages);
        // Ids are read up to 9e15, so one past an id at that limit is clamped back on the next load.
        if (nextId > kLargestId || hasSolidWithoutSize(snapshot))
            continue;
        if (againNextId != nextId)
            fail("the next id changed on a save and a load", saved, againMessages);
        if (qv::model::toJson(again, QString(), againNextId) != saved)
            fail("a second save differs from the first", saved, againMessages);
        if (strictness == Strictness::Strict && !againMessages.isEmpty())
            fail("a project that read cleanly was written with problems", saved, againMessages);
    }
    return 0;
}

#pragma once

// The MCP ping request and the server's answer to it, as the lines a client writes and reads.
#include <QByteArray>

namespace qv::test {

inline QByteArray ping(int id)
{
    return QByteArray(R"({"jsonrpc": "2.0", "id": )") + QByteArray::number(id) + R"(, "method": "ping"})";
}

inline QByteArray pingAnswer(int id)
{
    return QByteArray(R"({"id":)") + QByteArray::number(id) + R"(,"jsonrpc":"2.0","result":{}})";
}

} // namespace qv::test

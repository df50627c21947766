#pragma once

// MCP requests (a ping, a tool call) and the server's answer to a ping, as the lines a client writes and reads.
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

// A tools/call request; the arguments are a JSON object's text, the token asks for progress notifications.
inline QByteArray toolsCall(int id, const char* tool, const QByteArray& arguments, const char* token = nullptr)
{
    QByteArray params = QByteArray(R"({"name": ")") + tool + R"(", "arguments": )" + arguments;
    if (token)
        params += QByteArray(R"(, "_meta": {"progressToken": ")") + token + "\"}";
    return QByteArray(R"({"jsonrpc": "2.0", "id": )") + QByteArray::number(id) +
           R"(, "method": "tools/call", "params": )" + params + "}}";
}

} // namespace qv::test

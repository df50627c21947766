#pragma once

#include <QByteArray>
#include <QList>

namespace qv::render::expressions {

// The expression library's three parts, UTF-8, in the order they are joined: vector maths and common functions;
// properties and property groups; markers, layers, compositions, the evaluation context and the entry point.
// Joined, they are one function expression of (G, N): the global object and the script object.
QList<QByteArray> scriptLibraryParts();

} // namespace qv::render::expressions

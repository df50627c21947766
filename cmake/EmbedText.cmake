# Writes OUTPUT, a C++ source that defines qv::render::expressions::scriptLibraryParts() returning the bytes of each
# file of INPUTS (separated by "|") in order.
string(REPLACE "|" ";" inputs "${INPUTS}")
set(arrays "")
set(parts "")
set(index 0)
foreach(input IN LISTS inputs)
    file(READ "${input}" hex HEX)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n"
           bytes "${bytes}")
    string(APPEND arrays "const unsigned char part${index}[] = {\n${bytes}0};\n")
    string(APPEND parts "        QByteArray(reinterpret_cast<const char*>(part${index}), sizeof(part${index}) - 1),\n")
    math(EXPR index "${index} + 1")
endforeach()
file(WRITE "${OUTPUT}.tmp" "// Generated from the expression library's script files; do not edit.
#include \"render/expressions/script_library.h\"

namespace qv::render::expressions {

namespace {
${arrays}
} // namespace

QList<QByteArray> scriptLibraryParts()
{
    return {
${parts}    };
}

} // namespace qv::render::expressions
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")

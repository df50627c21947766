/*
 * Supplies the server's instruction texts: three fixed pieces, and the joined text sent in the
 * initialize answer.
 */
#include "headless/mcp_instructions.h"

namespace qv::headless {

// Placeholder texts until the full instructions are written.
QString baseInstructions()
{
    return QStringLiteral("This server drives one Frayline project without its window.\n\n");
}

QString toolArgumentGuide()
{
    return QStringLiteral("FRAYLINE TOOL ARGUMENTS\n\n");
}

QString jsonVocabulary()
{
    return QStringLiteral("FRAYLINE JSON VOCABULARY (format \"qvfray\", version 1)\n");
}

QString serverInstructions()
{
    // A function-local static, so the guide and vocabulary are joined once, on the first call; the
    // base text is prepended on every call.
    static const QString tail = toolArgumentGuide() + jsonVocabulary();
    return baseInstructions() + tail;
}

} // namespace qv::headless

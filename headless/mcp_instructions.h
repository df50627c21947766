// The MCP server's instructions: the base text, the tool-argument guide and the JSON vocabulary.
#pragma once

#include <QString>

namespace qv::headless {

// Plain ASCII; each ends in its own line breaks.
QString baseInstructions();
QString toolArgumentGuide();
QString jsonVocabulary();
// The three joined, as the initialize answer carries them; the guide and the vocabulary are joined once.
QString serverInstructions();

} // namespace qv::headless

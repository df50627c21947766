#include "headless/svg_import.h"

#include "headless/headless_text_p.h"

namespace qv::headless {

SvgImportResult importSvg(const QByteArray&, bool)
{
    SvgImportResult result;
    result.error = headlessText("SVG import is not available in this build.");
    return result;
}

} // namespace qv::headless

/*
 * Each call runs a fresh SvgImporter, so no state carries over between imports.
 */
#include "headless/svg_import.h"

#include "headless/svg_importer_p.h"

namespace qv::headless {

SvgImportResult importSvg(const QByteArray& data, bool split)
{
    SvgImporter importer;
    return importer.run(data, split);
}

} // namespace qv::headless

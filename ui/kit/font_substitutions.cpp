/*
 * Registers the font substitutions once per process; the static flag makes later calls return at
 * once. Liberation Sans is tried before DejaVu Sans.
 */
#include "ui/kit/font_substitutions.h"

#include <QFont>
#include <QStringList>

namespace qv::ui {

void installFontSubstitutions()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    const QStringList sans{QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")};
    QFont::insertSubstitutions(QStringLiteral("Segoe UI"), sans);
    QFont::insertSubstitutions(QStringLiteral("Arial"), sans);
    QFont::insertSubstitution(QStringLiteral("Consolas"), QStringLiteral("DejaVu Sans Mono"));
}

} // namespace qv::ui

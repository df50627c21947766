// SVG path data read into path shapes, and the number scanner of SVG attribute syntax.
#pragma once

#include <QList>

class QChar;
class QString;

namespace qv::model {

struct PathShape;

// Numbers as SVG attributes write them: white space and commas between them, no units.
class PathDataScanner
{
public:
    // The text must outlive the scanner.
    explicit PathDataScanner(const QString& text);

    bool atEnd() const;
    QChar peek() const;
    void skipSeparators();
    // Skips separators, then reads an optional sign, digits with one optional point and an optional exponent. False,
    // with the position back where the number would start, when none starts there or it is not finite ("1e999").
    bool readNumber(double* out);

    const QString& text;
    qsizetype position = 0;
};

// A bound on the vertices one reading may make, for data from untrusted files.
struct PathDataLimit
{
    qsizetype maxPoints = 0;
    // Set when the reading failed because the paths would hold more than maxPoints vertices.
    bool reached = false;
};

// Reads SVG path data ("d" attribute syntax) into one path per sub-path, in the order the sub-paths end. On failure
// `out` is left alone and `error` (when given) holds the message with the character position. Arcs become cubics.
bool parseSvgPathData(const QString& data, QList<PathShape>* out, QString* error, PathDataLimit* limit = nullptr);

} // namespace qv::model

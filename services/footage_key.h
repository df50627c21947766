// The key by which the footage services compare files.
#pragma once

class QString;

namespace qv::services {

// The cleaned absolute path. No case folding: A.mov and a.mov in one folder are two files.
QString footageKey(const QString& path);

} // namespace qv::services

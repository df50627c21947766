// The console commands that render without an agent: render (a video, sequence, GIF or WAV) and frame (one picture).
#pragma once

#include <QString>
#include <QStringList>

namespace qv::headless {

class Session;

// Exit codes: 0 done, 1 failed, 2 wrong usage. Usage errors are found before the project opens. SIGINT or SIGTERM
// during render stops it and leaves nothing written: "Render stopped." and 1.
int cmdRender(QStringList args, Session& session);
int cmdFrame(QStringList args, Session& session);

// Turns a render's progress reports into lines, one each time the percentage enters a new step of 5.
class ProgressPrinter
{
public:
    // "  %1%  %2" with the percentage in three places, or an empty text when the report stays in the last step.
    QString lineFor(double fraction, const QString& message);

private:
    int m_last = -1;
};

} // namespace qv::headless

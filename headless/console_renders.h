// The console commands that render without an agent: render (a video, sequence, GIF or WAV) and frame (one picture).
#pragma once

#include <QString>
#include <QStringList>

#include <memory>

namespace qv::headless {

class Session;

// Exit codes: 0 done, 1 failed, 2 wrong usage. Usage errors are found before the project opens. SIGINT or SIGTERM
// during either stops the render and leaves nothing written: "Render stopped." and 1. A result line that standard
// output does not take makes it 1 as well; the written file stays.
int cmdRender(QStringList args, Session& session);
int cmdFrame(QStringList args, Session& session);

// What a render or frame command will wait for later, begun on threads of its own while the session is made and the
// project read: the font list, and for a render to H.264 or HEVC the check that the encoder works. Their first user
// waits only for what is left of each. Nothing starts for other commands or without a project and an output. The
// threads are joined when this goes, which must be before the application object does.
class CommandWarmUp
{
public:
    CommandWarmUp(const QString& command, const QStringList& args);
    ~CommandWarmUp();
    CommandWarmUp(const CommandWarmUp&) = delete;
    CommandWarmUp& operator=(const CommandWarmUp&) = delete;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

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

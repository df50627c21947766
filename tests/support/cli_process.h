#pragma once

// Runs the built frayline-cli (FRAYLINE_CLI_PATH, defined by the test target) in a private environment and
// collects its exit code and both streams.
#include "support/temp_environment.h"

#include <QProcess>
#include <QString>
#include <QStringList>

namespace qv::test {

struct CliRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

// An empty environment stands for a shared private one; renders get a minute under a busy machine.
inline CliRun runCli(const QStringList& args, QProcessEnvironment env = {},
                     const QString& program = QStringLiteral(FRAYLINE_CLI_PATH))
{
    static const TempEnvironment temp;
    if (env.isEmpty())
        env = temp.processEnvironment();
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, args);
    if (!process.waitForFinished(60000))
        process.kill();
    process.waitForFinished();
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

} // namespace qv::test

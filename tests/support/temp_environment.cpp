#include "support/temp_environment.h"

#include <QDir>
#include <QFile>

namespace qv::test {

TempEnvironment::TempEnvironment()
    : m_env(QProcessEnvironment::systemEnvironment())
{
    if (!m_root.isValid())
        return;
    const QDir dir(m_root.path());
    const auto folder = [&](const char* name) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        dir.mkpath(path);
        return path;
    };
    m_env.insert(QStringLiteral("HOME"), folder("home"));
    m_env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder("config"));
    m_env.insert(QStringLiteral("XDG_DATA_HOME"), folder("data"));
    m_env.insert(QStringLiteral("XDG_CACHE_HOME"), folder("cache"));
    m_env.insert(QStringLiteral("XDG_STATE_HOME"), folder("state"));
    const QString runtime = folder("runtime");
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    m_env.insert(QStringLiteral("TMPDIR"), folder("tmp"));
    m_env.insert(QStringLiteral("FRAYLINE_SETTINGS_DIR"), folder("settings"));
    m_env.insert(QStringLiteral("FRAYLINE_CLI_SETTINGS_DIR"), folder("cli-settings"));
    m_env.insert(QStringLiteral("USERNAME"), QStringLiteral("frayline-test"));
    m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
}

QProcessEnvironment TempEnvironment::processEnvironment() const
{
    return m_env;
}

} // namespace qv::test

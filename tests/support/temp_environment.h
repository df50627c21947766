#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

namespace qv::test {

// A private HOME, XDG folders, TMPDIR, settings folders and user name, so tests that
// touch settings, paths, sockets or locks never meet another test running in parallel.
class TempEnvironment
{
public:
    TempEnvironment();

    bool isValid() const { return m_root.isValid(); }
    QString root() const { return m_root.path(); }
    // The environment for a child process.
    QProcessEnvironment processEnvironment() const;

private:
    QTemporaryDir m_root;
    QProcessEnvironment m_env;
};

} // namespace qv::test

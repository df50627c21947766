#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QProcessEnvironment>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>

#include <optional>

namespace qv::test {

// A private HOME, XDG folders, TMPDIR, settings folders and user name, so tests that
// touch settings, paths, sockets or locks never meet another test running in parallel.
class TempEnvironment
{
public:
    TempEnvironment();

    bool isValid() const { return m_root.isValid(); }
    QString root() const { return m_root.path(); }
    // The folder of FRAYLINE_SETTINGS_DIR.
    QString settingsFolder() const;
    // The variables set here, by name.
    const QList<QPair<QString, QString>>& variables() const { return m_variables; }
    // The environment for a child process.
    QProcessEnvironment processEnvironment() const;

private:
    QTemporaryDir m_root;
    QList<QPair<QString, QString>> m_variables;
};

// The same folders applied to this process while the object lives: the variables, Qt's standard paths in test mode
// and the default QSettings as INI files in the settings folder, under a test organisation. Everything is put back
// when it goes. One at a time, made and destroyed on the main thread while no other thread reads the environment.
class InProcessEnvironment
{
public:
    InProcessEnvironment();
    ~InProcessEnvironment();
    InProcessEnvironment(const InProcessEnvironment&) = delete;
    InProcessEnvironment& operator=(const InProcessEnvironment&) = delete;

    bool isValid() const { return m_temp.isValid(); }
    QString root() const { return m_temp.root(); }
    QString settingsFolder() const { return m_temp.settingsFolder(); }

private:
    TempEnvironment m_temp;
    QList<QPair<QByteArray, std::optional<QByteArray>>> m_savedVariables;
    QString m_savedOrganization;
    QSettings::Format m_savedFormat;
    bool m_savedTestMode;
};

// The default settings file as it stands on disk: device, inode and modification time. Every write replaces the file
// with a new one, so the text changes with each write; empty while there is no file.
QString settingsFileIdentity();

// Makes the next QSettings read the default settings file from disk, as a program started afresh does. Qt keeps the
// keys it parsed or wrote for a file while the file's size and time stay the same, so within one process a key reads
// back as it was written, not as the file gives it back. Moves the file's modification time one second back.
void rereadSettingsFromDisk();

// For a child process started with an InProcessEnvironment's variables (a test re-running its own program): Qt's side
// of that environment, so parent and child share standard paths and settings. Nothing is put back.
void adoptInheritedEnvironment();

// A copy of a shared file (such as an example project) in a folder of this process's own, made at the first call
// for that path: test programs that run side by side then never meet each other's project locks. Empty when it could
// not be copied.
QString processCopyOf(const QString& path);

} // namespace qv::test

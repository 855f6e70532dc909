/*
 * Helpers for the desktop tests: they put the build's desktop files into an installation folder,
 * read a folder back as relative paths with their contents to find what still mentions the
 * product, and run outside programs with extra environment entries under a time limit.
 * FilesNamingTheProduct builds on FilesWithContents, and both walk every subfolder. A failed copy
 * or folder creation is recorded as a gtest expectation, so the test goes on and the returned list
 * holds the path anyway.
 */
#include "tests/updater/desktop_fixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

QString BuildDesktopFolder()
{
    return QStringLiteral(KALEIDRA_BUILD_DIR "/bin/desktop");
}

QStringList CopyBuildDesktopFiles(const QString& installationFolder)
{
    const QDir source(BuildDesktopFolder());
    QStringList copied;
    QDirIterator it(source.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString relative = source.relativeFilePath(it.next());
        const QString target = installationFolder + QStringLiteral("/bin/desktop/") + relative;
        EXPECT_TRUE(QDir().mkpath(QFileInfo(target).path()));
        EXPECT_TRUE(QFile::copy(source.filePath(relative), target)) << target.toStdString();
        copied.append(relative);
    }
    // The main entry is missing when the build produced no desktop files, so an empty or partial
    // layout fails here.
    EXPECT_TRUE(copied.contains(QStringLiteral("applications/oxtrel-kaleidra.desktop")))
        << "the build laid out no desktop files in " << source.path().toStdString();
    // Sorting gives callers a fixed order to compare against a literal list.
    copied.sort();
    return copied;
}

QMap<QString, QByteArray> FilesWithContents(const QString& folder)
{
    QMap<QString, QByteArray> files;
    const QDir root(folder);
    // Hidden and System also take in dot files and special entries such as broken links; a file
    // that cannot be opened is kept with empty contents.
    QDirIterator it(root.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        files.insert(
            root.relativeFilePath(path), file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
    return files;
}

QStringList FilesNamingTheProduct(const QString& folder)
{
    QStringList naming;
    const QMap<QString, QByteArray> files = FilesWithContents(folder);
    for (auto file = files.begin(); file != files.end(); ++file) {
        // A file is matched by name or by contents; toLower means a file holding "Name=Kaleidra"
        // matches too.
        if (file.key().contains(QStringLiteral("kaleidra"), Qt::CaseInsensitive)
            || file.value().toLower().contains("kaleidra"))
            naming.append(file.key());
    }
    return naming;
}

int RunProgram(const QString& program,
    const QStringList& arguments,
    QString* output,
    const QStringList& environment,
    const QString& logFile)
{
    QProcess process;
    // With no entries the child inherits this process's environment unchanged.
    if (!environment.isEmpty()) {
        QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
        for (const QString& variable : environment)
            variables.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
        process.setProcessEnvironment(variables);
    }
    process.setProcessChannelMode(QProcess::MergedChannels);
    // The output file replaces the pipe, so readAll below returns nothing and *output ends empty.
    if (!logFile.isEmpty())
        process.setStandardOutputFile(logFile, QIODevice::Append);
    process.start(program, arguments);
    // After two minutes the program is killed and given five seconds to be reaped, and -1 is
    // returned.
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished(5000);
        return -1;
    }
    if (output)
        *output = QString::fromUtf8(process.readAll());
    // A crash counts as not ending normally, so it also gives -1.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

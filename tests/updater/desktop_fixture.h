#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

// The desktop files this build lays out beside its programs ("bin/desktop").
QString BuildDesktopFolder();
// Copies them into "<installation>/bin/desktop"; the relative paths of what was copied.
QStringList CopyBuildDesktopFiles(const QString& installationFolder);

// Every file below the folder with its contents, by relative path.
QMap<QString, QByteArray> FilesWithContents(const QString& folder);
// The files below the folder whose path or contents name the product, without regard to case.
QStringList FilesNamingTheProduct(const QString& folder);

// Runs a program to its end in this process's environment with the "NAME=value" entries set;
// its exit code (-1 when it did not run or end), its output merged into *output when given.
// With a log file, the output is appended to it instead: what the program starts and leaves
// running keeps writing there, not into a pipe that is closed once the program has ended.
int RunProgram(const QString& program,
    const QStringList& arguments,
    QString* output = nullptr,
    const QStringList& environment = {},
    const QString& logFile = QString());

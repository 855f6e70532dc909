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

// Runs a program to its end; its exit code (-1 when it did not run or end), its output merged
// into *output when given.
int RunProgram(const QString& program,
    const QStringList& arguments,
    QString* output = nullptr,
    const QStringList& environment = {});

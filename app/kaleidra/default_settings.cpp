/*
 * Puts the delivered setting files into the settings folder on a first start. A file whose name
 * the folder already holds, in any letter case, is left alone. Each name is tried on its own, and
 * each failure becomes one message that starts with the file's name and a colon. An empty list
 * means every file is there.
 */
#include "app/kaleidra/default_settings.h"

#include "core/program_data_file.h"
#include "platform/file_copy.h"
#include "platform/paths.h"
#include "platform/temporary_file.h"
#include "platform/write_all.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

// The files are a few kilobytes; anything far larger beside the program is not one of them.
constexpr qint64 kMaxFileBytes = 4 * 1024 * 1024;

// Hidden and system entries count too, and case is ignored, so a user's "kaleidra.INI" keeps a
// second copy from being added. A folder that cannot be listed gives no entries and so false.
bool HoldsName(const QString& folder, const QString& name)
{
    const QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System);
    for (const QString& entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString InstallFile(const QString& programFolder, const QString& settingsFolder, const QString& name)
{
    if (HoldsName(settingsFolder, name))
        return QString();
    QFile source(ProgramDataPath(programFolder, name));
    if (!platform::IsRegularFile(source.fileName()) || !source.open(QIODevice::ReadOnly))
        return QStringLiteral("%1: not in the program folder %2").arg(name, programFolder);
    // The size is checked before readAll, so an oversized file beside the program is never read
    // into memory.
    if (source.size() > kMaxFileBytes)
        return QStringLiteral("%1: %2 is too large to be that file").arg(name, source.fileName());
    const QByteArray bytes = source.readAll();
    // A short read is reported with the device's own error text.
    if (bytes.size() != source.size())
        return QStringLiteral("%1: cannot read %2: %3").arg(name, source.fileName(), source.errorString());

    const QString target = platform::JoinPath(settingsFolder, name);
    const auto systemError = [](int code) { return QString::fromLocal8Bit(std::strerror(code)); };
    // Written beside its place into the program's own temporary and moved there only whole;
    // every failure names the file, never the temporary.
    platform::CTemporaryFile copy(target, 0600);
    if (!copy.IsOpen())
        return QStringLiteral("%1: cannot write in %2: %3")
            .arg(name, settingsFolder, systemError(copy.Error()));
    const int fd = copy.Descriptor();
    // The temporary starts at 0600 and gets 0644 only once it holds every byte. The fsync puts the
    // content on disk before the rename gives it the file's name.
    if (!platform::WriteAll(fd, bytes.constData(), size_t(bytes.size())) || ::fchmod(fd, 0644) != 0
        || ::fsync(fd) != 0)
        return QStringLiteral("%1: cannot write %2: %3").arg(name, target, systemError(errno));
    // Never over a file that appeared meanwhile: that one is the user's and stays.
    if (!copy.RenameToNewTarget())
        return errno == EEXIST
            ? QString()
            : QStringLiteral("%1: cannot write %2: %3").arg(name, target, systemError(errno));
    return QString();
}

} // namespace

QStringList DefaultSettingFileNames()
{
    return { QStringLiteral("Kaleidra.ini"), QStringLiteral("Effect.ini"), QStringLiteral("Filter.ini") };
}

QStringList InstallDefaultSettingFiles(const QString& programFolder, const QString& settingsFolder)
{
    QStringList problems;
    // Every name gets this message because the caller finds the settings file's problem by its
    // "name:" prefix.
    if (!platform::MakeFolderTree(settingsFolder)) {
        for (const QString& name : DefaultSettingFileNames())
            problems << QStringLiteral("%1: cannot make the settings folder %2").arg(name, settingsFolder);
        return problems;
    }
    // A failure for one file does not stop the others. The order is the order of
    // DefaultSettingFileNames.
    for (const QString& name : DefaultSettingFileNames()) {
        const QString problem = InstallFile(programFolder, settingsFolder, name);
        if (!problem.isEmpty())
            problems << problem;
    }
    return problems;
}

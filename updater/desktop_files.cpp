#include "updater/desktop_files.h"

#include "platform/atomic_file.h"
#include "platform/file_copy.h"
#include "platform/paths.h"
#include "updater/file_removal.h"
#include "updater/product_names.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The icon theme every desktop falls back to, where the icons go.
const QString kIconTheme = QStringLiteral("icons/hicolor");
// A desktop entry is a few hundred bytes: anything much larger is not one of ours.
constexpr qint64 kMaxEntrySize = 64 * 1024;
// A cache program that takes longer than this has hung.
constexpr int kCacheProgramTimeoutMs = 120000;

QString ErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool IsDesktopEntry(const QString& relative)
{
    return relative.startsWith(QStringLiteral("applications/"))
        && relative.endsWith(QStringLiteral(".desktop"));
}

// A relative path of the source folder stays inside the data folder it is copied to.
bool IsSafeRelativePath(const QString& relative)
{
    const QStringList parts = relative.split(u'/');
    return std::none_of(parts.begin(), parts.end(),
        [](const QString& part) { return part.isEmpty() || part == u"." || part == u".."; });
}

// The value of a "string" key read back: the escapes DesktopEntryString writes, undone.
QString UnescapedString(const QString& value)
{
    QString text;
    for (qsizetype index = 0; index < value.size(); ++index) {
        const QChar c = value[index];
        if (c != u'\\' || index + 1 == value.size()) {
            text += c;
            continue;
        }
        const QChar escaped = value[++index];
        text += escaped == u's' ? QChar(u' ')
            : escaped == u'n'   ? QChar(u'\n')
            : escaped == u't'   ? QChar(u'\t')
            : escaped == u'r'   ? QChar(u'\r')
                                : escaped;
    }
    return text;
}

// The value of a key of the [Desktop Entry] group; nothing when the entry has none.
std::optional<QString> EntryValue(const QByteArray& entry, const QString& key)
{
    bool inMainGroup = false;
    for (const QByteArray& rawLine : entry.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.startsWith(u'['))
            inMainGroup = line == QStringLiteral("[Desktop Entry]");
        else if (inMainGroup && line.section(u'=', 0, 0).trimmed() == key)
            return line.section(u'=', 1).trimmed();
    }
    return std::nullopt;
}

// Runs one cache program, as the owner when one is given (its files in the owner's folder are
// then theirs); an empty text when it ran and succeeded.
QString RunCacheProgram(
    const QString& program, const QStringList& arguments, const std::optional<platform::FileOwner>& owner)
{
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty())
        return QString(); // not installed: the desktop that needs the cache brings the program
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (owner && ::geteuid() == 0) {
        const uid_t uid = owner->uid;
        const gid_t gid = owner->gid;
        // Between fork and exec: only calls that are safe there. A child that cannot drop root
        // ends at once instead of writing as root into the owner's folder.
        process.setChildProcessModifier([uid, gid] {
            if (::setgroups(1, &gid) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
                ::_exit(127);
        });
    }
    process.start(path, arguments);
    const QString command = program + u' ' + arguments.join(u' ');
    if (!process.waitForStarted(kCacheProgramTimeoutMs))
        return QStringLiteral("%1: %2").arg(command, process.errorString());
    if (!process.waitForFinished(kCacheProgramTimeoutMs)) {
        process.kill();
        process.waitForFinished(5000);
        return QStringLiteral("%1: did not end").arg(command);
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QStringLiteral("%1: exit status %2: %3")
            .arg(command, QString::number(process.exitCode()),
                QString::fromLocal8Bit(process.readAll()).trimmed());
    return QString();
}

// Whether the folder holds nothing but files of the names (regular files, not links) and empty
// folders: caches that describe nothing.
bool HoldsOnlyCaches(const QString& folder, const QStringList& names)
{
    const QFileInfoList entries
        = QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    return std::all_of(entries.begin(), entries.end(), [&](const QFileInfo& entry) {
        if (entry.isSymLink())
            return false;
        if (entry.isDir())
            return QDir(entry.filePath())
                .isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        return entry.isFile() && names.contains(entry.fileName());
    });
}

// Removes the caches and empty folders of a folder that holds nothing else (see
// HoldsOnlyCaches), and the folder itself.
void RemoveCacheFolder(const QString& dataFolder, const QString& relative, const QStringList& names)
{
    const QString folder = platform::JoinPath(dataFolder, relative);
    if (!QFileInfo(folder).isDir() || QFileInfo(folder).isSymLink() || !HoldsOnlyCaches(folder, names))
        return;
    for (const QString& name : names)
        RemoveFileBelow(dataFolder, relative + u'/' + name);
    for (const QString& empty : QDir(folder).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
        RemoveFolderBelowIfEmpty(dataFolder, relative + u'/' + empty);
    RemoveFolderBelowIfEmpty(dataFolder, relative);
}

// The caches update-mime-database writes into a mime folder, whatever packages it holds.
const QStringList kMimeCaches
    = { QStringLiteral("XMLnamespaces"), QStringLiteral("aliases"), QStringLiteral("generic-icons"),
          QStringLiteral("globs"), QStringLiteral("globs2"), QStringLiteral("icons"), QStringLiteral("magic"),
          QStringLiteral("mime.cache"), QStringLiteral("subclasses"), QStringLiteral("treemagic"),
          QStringLiteral("types"), QStringLiteral("version") };

// Once the data folder holds no desktop entry, no file kind or no icon any more, removes the
// caches that describe nothing, with the folders this leaves empty (what the installation
// alone made in a folder that had none), as the owner when one is given. The caches of what
// other programs put there stay, with their folders.
void RemoveCachesOfNothing(const QString& dataFolder, const std::optional<platform::FileOwner>& owner)
{
    const platform::CActAsFileOwner actAsOwner(owner);
    if (!actAsOwner.Ok())
        return;
    RemoveCacheFolder(dataFolder, QStringLiteral("applications"), { QStringLiteral("mimeinfo.cache") });
    RemoveCacheFolder(dataFolder, QStringLiteral("mime"), kMimeCaches);
    RemoveCacheFolder(dataFolder, kIconTheme, { QStringLiteral("icon-theme.cache") });
    RemoveFolderBelowIfEmpty(dataFolder, QStringLiteral("icons"));
}

} // namespace

QString DesktopEntryString(const QString& text)
{
    QString escaped;
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\\':
            escaped += QStringLiteral("\\\\");
            break;
        case u'\n':
            escaped += QStringLiteral("\\n");
            break;
        case u'\t':
            escaped += QStringLiteral("\\t");
            break;
        case u'\r':
            escaped += QStringLiteral("\\r");
            break;
        default:
            escaped += c;
        }
    }
    // A leading blank would be taken for the blank after "=".
    if (escaped.startsWith(u' '))
        escaped.replace(0, 1, QStringLiteral("\\s"));
    return escaped;
}

QString DesktopExecArgument(const QString& argument)
{
    // An argument without a reserved character stands as it is: the desktop tools that read
    // Exec as words (xdg-open without a desktop takes its first word for the program) find
    // the program only then. '%' starts a field code anywhere and is doubled.
    static const QString kReserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    if (!argument.isEmpty()
        && std::none_of(argument.begin(), argument.end(), [](QChar c) { return kReserved.contains(c); })) {
        QString plain = argument;
        return DesktopEntryString(plain.replace(u'%', QStringLiteral("%%")));
    }
    // Inside double quotes the characters '"', '`', '$' and '\' are escaped with a backslash.
    // The whole line is then a "string" value, whose own escaping doubles every backslash once
    // more.
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        if (c == u'%')
            quoted += u'%';
        quoted += c;
    }
    quoted += u'"';
    return DesktopEntryString(quoted);
}

CDesktopFiles::CDesktopFiles(QString installationFolder)
    : m_installationFolder(std::move(installationFolder))
{
}

QString CDesktopFiles::SourceFolder() const
{
    return product::BinFile(m_installationFolder, product::kDesktopFolder);
}

std::optional<QStringList> CDesktopFiles::Files(QString* error) const
{
    const QString source = SourceFolder();
    if (!QFileInfo(source).isDir() || QFileInfo(source).isSymLink()) {
        *error = QStringLiteral("%1 is not a folder").arg(source);
        return std::nullopt;
    }
    QStringList files;
    // Links and special files are neither listed nor followed.
    QDirIterator it(source, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString relative = QDir(source).relativeFilePath(it.next());
        if (!IsSafeRelativePath(relative)) {
            *error = QStringLiteral("%1 names a file outside it: %2").arg(source, relative);
            return std::nullopt;
        }
        files.append(relative);
    }
    files.sort();
    if (!files.contains(product::kEditorDesktopEntry)) {
        *error = QStringLiteral("%1 holds no %2").arg(source, product::kEditorDesktopEntry);
        return std::nullopt;
    }
    return files;
}

bool CDesktopFiles::IsRegisteredIn(const QString& dataFolder) const
{
    QFile entry(platform::JoinPath(dataFolder, product::kEditorDesktopEntry));
    if (!entry.open(QIODevice::ReadOnly) || entry.size() > kMaxEntrySize)
        return false;
    const std::optional<QString> program = EntryValue(entry.read(kMaxEntrySize), QStringLiteral("TryExec"));
    return program
        && QDir::cleanPath(UnescapedString(*program))
        == QDir::cleanPath(product::BinFile(m_installationFolder, product::kMainProgram));
}

std::optional<QByteArray> CDesktopFiles::EntryForInstallation(
    const QString& templatePath, QString* error) const
{
    QFile file(templatePath);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxEntrySize) {
        *error = QStringLiteral("cannot read %1: %2").arg(templatePath, file.errorString());
        return std::nullopt;
    }
    QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    for (QString& line : lines) {
        const bool exec = line.startsWith(QStringLiteral("Exec="));
        if (!exec && !line.startsWith(QStringLiteral("TryExec=")))
            continue;
        // The template names the program as a command on the search path: its first word.
        const QString value = line.section(u'=', 1);
        const QString name = value.section(u' ', 0, 0);
        const QString rest = value.section(u' ', 1);
        if (name.isEmpty() || name.contains(u'/') || name.contains(u'"') || name.contains(u'\\')) {
            *error = QStringLiteral("%1: the program of \"%2\" is not a plain name").arg(templatePath, line);
            return std::nullopt;
        }
        const QString program = product::BinFile(m_installationFolder, name);
        line = exec ? QStringLiteral("Exec=") + DesktopExecArgument(program)
                + (rest.isEmpty() ? QString() : u' ' + rest)
                    : QStringLiteral("TryExec=") + DesktopEntryString(program);
    }
    return lines.join(u'\n').toUtf8();
}

bool CDesktopFiles::Register(
    const QString& dataFolder, const std::optional<platform::FileOwner>& owner, QString* error) const
{
    const QString program = product::BinFile(m_installationFolder, product::kMainProgram);
    // A line break or another control character cannot stand in an entry's line. A "%" can, as
    // "%%", but GLib looks for the program under the Exec line's first word before it reads the
    // field codes, finds none, and leaves the entry out of the menu and of the file manager.
    if (std::any_of(program.begin(), program.end(),
            [](QChar c) { return c.unicode() < 0x20 || c == u'\x7f' || c == u'%'; })) {
        *error = QStringLiteral("the installation folder %1 holds a control character or \"%\", with which "
                                "the desktop cannot start its programs")
                     .arg(m_installationFolder);
        return false;
    }
    const std::optional<QStringList> files = Files(error);
    if (!files)
        return false;

    // What this call made, files and folders, goes again when it fails.
    QStringList created;
    QStringList createdFolders;
    const auto fail = [&](const QString& reason) {
        *error = reason;
        const platform::CActAsFileOwner actAsOwner(owner);
        for (const QString& relative : created)
            RemoveFileBelow(dataFolder, relative);
        for (auto folder = createdFolders.crbegin(); folder != createdFolders.crend(); ++folder)
            ::rmdir(QFile::encodeName(*folder).constData());
        return false;
    };
    for (const QString& relative : *files) {
        const QString source = platform::JoinPath(SourceFolder(), relative);
        const QString target = platform::JoinPath(dataFolder, relative);
        QStringList missing;
        for (QString folder = QFileInfo(target).path();
             !QFileInfo(folder).exists() && !QFileInfo(folder).isSymLink(); folder = QFileInfo(folder).path())
            missing.prepend(folder);
        createdFolders += missing;
        if (!platform::MakeFolderTree(QFileInfo(target).path(), owner))
            return fail(QStringLiteral("cannot make the folder %1").arg(QFileInfo(target).path()));
        const bool existed = QFileInfo(target).exists() || QFileInfo(target).isSymLink();
        QString reason;
        if (IsDesktopEntry(relative)) {
            const std::optional<QByteArray> entry = EntryForInstallation(source, &reason);
            if (!entry)
                return fail(reason);
            const platform::CActAsFileOwner actAsOwner(owner);
            if (!actAsOwner.Ok() || !platform::WriteFileAtomically(target, *entry, &reason))
                return fail(
                    reason.isEmpty() ? QStringLiteral("cannot write %1 as its owner").arg(target) : reason);
            if (!existed)
                created.append(relative);
            // Readable by everyone whatever the umask, as the source is.
            if (!QFile::setPermissions(target, QFileInfo(source).permissions()))
                return fail(QStringLiteral("cannot set the permissions of %1").arg(target));
        } else {
            platform::CopyOptions options;
            options.owner = owner;
            options.sourceRoot = SourceFolder();
            options.failure = &reason;
            if (!platform::CopyFileReplacing(source, target, options))
                return fail(
                    reason.isEmpty() ? QStringLiteral("cannot copy %1 to %2").arg(source, target) : reason);
            if (!existed)
                created.append(relative);
        }
    }
    for (const QString& problem : UpdateDesktopCaches(dataFolder, owner))
        qWarning("desktop caches of %s: %s", qUtf8Printable(dataFolder), qUtf8Printable(problem));
    return true;
}

QStringList CDesktopFiles::Unregister(
    const QString& dataFolder, const std::optional<platform::FileOwner>& owner) const
{
    QString error;
    const std::optional<QStringList> files = Files(&error);
    if (!files)
        return { error };
    QStringList failed;
    QStringList icons;
    {
        const platform::CActAsFileOwner actAsOwner(owner);
        for (const QString& relative : *files) {
            if (const int removal = RemoveFileBelow(dataFolder, relative))
                failed.append(QStringLiteral("%1 (%2)").arg(
                    platform::JoinPath(dataFolder, relative), ErrorText(removal)));
            else if (relative.startsWith(kIconTheme + u'/'))
                icons.append(relative);
        }
        // The size and kind folders of the theme that held only these icons.
        for (const QString& folder : FoldersAbove(icons)) {
            if (folder.startsWith(kIconTheme + u'/'))
                RemoveFolderBelowIfEmpty(dataFolder, folder);
        }
    }
    for (const QString& problem : UpdateDesktopCaches(dataFolder, owner))
        qWarning("desktop caches of %s: %s", qUtf8Printable(dataFolder), qUtf8Printable(problem));
    RemoveCachesOfNothing(dataFolder, owner);
    return failed;
}

QStringList UpdateDesktopCaches(const QString& dataFolder, const std::optional<platform::FileOwner>& owner)
{
    QStringList problems;
    const auto run = [&](const QString& program, const QStringList& arguments) {
        const QString problem = RunCacheProgram(program, arguments, owner);
        if (!problem.isEmpty())
            problems.append(problem);
    };
    const QString applications = platform::JoinPath(dataFolder, u"applications");
    if (QFileInfo(applications).isDir())
        run(QStringLiteral("update-desktop-database"), { QStringLiteral("--quiet"), applications });
    const QString mime = platform::JoinPath(dataFolder, u"mime");
    if (QFileInfo(platform::JoinPath(mime, u"packages")).isDir())
        run(QStringLiteral("update-mime-database"), { mime });

    const QString theme = platform::JoinPath(dataFolder, kIconTheme);
    if (!QFileInfo(theme).isDir())
        return problems;
    {
        // A theme's cache is trusted only while it is newer than the theme's folder.
        const platform::CActAsFileOwner actAsOwner(owner);
        if (::utimensat(AT_FDCWD, QFile::encodeName(theme).constData(), nullptr, 0) != 0)
            problems.append(QStringLiteral("cannot touch %1: %2").arg(theme, ErrorText(errno)));
    }
    // A theme without a cache of its own is read from its folders; one is not made for it.
    if (QFileInfo::exists(platform::JoinPath(theme, u"icon-theme.cache"))
        || QFileInfo::exists(platform::JoinPath(theme, u"index.theme")))
        run(QStringLiteral("gtk-update-icon-cache"),
            { QStringLiteral("--quiet"), QStringLiteral("--force"), QStringLiteral("--ignore-theme-index"),
                theme });
    return problems;
}

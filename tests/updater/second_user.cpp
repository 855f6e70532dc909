/*
 * Makes a throwaway normal account for tests that need one, and only as root: the constructor
 * checks for root and the tools, creates the account under a random name, reads its ids and home,
 * and writes a sudoers file granting it everything without a password. The destructor removes the
 * sudoers file and then the account with its home. Run starts a command as that user through
 * setpriv in a fresh environment. Any failing step leaves its reason in m_problem and stops there,
 * and the destructor undoes only what m_made and m_sudoersFile record as begun.
 */
#include "tests/updater/second_user.h"

#include "tests/updater/desktop_fixture.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QThread>
#include <pwd.h>
#include <unistd.h>

namespace {

// useradd and userdel exit with 10 while another program holds the account files' lock.
constexpr int kAccountFilesBusy = 10;

// Runs an account tool, again while another program holds the account files.
int RunAccountTool(const QString& program, const QStringList& arguments, QString* output)
{
    // The first run always happens; retries stop after about 30 seconds, and the last status is
    // returned even if it is still 10.
    const QDeadlineTimer deadline(30000);
    int status = RunProgram(program, arguments, output);
    // Only the busy status is retried, every 100 ms; success or any other failure returns at once.
    while (status == kAccountFilesBusy && !deadline.hasExpired()) {
        QThread::msleep(100);
        status = RunProgram(program, arguments, output);
    }
    return status;
}

} // namespace

CSecondUser::CSecondUser()
{
    // Returning here leaves m_made false and m_sudoersFile empty, so the destructor does nothing.
    if (::geteuid() != 0) {
        m_problem = QStringLiteral("making a user needs root");
        return;
    }
    // sudo is checked as well because the right granted below is used through it; setpriv is what
    // Run starts.
    for (const char* tool : { "useradd", "userdel", "sudo", "setpriv" }) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool),
                { QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin"), QStringLiteral("/sbin"),
                    QStringLiteral("/bin") })
                .isEmpty()) {
            m_problem = QStringLiteral("%1 is not installed").arg(QLatin1String(tool));
            return;
        }
    }
    // sizeof counts the terminating NUL, so the bound of 36 picks indexes 0 to 35; the name is
    // "kaltest" plus 8 such characters, 15 in all.
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    m_name = QStringLiteral("kaltest");
    for (int i = 0; i < 8; ++i)
        m_name += QLatin1Char(kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters - 1))]);
    QString said;
    if (RunAccountTool(QStringLiteral("useradd"),
            { QStringLiteral("--create-home"), QStringLiteral("--shell"), QStringLiteral("/bin/sh"), m_name },
            &said)
        != 0) {
        m_problem = QStringLiteral("useradd %1: %2").arg(m_name, said);
        return;
    }
    // Set as soon as useradd succeeds, so the destructor deletes the account even when a later
    // step fails.
    m_made = true;
    const passwd* account = ::getpwnam(m_name.toLatin1().constData());
    if (!account) {
        m_problem = QStringLiteral("%1 has no account after useradd").arg(m_name);
        return;
    }
    m_uid = account->pw_uid;
    m_gid = account->pw_gid;
    m_home = QFile::decodeName(account->pw_dir);
    // Chosen before the file is opened, so the destructor also removes a file that was only partly
    // written.
    m_sudoersFile = QStringLiteral("/etc/sudoers.d/kaleidra-test-") + m_name;
    QFile sudoers(m_sudoersFile);
    // NewOnly refuses a file that already exists; the permissions end at read-only for owner and
    // group.
    if (!sudoers.open(QIODevice::WriteOnly | QIODevice::NewOnly)
        || sudoers.write(m_name.toLatin1() + " ALL=(ALL:ALL) NOPASSWD: ALL\n") < 0 || !sudoers.flush()
        || !sudoers.setPermissions(QFile::ReadOwner | QFile::ReadGroup)) {
        m_problem = QStringLiteral("cannot write %1: %2").arg(m_sudoersFile, sudoers.errorString());
        return;
    }
}

CSecondUser::~CSecondUser()
{
    // The grant goes before the account.
    if (!m_sudoersFile.isEmpty())
        QFile::remove(m_sudoersFile);
    if (m_made)
        RunAccountTool(QStringLiteral("userdel"), { QStringLiteral("--remove"), m_name }, nullptr);
}

int CSecondUser::Run(
    const QStringList& command, const QStringList& environment, QByteArray* output, int timeoutMs)
{
    // setpriv takes the user's real and effective ids and, through --init-groups, their
    // supplementary groups; env -i drops everything inherited before setting the login-like
    // variables.
    QStringList arguments { QStringLiteral("--reuid=") + QString::number(m_uid),
        QStringLiteral("--regid=") + QString::number(m_gid), QStringLiteral("--init-groups"),
        QStringLiteral("--"), QStringLiteral("env"), QStringLiteral("-i"), QStringLiteral("HOME=") + m_home,
        QStringLiteral("USER=") + m_name, QStringLiteral("LOGNAME=") + m_name,
        QStringLiteral("PATH=/usr/local/bin:/usr/bin:/bin"), QStringLiteral("LANG=C.UTF-8") };
    // env treats each NAME=value word as an assignment up to the first word without "=", so these
    // must come before the command.
    arguments += environment;
    arguments += command;
    QProcess process;
    // Merged, so *output holds what the command wrote to both streams, in order.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setWorkingDirectory(m_home);
    process.start(QStringLiteral("setpriv"), arguments);
    const bool ended = process.waitForFinished(timeoutMs);
    // After a timeout the process is killed and briefly waited for, so readAll still collects what
    // it had written.
    if (!ended) {
        process.kill();
        process.waitForFinished(5000);
    }
    *output = process.readAll();
    // A crash or a kill gives -1 just as a timeout does.
    return ended && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <sys/types.h>

// A second, normal user of the machine, made for one test as an administrator makes one (an
// account with a home, useradd -m) and given the right to run anything through sudo without a
// password (a file of its own in /etc/sudoers.d). Both go again with the object, the home
// included. Only the superuser may do that: where the test runs as someone else, or a tool it
// needs is missing, Problem() says so and the test skips with that note.
class CSecondUser {
public:
    CSecondUser();
    ~CSecondUser();
    CSecondUser(const CSecondUser&) = delete;
    CSecondUser& operator=(const CSecondUser&) = delete;

    QString Problem() const { return m_problem; }
    QString Name() const { return m_name; }
    uid_t Uid() const { return m_uid; }
    gid_t Gid() const { return m_gid; }
    QString Home() const { return m_home; }

    // Runs the command as the user, in a login-like environment of theirs (HOME, USER, PATH)
    // with the "NAME=value" entries added; its exit code (-1 when it did not end in time), what
    // it wrote in *output.
    int Run(const QStringList& command, const QStringList& environment, QByteArray* output, int timeoutMs);

private:
    QString m_problem;
    QString m_name;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
    QString m_home;
    QString m_sudoersFile;
    bool m_made = false;
};

/*
 * Starts the viewer program as a child process, with the output rectangle as its last four
 * arguments. The block file, when one is set, reaches the viewer through an environment variable.
 * The class also ends that child or lets it go.
 */
#include "view/viewer_process.h"

#include "core/pm_param_block.h"
#include "platform/known_folders.h"
#include "platform/paths.h"

CViewerProcess::CViewerProcess()
    : m_program(platform::JoinPath(platform::ProgramFolder(), u"Luxviewer"))
{
}

void CViewerProcess::SetProgram(const QString& program, const QStringList& leadingArguments)
{
    m_program = program;
    m_leadingArguments = leadingArguments;
}

bool CViewerProcess::Start(const QRect& output)
{
    QStringList arguments = m_leadingArguments;
    arguments << QString::number(output.x()) << QString::number(output.y()) << QString::number(output.width())
              << QString::number(output.height());
    QStringList environment;
    if (!m_blockFile.isEmpty())
        environment << QString::fromLatin1(kPmParamFileVariable) + QLatin1Char('=') + m_blockFile;
    return m_child.Start(m_program, arguments, environment);
}

void CViewerProcess::EndAfterQuit(int waitMs)
{
    if (!m_child.HasProcess())
        return;
    // Only a viewer that has not ended within waitMs is terminated; the child is released either
    // way.
    if (!m_child.WaitForExit(waitMs))
        m_child.Terminate(1000);
    m_child.Release();
}

void CViewerProcess::ReleaseEnded()
{
    // Only a child that has ended is released, so a running viewer is never let go here.
    if (m_child.HasProcess() && !m_child.IsRunning())
        m_child.Release();
}

/*
 * Moves the settings dialog's values between the dialog and the settings document's members. A
 * write first copies the new values into the document and then has the document write its file. If
 * that write fails, the values read just before are stored back.
 */
#include "view/doc_ini_settings.h"

#include "view/kaleidra_doc.h"

IniSettingValues CDocIniSettingStore::ReadIniSettings() const
{
    IniSettingValues values;
    values.imageDefaultTime = m_document.ImageDefaultTime;
    values.effectDefaultTime = m_document.EffectDefaultTime;
    values.remoteAddress = m_document.SrvIPAdd;
    values.viewerMode = m_document.ViewerMode;
    values.resoMode = m_document.ResoMode;
    values.projectorDisplayNo = m_document.ProjectorDisplayNo;
    return values;
}

bool CDocIniSettingStore::WriteIniSettings(const IniSettingValues& values, QString& error)
{
    // The values in force are captured before anything changes, because Store overwrites them.
    const IniSettingValues inForce = ReadIniSettings();
    // Store returns true in every case, so success rests only on the document's file write, which
    // fills error when it fails.
    if (Store(values) && m_document.WriteIniSettings(error))
        return true;
    // The file keeps the values in force: so does the document, and the dialog shows them.
    Store(inForce);
    return false;
}

bool CDocIniSettingStore::Store(const IniSettingValues& values)
{
    m_document.ImageDefaultTime = values.imageDefaultTime;
    m_document.EffectDefaultTime = values.effectDefaultTime;
    m_document.SrvIPAdd = values.remoteAddress;
    m_document.ViewerMode = values.viewerMode;
    m_document.ResoMode = values.resoMode;
    m_document.ProjectorDisplayNo = values.projectorDisplayNo;
    return true;
}

// Macro playback on the phone and macros named by reference (id, else name):
// the key-mapping macro key, the MCP tools and Zizo's macro action play
// through these.
#include "device/session/Device.h"

#include "device/session/MacroPlayback.h"
#include "macro/MacroManager.h"
#include "macro/MacroProfile.h"

MacroPlayback *Device::macroPlayback()
{
    if (!m_macroPlayback)
        m_macroPlayback = new MacroPlayback(this);
    return m_macroPlayback;
}

bool Device::isMacroPlaying() const
{
    return m_macroPlayback && m_macroPlayback->playing();
}

bool Device::playCurrentMacro()
{
    return macroPlayback()->start();
}

void Device::stopCurrentMacro()
{
    if (m_macroPlayback)
        m_macroPlayback->stop();
}

void Device::armMacroCursorAnchor(double xRatio, double yRatio)
{
    macroPlayback()->armCursorAnchor(xRatio, yRatio);
}

bool Device::playMacroProfileByName(const QString &profileName)
{
    return playMacroProfileByReference(QString(), profileName);
}

bool Device::playMacroProfileByReference(const QString &profileId, const QString &profileName)
{
    const QString id = profileId.trimmed();
    const QString name = profileName.trimmed();
    if (id.isEmpty() && name.isEmpty()) {
        notifyError(tr("Macro Profile Missing"));
        return false;
    }
    MacroProfile *macro = MacroManager::instance()->resolveProfileReference(id, name);
    if (!macro) {
        notifyError(tr("Macro Profile Not Found"));
        return false;
    }
    setCurrentMacroProfile(macro);
    return playCurrentMacro();
}

bool Device::playMacroProfileByNameAtCursor(const QString &profileName, double cursorXRatio, double cursorYRatio)
{
    armMacroCursorAnchor(cursorXRatio, cursorYRatio);
    return playMacroProfileByName(profileName);
}

bool Device::playMacroProfileByReferenceAtCursor(const QString &profileId, const QString &profileName,
                                                 double cursorXRatio, double cursorYRatio)
{
    armMacroCursorAnchor(cursorXRatio, cursorYRatio);
    return playMacroProfileByReference(profileId, profileName);
}

void Device::requestMacroKey(const QString &profileId, const QString &profileName, bool keepPlaying, bool atCursor,
                             double cursorXRatio, double cursorYRatio)
{
    if (isMacroPlaying()) {
        if (!keepPlaying && !atCursor)
            stopCurrentMacro();
        return;
    }
    if (atCursor)
        playMacroProfileByReferenceAtCursor(profileId, profileName, cursorXRatio, cursorYRatio);
    else
        playMacroProfileByReference(profileId, profileName);
}

#include "qml/CommunityStores.h"

#include "account/ScriptCommunity.h"
#include "macro/AutoJsScriptStore.h"
#include "macro/MacroManager.h"
#include "macro/MacroProfile.h"
#include "macro/MacroProfileJson.h"

#include <QtCore/QJsonObject>
#include <QtCore/QPointer>

namespace KorvanQml {

void installCommunityStores(ScriptCommunity *community, MacroManager *macros, const AutoJsScriptStore *scripts)
{
    const QPointer<MacroManager> macroLibrary(macros);
    community->setStore(
        QLatin1String(ScriptCommunity::kMacro),
        {[macroLibrary](const QString &name, const QJsonValue &content) -> std::optional<QString> {
             const QJsonObject profile = content.toObject();
             QString imported;
             if (!macroLibrary || !MacroManager::isMacroProfileJson(profile)
                 || !macroLibrary->importProfileFromJson(name, profile, &imported))
                 return std::nullopt;
             return imported;
         },
         [macroLibrary](const QString &name) -> std::optional<QJsonValue> {
             const MacroProfile *profile = macroLibrary ? macroLibrary->getProfile(name) : nullptr;
             if (!profile)
                 return std::nullopt;
             QJsonObject document = MacroProfileJson::profileHeader(
                 profile->id(), profile->name(),
                 {profile->repeatEnabled(), profile->repeatIntervalMs(), profile->repeatCount()});
             document.insert(QStringLiteral("events"), MacroProfileJson::eventsToJson(profile->eventList()));
             return document;
         }});
    community->setStore(QLatin1String(ScriptCommunity::kScript),
                        {[scripts](const QString &name, const QJsonValue &content) -> std::optional<QString> {
                             // The community names a script with its extension; the folder adds its own.
                             QString base = name;
                             if (base.endsWith(QLatin1String(".js"), Qt::CaseInsensitive))
                                 base.chop(3);
                             QString saved;
                             if (!content.isString() || !scripts->saveScript(base, content.toString(), &saved))
                                 return std::nullopt;
                             return saved;
                         },
                         [scripts](const QString &name) -> std::optional<QJsonValue> {
                             if (scripts->scriptFilePath(name).isEmpty())
                                 return std::nullopt;
                             return scripts->readScript(name);
                         }});
}

} // namespace KorvanQml

#include "account/ScriptCommunity.h"

#include "KorvanBuildConfig.h"
#include "account/KVRequest.h"
#include "account/UserSession.h"
#include "app/LogCategories.h"
#include "keymapping/KeyMappingProfileManager.h"

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QRegularExpression>
#include <QtCore/QUrl>

namespace {

constexpr int kServiceOk = 200;
// Local refusals carry no service code.
constexpr int kLocalFailure = 0;

QString notAvailableText()
{
    return ScriptCommunity::tr("This kind of item is not available yet.");
}

} // namespace

ScriptCommunity::ScriptCommunity(QObject *parent)
    : QObject(parent)
{
}

ScriptCommunity *ScriptCommunity::instance()
{
    static ScriptCommunity *const community = new ScriptCommunity;
    return community;
}

ScriptCommunity *ScriptCommunity::create(QQmlEngine *, QJSEngine *)
{
    return instance();
}

void ScriptCommunity::setStore(const QString &kind, const Store &store)
{
    if (kind == QLatin1String(kMacro))
        m_macroStore = store;
    else if (kind == QLatin1String(kScript))
        m_scriptStore = store;
}

bool ScriptCommunity::isKindAvailable(const QString &kind) const
{
    if (kind == QLatin1String(kMapping))
        return true;
    if (kind == QLatin1String(kMacro))
        return bool(m_macroStore.importItem);
    if (kind == QLatin1String(kScript))
        return bool(m_scriptStore.importItem);
    return false;
}

QString ScriptCommunity::safeFileName(const QString &name)
{
    QString last = name.section(QRegularExpression(QStringLiteral("[/\\\\]")), -1).trimmed();
    if (last == QLatin1String(".") || last == QLatin1String(".."))
        last.clear();
    last.remove(QChar(u'\0'));
    return last;
}

std::optional<QString> ScriptCommunity::importItem(const QString &kind, const QString &name,
                                                   const QJsonValue &content) const
{
    if (kind == QLatin1String(kMapping)) {
        if (!content.isObject() || !KeyMappingProfileManager::isKeyMappingProfileObject(content.toObject()))
            return std::nullopt;
        QString imported;
        if (!KeyMappingProfileManager::instance()->importProfileFromJson(name, content.toObject(), &imported))
            return std::nullopt;
        return imported;
    }
    const Store &store = kind == QLatin1String(kMacro) ? m_macroStore : m_scriptStore;
    if (!store.importItem)
        return std::nullopt;
    // Scripts become files named after the item.
    const QString localName = kind == QLatin1String(kScript) ? safeFileName(name) : name;
    if (localName.isEmpty())
        return std::nullopt;
    return store.importItem(localName, content);
}

std::optional<QJsonValue> ScriptCommunity::readItem(const QString &kind, const QString &name) const
{
    if (kind == QLatin1String(kMapping)) {
        KeyMappingProfileManager *manager = KeyMappingProfileManager::instance();
        if (!manager->hasProfile(name))
            return std::nullopt;
        QFile file(manager->profileFilePath(name));
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
        if (!document.isObject())
            return std::nullopt;
        return QJsonValue(document.object());
    }
    const Store &store = kind == QLatin1String(kMacro) ? m_macroStore : m_scriptStore;
    if (!store.readItem)
        return std::nullopt;
    return store.readItem(name);
}

void ScriptCommunity::listItems_async(const QString &kind)
{
    auto *request = new KVRequest(this);
    connect(request, &KVRequest::requestFinished, this,
            [this, request, kind](bool success, const APIResponse &response) {
                request->deleteLater();
                const bool ok = success && response.code == kServiceOk;
                QVariantList items;
                if (ok)
                    items = response.data.toArray().toVariantList();
                else
                    qCWarning(logNet) << "Community list failed:" << response.code << response.message;
                Q_EMIT listItemsFinished(ok, response.code, response.message, kind, items);
            });
    request->sendRequest(QLatin1String(KorvanBuildConfig::kCommunityListPath) + QStringLiteral("?kind=")
                             + QString::fromLatin1(QUrl::toPercentEncoding(kind)),
                         {}, QStringLiteral("get"), UserSession::instance()->getToken());
}

void ScriptCommunity::downloadItem_async(const QString &kind, const QString &itemId)
{
    if (!isKindAvailable(kind)) {
        Q_EMIT downloadItemFinished(false, kLocalFailure, notAvailableText(), kind, {});
        return;
    }
    auto *request = new KVRequest(this);
    connect(request, &KVRequest::requestFinished, this,
            [this, request, kind](bool success, const APIResponse &response) {
                request->deleteLater();
                if (!success || response.code != kServiceOk) {
                    qCWarning(logNet) << "Community download failed:" << response.code << response.message;
                    Q_EMIT downloadItemFinished(false, response.code, response.message, kind, {});
                    return;
                }
                const QJsonObject data = response.data.toObject();
                const QString name = data.value(QStringLiteral("name")).toString().trimmed();
                const std::optional<QString> saved =
                    importItem(kind, name, data.value(QStringLiteral("content")));
                if (!saved) {
                    qCWarning(logNet) << "Community item could not be imported:" << kind << name;
                    Q_EMIT downloadItemFinished(false, kLocalFailure, tr("The downloaded item could not be imported."),
                                                kind, {});
                    return;
                }
                Q_EMIT downloadItemFinished(true, response.code, response.message, kind, *saved);
            });
    request->sendRequest(QLatin1String(KorvanBuildConfig::kCommunityDownloadPath) + QStringLiteral("?id=")
                             + QString::fromLatin1(QUrl::toPercentEncoding(itemId)),
                         {}, QStringLiteral("get"), UserSession::instance()->getToken());
}

void ScriptCommunity::shareItem_async(const QString &kind, const QString &localName)
{
    UserSession *session = UserSession::instance();
    if (!session->isLoggedIn()) {
        Q_EMIT shareItemFinished(false, kLocalFailure, tr("Please sign in to share."), kind);
        return;
    }
    if (!isKindAvailable(kind)) {
        Q_EMIT shareItemFinished(false, kLocalFailure, notAvailableText(), kind);
        return;
    }
    const std::optional<QJsonValue> content = readItem(kind, localName);
    if (!content) {
        Q_EMIT shareItemFinished(false, kLocalFailure, tr("The item could not be read."), kind);
        return;
    }
    auto *request = new KVRequest(this);
    connect(request, &KVRequest::requestFinished, this,
            [this, request, kind](bool success, const APIResponse &response) {
                request->deleteLater();
                const bool ok = success && response.code == kServiceOk;
                if (!ok)
                    qCWarning(logNet) << "Community share failed:" << response.code << response.message;
                Q_EMIT shareItemFinished(ok, response.code, response.message, kind);
            });
    request->sendRequest(QLatin1String(KorvanBuildConfig::kCommunitySharePath),
                         QJsonObject{{QStringLiteral("kind"), kind},
                                     {QStringLiteral("name"), localName},
                                     {QStringLiteral("content"), *content}},
                         QStringLiteral("post"), session->getToken());
}

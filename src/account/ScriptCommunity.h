#pragma once

#include <QtCore/QJsonValue>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class QJSEngine;
class QQmlEngine;

// Key maps, macros and scripts exchanged with other users: listing the
// community's items by kind, downloading one into the local stores, and
// sharing a local one while signed in.
class ScriptCommunity : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // Item kinds as the service names them.
    static constexpr char kMapping[] = "mapping";
    static constexpr char kMacro[] = "macro";
    static constexpr char kScript[] = "script";

    // The local store of one kind that is not a key map: it imports a
    // downloaded item under a free name (the name it got, or nothing), and
    // reads a local item for sharing (nothing when there is no such item).
    struct Store
    {
        std::function<std::optional<QString>(const QString &name, const QJsonValue &content)> importItem;
        std::function<std::optional<QJsonValue>(const QString &name)> readItem;
    };

    explicit ScriptCommunity(QObject *parent = nullptr);

    static ScriptCommunity *instance();
    static ScriptCommunity *create(QQmlEngine *, QJSEngine *);

    // The macro and script stores register here once they exist; until then
    // those kinds answer "not available".
    void setStore(const QString &kind, const Store &store);
    Q_INVOKABLE bool isKindAvailable(const QString &kind) const;

    Q_INVOKABLE void listItems_async(const QString &kind);
    Q_INVOKABLE void downloadItem_async(const QString &kind, const QString &itemId);
    Q_INVOKABLE void shareItem_async(const QString &kind, const QString &localName);

    // The last path component of an outside name, so that it can only name
    // a file inside the folder it is saved in.
    static QString safeFileName(const QString &name);

Q_SIGNALS:
    void listItemsFinished(bool success, int code, const QString &message, const QString &kind,
                           const QVariantList &items);
    void downloadItemFinished(bool success, int code, const QString &message, const QString &kind,
                              const QString &savedName);
    void shareItemFinished(bool success, int code, const QString &message, const QString &kind);

private:
    std::optional<QString> importItem(const QString &kind, const QString &name, const QJsonValue &content) const;
    std::optional<QJsonValue> readItem(const QString &kind, const QString &name) const;

    Store m_macroStore;
    Store m_scriptStore;
};

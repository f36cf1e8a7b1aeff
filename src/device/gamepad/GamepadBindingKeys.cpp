#include "device/gamepad/GamepadBindingKeys.h"

#include "platform/GameControllerFramework.h"

#include <QtCore/QVariantMap>

namespace {

QString hex4(quint16 value)
{
    return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0'));
}

} // namespace

QString sdlGamepadBindingKey(const QString &guidText, quint16 vendorId, quint16 productId, const QString &name)
{
    return QStringLiteral("sdl:%1:%2:%3:%4").arg(guidText, hex4(vendorId), hex4(productId), name);
}

QString platformGamepadBindingKey(const QString &productCategory, const QString &vendorName)
{
    return QStringLiteral("linux:%1:%2").arg(productCategory, vendorName);
}

QVariantList buildGamepadList(const QList<GameControllerInfo> &controllers, const GamepadBindingKeysByName &keysByName,
                              const QHash<QString, QString> &aliases)
{
    QVariantList list;
    QHash<QString, int> usedKeysOfName;
    for (qsizetype index = 0; index < controllers.size(); ++index) {
        const GameControllerInfo &controller = controllers.at(index);
        QString bindingKey;
        const auto sdlKeys = keysByName.constFind(controller.vendorName);
        int &used = usedKeysOfName[controller.vendorName];
        if (sdlKeys != keysByName.cend() && used < sdlKeys->size())
            bindingKey = sdlKeys->at(used++);
        else
            bindingKey = platformGamepadBindingKey(controller.productCategory, controller.vendorName);
        list.append(QVariantMap{
            {QStringLiteral("index"), static_cast<int>(index)},
            {QStringLiteral("id"), controller.id},
            {QStringLiteral("bindingKey"), bindingKey},
            {QStringLiteral("name"), controller.vendorName},
            {QStringLiteral("nickname"), aliases.value(bindingKey)},
        });
    }
    return list;
}

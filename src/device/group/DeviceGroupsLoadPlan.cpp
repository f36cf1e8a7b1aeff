#include "device/group/DeviceGroupsLoadPlan.h"

DeviceGroupsLoadPlan planDeviceGroupsLoad(const QString &fileMachine, const QString &thisMachine,
                                          const QString &thisUser, const QJsonArray &entries)
{
    const QString file = fileMachine.trimmed();
    const QString machine = thisMachine.trimmed();
    const QString user = thisUser.trimmed();
    const bool sameMachine = file == machine;

    DeviceGroupsLoadPlan plan;
    for (const QJsonValue &value : entries) {
        const QJsonObject entry = value.toObject();
        DeviceGroupsLoadPlan::Group group;
        group.name = entry.value(QLatin1String("name")).toString();
        if (group.name.isEmpty())
            continue;
        const QString storedId = entry.value(QLatin1String("groupId")).toString().trimmed();
        const QString owner = entry.value(QLatin1String("ownerUserId")).toString().trimmed();
        if (sameMachine && (user.isEmpty() || owner == user) && !storedId.isEmpty())
            group.reusedId = storedId;
        else
            plan.save = true;
        const auto settings = entry.constFind(QLatin1String("settings"));
        if (settings != entry.constEnd()) {
            group.hasSettings = true;
            group.settings = settings->toObject();
        }
        plan.groups.append(group);
    }
    if (!sameMachine)
        plan.save = true;
    return plan;
}

#pragma once

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QString>

// What loading the groups file does with its entries, decided from the file
// alone: which entries become groups, which keep their stored ids, and
// whether the file must be written again at once.
struct DeviceGroupsLoadPlan
{
    struct Group
    {
        QString name;
        // The stored id when it is reused, else empty (the group gets a new one).
        QString reusedId;
        bool hasSettings = false;
        QJsonObject settings;
    };

    QList<Group> groups;
    bool save = false;
};

// A stored id is kept only on the computer that wrote the file, and only
// when nobody is signed in or the signed-in user owned the group: a file
// carried elsewhere, or read by another account, must not share ids with
// the groups it came from. Entries without a name are dropped. The three
// ids are compared trimmed and exactly.
DeviceGroupsLoadPlan planDeviceGroupsLoad(const QString &fileMachine, const QString &thisMachine,
                                          const QString &thisUser, const QJsonArray &entries);

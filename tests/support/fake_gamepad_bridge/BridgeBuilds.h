#pragma once

#include "app/AppConfig.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStringList>
#include <QtTest/QTest>

// The program tree of a test built with korvan_use_fake_gamepad_bridge: where
// the program looks for its adb and for the bridge builds of each processor
// type. Users link korvan_app.
namespace FakeBridgeTree {

inline QString bridgeRoot()
{
    return QDir::cleanPath(AppConfig::gamepadBridgePath("x") + "/../..");
}

// Links the program's adb to `target` (the fake adb, or nothing at all).
inline void linkAdb(const QString &target)
{
    const QString adb = AppConfig::adbPath();
    QDir().mkpath(QFileInfo(adb).absolutePath());
    QFile::remove(adb);
    QVERIFY(QFile::link(target, adb));
}

// Puts the stand-in phone program where the program looks for the builds of
// these processor types, and nowhere else.
inline void layOutBuilds(const QStringList &abis)
{
    QDir(bridgeRoot()).removeRecursively();
    for (const QString &abi : abis) {
        const QString path = AppConfig::gamepadBridgePath(abi);
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QVERIFY(QFile::link(KORVAN_FAKE_GAMEPAD_BRIDGE, path));
    }
}

} // namespace FakeBridgeTree

#pragma once

#include "keymapping/KeyMappingFolderSupport.h"
#include "keymapping/KeyMappingProfileManager.h"
#include "macro/MacroManager.h"
#include "support/SlowMachine.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include <memory>

// A data root in a temporary folder with the real key-mapping store over its
// "KeyMap" folder; libraries are built over its "Macros" folder, as the
// program does after each start.
namespace MacroTest {

// Raised for slow or instrumented builds.
inline int scaled(int ms)
{
    return KorvanTest::scaledMs(ms);
}

using KeyMappingFolder::readBytes;
using KeyMappingFolder::readObject;
using KeyMappingFolder::writeBytes;

// The names of the files of a folder, sorted; sub-folders left out.
inline QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

struct DataRoot
{
    QTemporaryDir root;
    KeyMappingProfileManager keyMaps{root.path() + QStringLiteral("/KeyMap")};

    QString macros() const { return root.path() + QStringLiteral("/Macros"); }
    QString index() const { return macros() + QStringLiteral("/macro_index.json"); }
    QString profiles() const { return macros() + QStringLiteral("/profiles"); }
    QString profile(const QString &file) const { return profiles() + u'/' + file; }
    QString legacy() const { return macros() + QStringLiteral("/macros.json"); }

    std::unique_ptr<MacroManager> open() { return std::make_unique<MacroManager>(macros(), &keyMaps); }
    // Writes what is pending and waits for the worker.
    static void settle(MacroManager &library) { library.flushPendingWrites(); }
};

inline const QString kIdA = QStringLiteral("macro_0123abcd_4567_4abc_8def_0123456789ab");
inline const QString kIdB = QStringLiteral("macro_11111111_2222_4333_9444_555555555555");

} // namespace MacroTest

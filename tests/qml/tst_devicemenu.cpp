// The drawer's phone menu and its rename and information dialogs on real
// groups: a group manager and the per-device settings on a temporary data
// root, phones whose adb answers come from the fake adb.

#include "GroupQuickTestSetup.h"
#include "../device/group/GroupTestSupport.h"
#include "app/DeviceSettings.h"
#include "device/group/DeviceGroup.h"
#include "device/session/Device.h"
#include "support/IsolatedEnvironment.h"
#include "support/SlowMachine.h"
#include "support/fake_adb/FakeAdb.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QObject>
#include <QtCore/QVariantList>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickControls2/QQuickStyle>
#include <QtQuickTest/quicktest.h>

#include <csignal>
#include <sys/resource.h>

Q_IMPORT_QML_PLUGIN(KorvanPlugin)

// Reached from the suites as `MenuTest`: phones on real groups, the fake
// adb's answers, and the nickname file as it lies on disk.
class MenuTestSupport : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString outputDir READ outputDir CONSTANT)
    Q_PROPERTY(int timeFactorMs READ timeFactorMs CONSTANT)

public:
    explicit MenuTestSupport(FakeAdb &adb) : m_adb(adb) {}

    QString outputDir() const { return QStringLiteral(KORVAN_TEST_OUTPUT_DIR); }
    // A limit of one second on this machine.
    int timeFactorMs() const { return KorvanTest::scaledMs(1000); }

    // A phone joins the group at once and reads its facts in the background.
    Q_INVOKABLE QObject *addPhone(DeviceGroup *group, const QString &serial)
    {
        return GroupQuickTest::addScannedPhone(group, serial);
    }
    Q_INVOKABLE QStringList serials(DeviceGroup *group) const
    {
        return group ? GroupTest::rowSerials(*group) : QStringList();
    }

    // The fake adb answers calls beginning with `args`; a held answer ends
    // only once release() has run.
    Q_INVOKABLE void answer(const QStringList &args, const QString &out, int exitCode = 0)
    {
        m_adb.on(args, out, exitCode);
    }
    Q_INVOKABLE void holdAnswer(const QStringList &args, const QString &out)
    {
        QFile::remove(gatePath());
        m_adb.addRule(QJsonObject{{"args", QJsonArray::fromStringList(args)}, {"stdout", out},
                                  {"waitForFile", gatePath()}});
    }
    Q_INVOKABLE void release()
    {
        QFile gate(gatePath());
        gate.open(QIODevice::WriteOnly);
    }
    Q_INVOKABLE void clearAnswers()
    {
        release();
        m_adb.clearRules();
    }
    // The calls so far, each its arguments joined by blanks.
    Q_INVOKABLE QStringList calls() const
    {
        QStringList lines;
        for (const QStringList &call : m_adb.calls())
            lines << call.join(QLatin1Char(' '));
        return lines;
    }
    Q_INVOKABLE void clearCalls() { m_adb.clearCalls(); }

    // "device_nicknames.json" as the store wrote it: its text, and the
    // nickname it holds for one serial.
    Q_INVOKABLE QString nicknameFileText() const
    {
        QFile file(DeviceSettings::nicknameFilePath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    Q_INVOKABLE QString savedNickname(const QString &serial) const
    {
        const QJsonObject root = QJsonDocument::fromJson(nicknameFileText().toUtf8()).object();
        return root.value(QLatin1String("device_nicknames")).toObject().value(serial).toString();
    }
    // Files of this process cannot grow past a few bytes while set, so a
    // save is cut off in the middle of its write, as on a full disk.
    Q_INVOKABLE bool interruptWrites(bool interrupt)
    {
        std::signal(SIGXFSZ, interrupt ? SIG_IGN : SIG_DFL);
        rlimit limit{};
        if (getrlimit(RLIMIT_FSIZE, &limit) != 0)
            return false;
        if (interrupt) {
            m_savedFileLimit = limit.rlim_cur;
            limit.rlim_cur = 8;
        } else {
            limit.rlim_cur = m_savedFileLimit;
        }
        return setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    Q_INVOKABLE void clearNicknames() { DeviceSettings::instance()->clearAllDeviceNicknames(); }

    // Lets the phones' adb jobs end and their deletions run.
    Q_INVOKABLE void settle() const { GroupTest::settle(); }

private:
    QString gatePath() const { return QDir(m_adb.folder()).filePath(QStringLiteral("release")); }

    FakeAdb &m_adb;
    rlim_t m_savedFileLimit = RLIM_INFINITY;
};

int main(int argc, char **argv)
{
    KorvanTest::IsolatedEnvironment environment;
    QCoreApplication::setOrganizationName(QStringLiteral("Korvan"));
    QCoreApplication::setApplicationName(QStringLiteral("Korvan-Veviv"));
    FakeAdb adb;
    adb.fallback(QString());
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
    GroupQuickTestSetup setup("MenuTest", [&adb] { return std::make_unique<MenuTestSupport>(adb); });
    return quick_test_main_with_setup(argc, argv, "devicemenu", QUICK_TEST_SOURCE_DIR, &setup);
}

#include "tst_devicemenu.moc"

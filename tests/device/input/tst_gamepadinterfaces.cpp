#include "device/input/IGamepadInputAdapter.h"
#include "device/input/IGamepadManager.h"
#include "support/KorvanTestMain.h"
#include "support/RecordingGamepadAdapter.h"

#include <QtCore/QPointer>

#include <memory>

namespace {

using Adapter = RecordingGamepadAdapter;

class Manager : public IGamepadManager
{
public:
    using IGamepadManager::IGamepadManager;
    bool beginSession() override { return true; }
    void endSession() override {}
    void refreshConnectedGamepads() override {}
    bool hasGamepad() const override { return false; }
    int gamepadCount() const override { return 0; }
    QVariantList gamepadList() const override { return {}; }
};

} // namespace

class TestGamepadInterfaces : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void instanceFollowsTheNewestAdapter()
    {
        QCOMPARE(IGamepadInputAdapter::instance(), nullptr);
        auto first = std::make_unique<Adapter>();
        QCOMPARE(IGamepadInputAdapter::instance(), first.get());
        auto second = std::make_unique<Adapter>();
        QCOMPARE(IGamepadInputAdapter::instance(), second.get());
        // The older one going leaves the newer in place.
        first.reset();
        QCOMPARE(IGamepadInputAdapter::instance(), second.get());
        second.reset();
        QCOMPARE(IGamepadInputAdapter::instance(), nullptr);
    }

    void parentOwnsTheImplementations()
    {
        QPointer<Adapter> adapter;
        QPointer<Manager> manager;
        {
            QObject application;
            adapter = new Adapter(&application);
            manager = new Manager(&application);
            QCOMPARE(IGamepadInputAdapter::instance(), adapter.data());
        }
        QVERIFY(!adapter);
        QVERIFY(!manager);
        QCOMPARE(IGamepadInputAdapter::instance(), nullptr);
    }

    // The interface calls these by name.
    void invokables()
    {
        const QMetaObject &adapter = IGamepadInputAdapter::staticMetaObject;
        QVERIFY(adapter.indexOfMethod("selectGamepad(qint64,QString)") >= 0);
        QVERIFY(adapter.indexOfMethod("clearSelection()") >= 0);
        QVERIFY(adapter.indexOfSignal("gamepadButtonEventReceived(qint64,int,int,float)") >= 0);
        QVERIFY(adapter.indexOfSignal("gamepadAxisEventReceived(qint64,int,float)") >= 0);
        QVERIFY(adapter.indexOfSignal("gamepadMotionEventReceived(qint64,int,float,float,float,qint64)") >= 0);
        const QMetaObject &manager = IGamepadManager::staticMetaObject;
        for (const char *method : {"beginSession()", "endSession()", "refreshConnectedGamepads()"})
            QVERIFY2(manager.indexOfMethod(method) >= 0, method);
    }
};

KORVAN_TEST_MAIN(TestGamepadInterfaces)

#include "tst_gamepadinterfaces.moc"

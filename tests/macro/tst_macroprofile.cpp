#include "macro/MacroProfile.h"
#include "support/KorvanTestMain.h"

#include <QtTest/QSignalSpy>

namespace {

QVariantMap keyEvent(int n)
{
    return {{QStringLiteral("kind"), QStringLiteral("key")}, {QStringLiteral("key"), n}};
}

// Every notification of a profile, as text, in order.
struct ProfileLog
{
    explicit ProfileLog(MacroProfile &profile)
    {
        auto note = [this](const QString &text) { lines << text; };
        QObject::connect(&profile, &MacroProfile::idChanged, &context, [note] { note(QStringLiteral("id")); });
        QObject::connect(&profile, &MacroProfile::nameChanged, &context, [note] { note(QStringLiteral("name")); });
        QObject::connect(&profile, &MacroProfile::eventsChanged, &context, [note] { note(QStringLiteral("events")); });
        QObject::connect(&profile, &MacroProfile::playbackSettingsChanged, &context,
                         [note] { note(QStringLiteral("playback")); });
        QObject::connect(&profile, &QAbstractItemModel::modelReset, &context, [note] { note(QStringLiteral("reset")); });
        QObject::connect(&profile, &QAbstractItemModel::rowsInserted, &context,
                         [note](const QModelIndex &, int first, int last) {
                             note(QStringLiteral("inserted %1-%2").arg(first).arg(last));
                         });
        QObject::connect(&profile, &QAbstractItemModel::rowsRemoved, &context,
                         [note](const QModelIndex &, int first, int last) {
                             note(QStringLiteral("removed %1-%2").arg(first).arg(last));
                         });
        QObject::connect(&profile, &QAbstractItemModel::dataChanged, &context,
                         [note](const QModelIndex &from, const QModelIndex &, const QList<int> &roles) {
                             note(QStringLiteral("data %1 role %2").arg(from.row()).arg(roles.value(0)));
                         });
    }
    QStringList take() { return std::exchange(lines, {}); }
    QStringList lines;
    QObject context;
};

} // namespace

class TestMacroProfile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaults()
    {
        MacroProfile bare;
        MacroProfile named(QStringLiteral(" Farm "), nullptr);
        for (const MacroProfile *profile : {&bare, &named}) {
            QCOMPARE(profile->eventCount(), 0);
            QVERIFY(!profile->repeatEnabled());
            QCOMPARE(profile->repeatIntervalMs(), 0);
            QCOMPARE(profile->repeatCount(), 1);
            QVERIFY(profile->id().isEmpty());
        }
        QCOMPARE(named.name(), QStringLiteral(" Farm "));
    }

    void repeatSettingsNeverNegative()
    {
        MacroProfile profile;
        ProfileLog log(profile);
        profile.setRepeatCount(-5);
        QCOMPARE(profile.repeatCount(), 0);
        profile.setRepeatCount(-1); // 0 already stored
        profile.setRepeatIntervalMs(-3); // 0 already stored
        profile.setRepeatIntervalMs(7'200'000);
        QCOMPARE(profile.repeatIntervalMs(), 7'200'000);
        profile.setRepeatEnabled(false);
        profile.setRepeatEnabled(true);
        QCOMPARE(log.take(), (QStringList{"playback", "playback", "playback"}));
    }

    void idTrimmedNameKept()
    {
        MacroProfile profile;
        ProfileLog log(profile);
        profile.setId(QStringLiteral("  macro_x  "));
        profile.setId(QStringLiteral("macro_x"));
        profile.setName(QStringLiteral("  macro_x  "));
        profile.setName(QStringLiteral("  macro_x  "));
        QCOMPARE(profile.id(), QStringLiteral("macro_x"));
        QCOMPARE(profile.name(), QStringLiteral("  macro_x  "));
        QCOMPARE(log.take(), (QStringList{"id", "name"}));
    }

    void listModel()
    {
        MacroProfile profile;
        profile.addEvent(keyEvent(1));
        QCOMPARE(profile.roleNames(), (QHash<int, QByteArray>{{257, "eventData"}}));
        QCOMPARE(profile.rowCount(), 1);
        QCOMPARE(profile.rowCount(profile.index(0)), 0);
        QCOMPARE(profile.data(profile.index(0), 257).toMap(), keyEvent(1));
        QVERIFY(!profile.data(profile.index(0), 256).isValid());
        QVERIFY(!profile.data(profile.index(0), Qt::DisplayRole).isValid());
        QVERIFY(!profile.data(profile.index(1), 257).isValid());
    }

    void edits_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("result");
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("notifications");
        QTest::newRow("add") << "add" << true << 3 << QStringList{"inserted 2-2", "events"};
        QTest::newRow("append map, number, map") << "append3" << true << 4
                                                 << QStringList{"inserted 2-3", "events"};
        QTest::newRow("append no maps") << "appendNone" << true << 2 << QStringList{};
        QTest::newRow("update equal") << "updateEqual" << true << 2 << QStringList{};
        QTest::newRow("update") << "update" << true << 2 << QStringList{"data 1 role 257", "events"};
        QTest::newRow("update -1") << "updateLow" << false << 2 << QStringList{};
        QTest::newRow("update at count") << "updateHigh" << false << 2 << QStringList{};
        QTest::newRow("remove") << "remove" << true << 1 << QStringList{"removed 0-0", "events"};
        QTest::newRow("remove -1") << "removeLow" << false << 2 << QStringList{};
        QTest::newRow("remove at count") << "removeHigh" << false << 2 << QStringList{};
        QTest::newRow("set same") << "setSame" << true << 2 << QStringList{};
        QTest::newRow("set reordered") << "setReordered" << true << 2 << QStringList{"reset", "events"};
        QTest::newRow("set with non-maps") << "setMixed" << true << 1 << QStringList{"reset", "events"};
        QTest::newRow("clear") << "clear" << true << 0 << QStringList{"reset", "events"};
    }
    void edits()
    {
        QFETCH(QString, operation);
        MacroProfile profile;
        profile.loadEvents({keyEvent(1), keyEvent(2)});
        ProfileLog log(profile);
        bool result = true;
        if (operation == "add")
            result = profile.addEvent(keyEvent(3));
        else if (operation == "append3")
            result = profile.appendEvents({keyEvent(3), 2, keyEvent(4)});
        else if (operation == "appendNone")
            result = profile.appendEvents({2, QStringLiteral("text")});
        else if (operation == "updateEqual")
            result = profile.updateEvent(1, keyEvent(2));
        else if (operation == "update")
            result = profile.updateEvent(1, keyEvent(9));
        else if (operation == "updateLow")
            result = profile.updateEvent(-1, keyEvent(9));
        else if (operation == "updateHigh")
            result = profile.updateEvent(2, keyEvent(9));
        else if (operation == "remove")
            result = profile.removeEvent(0);
        else if (operation == "removeLow")
            result = profile.removeEvent(-1);
        else if (operation == "removeHigh")
            result = profile.removeEvent(2);
        else if (operation == "setSame")
            profile.setEvents({keyEvent(1), keyEvent(2)});
        else if (operation == "setReordered")
            profile.setEvents({keyEvent(2), keyEvent(1)});
        else if (operation == "setMixed")
            profile.setEvents({keyEvent(5), 3});
        else if (operation == "clear")
            profile.clearEvents();
        QTEST(result, "result");
        QTEST(profile.eventCount(), "count");
        QTEST(log.take(), "notifications");
    }

    void appendedRowsInOrder()
    {
        MacroProfile profile;
        profile.appendEvents({keyEvent(1), 2, keyEvent(3)});
        QCOMPARE(profile.events(), (QVariantList{keyEvent(1), keyEvent(3)}));
        QCOMPARE(profile.eventAt(1), keyEvent(3));
        QVERIFY(profile.eventAt(-1).isEmpty());
        QVERIFY(profile.eventAt(2).isEmpty());
    }

    void emptyClearIsSilent()
    {
        MacroProfile profile;
        ProfileLog log(profile);
        profile.clearEvents();
        QVERIFY(log.take().isEmpty());
    }

    // Any map is kept as it is, unknown kinds and missing fields included.
    void storesUnknownKinds()
    {
        MacroProfile profile;
        const QVariantMap odd{{QStringLiteral("kind"), QStringLiteral("teleport")}};
        QVERIFY(profile.addEvent(odd));
        QCOMPARE(profile.eventAt(0), odd);
    }
};

KORVAN_TEST_MAIN(TestMacroProfile)
#include "tst_macroprofile.moc"

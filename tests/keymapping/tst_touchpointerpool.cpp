#include "keymapping/TouchPointerPool.h"
#include "support/KorvanTestMain.h"

namespace {

const TouchOrigin kDirect{TouchOriginKind::DirectPointer, QString(), -1};
const TouchOrigin kRouter{TouchOriginKind::Router, QString(), -1};

struct FakeMappingItem
{
    QString id;
};

QList<quint64> acquireTimes(TouchPointerPool &pool, int n)
{
    QList<quint64> ids;
    for (int i = 0; i < n; ++i)
        ids.append(pool.acquire(kDirect));
    return ids;
}

} // namespace

class TestTouchPointerPool : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void handsOutOneToTenThenZero()
    {
        TouchPointerPool pool;
        QCOMPARE(acquireTimes(pool, 10), (QList<quint64>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
        QCOMPARE(pool.acquire(kRouter), 0u);
        QCOMPARE(pool.origins.size(), 10);
        QCOMPARE(pool.origin(0), TouchOrigin{});
        // Exhaustion goes once round: the cursor stands where it started.
        QCOMPARE(pool.nextId, 1u);
    }

    void releasedIdWaitsForTheCursor()
    {
        TouchPointerPool pool;
        acquireTimes(pool, 2);
        QVERIFY(pool.release(1));
        QCOMPARE(pool.acquire(kDirect), 3u);
        QCOMPARE(pool.origin(1), TouchOrigin{});
    }

    void findsTheOnlyFreeIdByGoingRound()
    {
        TouchPointerPool pool;
        acquireTimes(pool, 10);
        pool.release(7);
        pool.nextId = 8;
        QCOMPARE(pool.acquire(kRouter), 7u);
        QCOMPARE(pool.nextId, 8u);
        QCOMPARE(pool.origin(7), kRouter);
    }

    void cursorWrapsAfterTen()
    {
        TouchPointerPool pool;
        acquireTimes(pool, 10);
        for (quint64 id = 2; id <= 10; ++id)
            pool.release(id);
        // Cursor at 1 (taken): moves on to 2.
        QCOMPARE(pool.acquire(kDirect), 2u);
        QCOMPARE(pool.nextId, 3u);
    }

    void releaseOfUnknownIdsChangesNothing()
    {
        TouchPointerPool pool;
        pool.acquire(kDirect);
        QVERIFY(!pool.release(0));
        QVERIFY(!pool.release(5));
        QCOMPARE(pool.inUse, (QSet<quint64>{1}));
        QCOMPARE(pool.nextId, 2u);
    }

    void clearKeepsCursorCacheAndForcedKind()
    {
        TouchPointerPool pool;
        acquireTimes(pool, 3);
        pool.forcedKind = TouchOriginKind::Macro;
        pool.cachedPointerId = 2;
        pool.cachedOrigin = kRouter;
        pool.clear();
        QVERIFY(pool.inUse.isEmpty());
        QVERIFY(pool.origins.isEmpty());
        QCOMPARE(pool.cachedPointerId, 2u);
        QCOMPARE(pool.forcedKind, TouchOriginKind::Macro);
        QCOMPARE(pool.acquire(kDirect), 4u);
    }

    void forcedKindReplacesNewRecordsOnly()
    {
        TouchPointerPool pool;
        const quint64 before = pool.acquire(kDirect);
        quint64 during = 0;
        {
            TouchOriginKindOverride token(&pool, TouchOriginKind::Zizo);
            during = pool.acquire({TouchOriginKind::Mapping, "fire", 1});
            QCOMPARE(pool.mappingOrigin(QStringLiteral("fire")),
                     (TouchOrigin{TouchOriginKind::Zizo, QString(), -1}));
            QCOMPARE(pool.origin(during), (TouchOrigin{TouchOriginKind::Zizo, QString(), -1}));
            {
                TouchOriginKindOverride nested(&pool, TouchOriginKind::Macro);
                QCOMPARE(pool.forcedKind, TouchOriginKind::Macro);
            }
            QCOMPARE(pool.forcedKind, TouchOriginKind::Zizo);
        }
        QCOMPARE(pool.forcedKind, TouchOriginKind::None);
        QCOMPARE(pool.origin(before), kDirect);
        QCOMPARE(pool.origin(during), (TouchOrigin{TouchOriginKind::Zizo, QString(), -1}));
        const quint64 after = pool.acquireForMapping(FakeMappingItem{"jump"});
        QCOMPARE(pool.origin(after), (TouchOrigin{TouchOriginKind::Mapping, "jump", -1}));
    }

    void kindTokenRestoresEarlyAndMovesOnce()
    {
        TouchPointerPool pool;
        TouchOriginKindOverride token(&pool, TouchOriginKind::Zizo);
        TouchOriginKindOverride moved = std::move(token);
        token.restore(); // the moved-from token owns nothing
        QCOMPARE(pool.forcedKind, TouchOriginKind::Zizo);
        moved.restore();
        QCOMPARE(pool.forcedKind, TouchOriginKind::None);
    }

    void mappingOriginResolvesLayer_data()
    {
        QTest::addColumn<bool>("withResolver");
        QTest::addColumn<QString>("mappingId");
        QTest::addColumn<int>("layer");
        QTest::newRow("found in layer 2") << true << "m" << 2;
        QTest::newRow("not in any layer") << true << "unknown" << -1;
        QTest::newRow("no current profile") << false << "m" << -1;
    }
    void mappingOriginResolvesLayer()
    {
        QFETCH(bool, withResolver);
        QFETCH(QString, mappingId);
        QFETCH(int, layer);
        TouchPointerPool pool;
        if (withResolver)
            pool.layerResolver = [](const QString &id) { return id == QLatin1String("m") ? 2 : -1; };
        const TouchOrigin expected{TouchOriginKind::Mapping, mappingId, layer};
        QCOMPARE(pool.mappingOrigin(FakeMappingItem{mappingId}), expected);
        const quint64 id = pool.acquireForMapping(mappingId);
        QCOMPARE(pool.origin(id), expected);
    }

    void cachedEntryAnswersFirstAndNests()
    {
        TouchPointerPool pool;
        const quint64 id = pool.acquire(kDirect);
        {
            TouchOriginCacheOverride outer(&pool, id, kRouter);
            QCOMPARE(pool.origin(id), kRouter);
            pool.release(id); // still answered while the scope lives
            QCOMPARE(pool.origin(id), kRouter);
            {
                TouchOriginCacheOverride inner(&pool, 9, {TouchOriginKind::Macro, QString(), -1});
                QCOMPARE(pool.origin(9).kind, TouchOriginKind::Macro);
                QCOMPARE(pool.origin(id), TouchOrigin{});
            }
            QCOMPARE(pool.origin(id), kRouter);
        }
        QCOMPARE(pool.cachedPointerId, 0u);
        QCOMPARE(pool.origin(id), TouchOrigin{});
    }

    void zeroNeverAnswersTheCache()
    {
        TouchPointerPool pool;
        pool.cachedOrigin = kRouter; // cachedPointerId stays 0
        QCOMPARE(pool.origin(0), TouchOrigin{});
        TouchOriginCacheOverride zero(&pool, 0, kRouter);
        QCOMPARE(pool.origin(0), TouchOrigin{});
    }
};

KORVAN_TEST_MAIN(TestTouchPointerPool)
#include "tst_touchpointerpool.moc"

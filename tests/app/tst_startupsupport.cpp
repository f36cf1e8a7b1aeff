#include "app/StartupSupport.h"
#include "support/KorvanTestMain.h"

class StartupSupportTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void translationForLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("resource");
        QTest::newRow("zh_TW") << "zh_TW" << ":/translations/Korvan_TW.qm";
        QTest::newRow("zh_CN") << "zh_CN" << ":/translations/Korvan_CN.qm";
        QTest::newRow("ja_JP") << "ja_JP" << ":/translations/Korvan_JA.qm";
        QTest::newRow("ja") << "ja" << ":/translations/Korvan_JA.qm";
        QTest::newRow("ko_KR") << "ko_KR" << ":/translations/Korvan_KO.qm";
        QTest::newRow("th_TH") << "th_TH" << ":/translations/Korvan_TH.qm";
        QTest::newRow("vi_VN") << "vi_VN" << ":/translations/Korvan_VI.qm";
        QTest::newRow("ru_RU") << "ru_RU" << ":/translations/Korvan_RU.qm";
        QTest::newRow("tr_TR") << "tr_TR" << ":/translations/Korvan_TR.qm";
        QTest::newRow("case-insensitive") << "zh-tw" << ":/translations/Korvan_TW.qm";
        // The first row that matches wins: "TW" before "CN".
        QTest::newRow("first row wins") << "cn_TW" << ":/translations/Korvan_TW.qm";
        QTest::newRow("en_US") << "en_US" << "";
        QTest::newRow("de_DE") << "de_DE" << "";
        QTest::newRow("empty") << "" << "";
    }
    void translationForLocale()
    {
        QFETCH(QString, locale);
        QTEST(StartupSupport::translationResourceForLocale(locale), "resource");
    }

    void graphicsApiNames_data()
    {
        QTest::addColumn<int>("api");
        QTest::addColumn<QString>("name");
        QTest::newRow("0") << 0 << "Unknown";
        QTest::newRow("1") << 1 << "Software";
        QTest::newRow("3") << 3 << "OpenGL";
        QTest::newRow("6") << 6 << "Metal";
        QTest::newRow("8") << 8 << "Direct3D12";
        QTest::newRow("9") << 9 << "Unknown(9)";
        QTest::newRow("-1") << -1 << "Unknown(-1)";
    }
    void graphicsApiNames()
    {
        QFETCH(int, api);
        QTEST(StartupSupport::graphicsApiName(api), "name");
    }
};

KORVAN_TEST_MAIN(StartupSupportTest)
#include "tst_startupsupport.moc"

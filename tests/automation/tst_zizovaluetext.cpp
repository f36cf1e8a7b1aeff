#include "automation/KorvanZizoValueText.h"
#include "support/KorvanTestMain.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>

using namespace KorvanZizo;

class TestZizoValueText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void textForm_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("string") << QJsonValue(" a b ") << " a b ";
        QTest::newRow("true") << QJsonValue(true) << "true";
        QTest::newRow("false") << QJsonValue(false) << "false";
        QTest::newRow("integer") << QJsonValue(5) << "5";
        QTest::newRow("fraction") << QJsonValue(0.1 + 0.2) << "0.3";
        QTest::newRow("negative") << QJsonValue(-2.5) << "-2.5";
        QTest::newRow("large exponent") << QJsonValue(1e20) << "1e+20";
        QTest::newRow("small exponent") << QJsonValue(0.00001) << "1e-05";
        QTest::newRow("fifteen digits") << QJsonValue(123456789012345.0) << "123456789012345";
        // Whole numbers take a shortcut that must print exactly as printf does.
        QTest::newRow("largest plain integer") << QJsonValue(-999999999999999.0) << "-999999999999999";
        QTest::newRow("10^15") << QJsonValue(1e15) << "1e+15";
        QTest::newRow("negative integer") << QJsonValue(-7.0) << "-7";
        QTest::newRow("object") << QJsonValue(QJsonObject{{"a", 1}}) << R"({"a":1})";
        QTest::newRow("array") << QJsonValue(QJsonArray{1, "x"}) << R"([1,"x"])";
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << "";
        QTest::newRow("undefined") << QJsonValue(QJsonValue::Undefined) << "";
    }
    void textForm()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QString, text);
        QCOMPARE(jsonValueText(value), text);
    }

    void numberText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isNumber");
        QTest::addColumn<double>("number");
        QTest::newRow("integer") << "5" << true << 5.0;
        QTest::newRow("blanks") << "  -3.5 " << true << -3.5;
        QTest::newRow("plus and exponent") << "+1.5e3" << true << 1500.0;
        QTest::newRow("leading point") << ".5" << true << 0.5;
        QTest::newRow("trailing point") << "5." << true << 5.0;
        QTest::newRow("empty") << "" << false << 0.0;
        QTest::newRow("only point") << "." << false << 0.0;
        QTest::newRow("trailing text") << "5px" << false << 0.0;
        QTest::newRow("comma decimal") << "1,5" << false << 0.0;
        QTest::newRow("hex") << "0x10" << false << 0.0;
        QTest::newRow("inf") << "inf" << false << 0.0;
        QTest::newRow("nan") << "nan" << false << 0.0;
        QTest::newRow("bare exponent") << "1e" << false << 0.0;
        QTest::newRow("overflow") << "1e999" << false << 0.0;
    }
    void numberText()
    {
        QFETCH(QString, text);
        QFETCH(bool, isNumber);
        QFETCH(double, number);
        double parsed = -1.0;
        QCOMPARE(parseNumberText(text, &parsed), isNumber);
        if (isNumber)
            QCOMPARE(parsed, number);
    }

    void jsonNumbersReadThroughTheirText()
    {
        double number = 0.0;
        QVERIFY(jsonValueNumber(QJsonValue("5"), &number));
        QCOMPARE(number, 5.0);
        QVERIFY(jsonValueNumber(QJsonValue(5), &number));
        QCOMPARE(number, 5.0);
        QVERIFY(!jsonValueNumber(QJsonValue(true), &number));
        QVERIFY(!jsonValueNumber(QJsonValue(QJsonValue::Null), &number));
    }

    void nearlyEqualAndWholeNumbers()
    {
        QVERIFY(nearlyEqual(0.1 + 0.2, 0.3));
        QVERIFY(nearlyEqual(-1.0, -1.0));
        QVERIFY(!nearlyEqual(1.0, 1.001));
        QVERIFY(isWholeNumber(3.0));
        QVERIFY(isWholeNumber(-2.0));
        QVERIFY(isWholeNumber(3.0000000000000004));
        QVERIFY(!isWholeNumber(2.9999999999999996)); // floor is 2
        QVERIFY(!isWholeNumber(2.5));
        QVERIFY(isWholeNumber(2147483647.0));
        QVERIFY(!isWholeNumber(2147483648.0));
        QVERIFY(!isWholeNumber(-2147483649.0));
    }
};

KORVAN_TEST_MAIN(TestZizoValueText)
#include "tst_zizovaluetext.moc"

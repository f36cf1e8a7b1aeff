#include "app/ConfigNameValidator.h"
#include "support/KorvanTestMain.h"

namespace {
const QString kRequired = QStringLiteral("Name is required.");
const QString kInvalid = QStringLiteral("Name can only contain letters, numbers, _ or -.");
} // namespace

class TestConfigNameValidator : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rules_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("error");

        QTest::newRow("plain") << "Profile_1-a" << true << QString();
        QTest::newRow("empty") << "" << false << kRequired;
        QTest::newRow("blanks only") << "   \t " << false << kRequired;
        QTest::newRow("surrounded by blanks") << "  game_map  " << true << QString();
        QTest::newRow("space inside") << "my map" << false << kInvalid;
        QTest::newRow("point") << "map.v2" << false << kInvalid;
        QTest::newRow("slash") << "maps/one" << false << kInvalid;
        QTest::newRow("backslash") << "maps\\one" << false << kInvalid;
        QTest::newRow("parent path") << ".." << false << kInvalid;
        QTest::newRow("emoji") << QString::fromUtf8("map\xF0\x9F\x98\x80") << false << kInvalid;
        QTest::newRow("chinese") << QString::fromUtf8("\xE9\x85\x8D\xE7\xBD\xAE\xE4\xB8\x80") << true << QString();
        QTest::newRow("precomposed accent") << QString::fromUtf8("caf\xC3\xA9") << true << QString();
        QTest::newRow("combining accent") << QString::fromUtf8("cafe\xCC\x81") << true << QString();
        QTest::newRow("superscript digit") << QString::fromUtf8("x\xC2\xB2") << true << QString();
        QTest::newRow("mixed scripts") << QString::fromUtf8("\xE5\x9C\xB0\xE5\x9B\xBE_caf\xC3\xA9-\xC2\xB3") << true
                                       << QString();
        QTest::newRow("letter outside the basic plane") << QString::fromUtf8("\xF0\x9D\x90\x80") << true << QString();
        QTest::newRow("lone surrogate") << QString(QChar(0xD835)) << false << kInvalid;
        QTest::newRow("non-breaking space inside") << QString::fromUtf8("a\xC2\xA0") + u'b' << false << kInvalid;
        QTest::newRow("latin-1 punctuation") << QString::fromUtf8("a\xC2\xAB" "b") << false << kInvalid;
        QTest::newRow("very long") << QString(5000, u'a') << true << QString();
    }

    void rules()
    {
        QFETCH(QString, name);
        QFETCH(bool, valid);
        QFETCH(QString, error);
        QCOMPARE(ConfigNameValidator::isValidConfigName(name), valid);
        QCOMPARE(ConfigNameValidator::configNameError(name), error);
    }
};

KORVAN_TEST_MAIN(TestConfigNameValidator)
#include "tst_confignamevalidator.moc"

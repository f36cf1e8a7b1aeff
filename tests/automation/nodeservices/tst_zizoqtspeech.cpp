#include "automation/nodeservices/KorvanZizoSpeechService.h"
#include "support/KorvanTestMain.h"

#include <QtTest/QTest>
#include <QtTextToSpeech/QTextToSpeech>

#include <algorithm>

using namespace KorvanZizo;

// The speech service on the platform's real Qt engine (whatever engine
// plugins the machine has, possibly none): it must answer, never hang.
class TestZizoQtSpeech : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void listsLanguagesAndSpeaksOnce()
    {
        const QStringList engines = QTextToSpeech::availableEngines();
        const QVariantList options = speechLanguageOptions();
        QStringList values;
        for (const QVariant &option : options)
            values.append(option.toMap().value(QStringLiteral("value")).toString());
        QVERIFY(!values.isEmpty());
        QVERIFY(!values.contains(QStringLiteral("C")));
        QStringList sorted = values;
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(values, sorted);

        const KorvanZizoActionResult result = speakText(QStringLiteral("Korvan speech check"), QString());
        qInfo() << "engines" << engines << "languages" << values << "speakText success" << result.success
                << "message" << result.error << "output" << result.output;
        if (engines.isEmpty()) {
            QCOMPARE(values, QStringList({"zh-CN"}));
            QCOMPARE(result.error, QStringLiteral("Text-to-speech engine is not available"));
        } else if (result.success) {
            QVERIFY(values.contains(result.output.value(QStringLiteral("language")).toString()));
        } else {
            QVERIFY(!result.error.isEmpty());
        }
    }
};

KORVAN_TEST_MAIN(TestZizoQtSpeech)
#include "tst_zizoqtspeech.moc"

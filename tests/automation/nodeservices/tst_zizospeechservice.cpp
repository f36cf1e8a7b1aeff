#include "app/KorvanLogging.h"
#include "automation/nodeservices/KorvanZizoSpeechService.h"
#include "support/ChildScenario.h"
#include "support/KorvanTestMain.h"
#include "support/LogCapture.h"
#include "support/ScriptedSpeechEngine.h"
#include "support/SlowMachine.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMutex>
#include <QtCore/QSemaphore>
#include <QtCore/QThread>
#include <QtCore/QThreadPool>
#include <QtCore/QTimer>
#include <QtTest/QTest>

#include <cstdio>

using namespace KorvanZizo;
using KorvanTest::ScriptedSpeechPlatform;
using KorvanTest::SpeechScript;

namespace {

const QString kNoApplication = QStringLiteral("Qt application is not available");

SpeechScript scriptOf(const QStringList &localeNames)
{
    SpeechScript script;
    for (const QString &name : localeNames)
        script.locales.append(name == QLatin1String("C") ? QLocale::c() : QLocale(name));
    return script;
}

SpeechScript defaultScript()
{
    return scriptOf({QStringLiteral("C"), QStringLiteral("en_US"), QStringLiteral("en_US"), QStringLiteral("fr_FR"),
                     QStringLiteral("zh_CN")});
}

std::shared_ptr<ScriptedSpeechPlatform> install(const SpeechScript &script, bool available = true)
{
    auto platform = std::make_shared<ScriptedSpeechPlatform>(script, available);
    setSpeechPlatform(platform);
    return platform;
}

QString expectedLabel(const QString &code, const QLocale &locale)
{
    QString name = locale.nativeLanguageName().trimmed();
    if (!locale.nativeTerritoryName().trimmed().isEmpty())
        name += QStringLiteral(" (%1)").arg(locale.nativeTerritoryName().trimmed());
    return QStringLiteral("%1 - %2").arg(code, name);
}

QStringList valuesOf(const QVariantList &options)
{
    QStringList values;
    for (const QVariant &option : options)
        values.append(option.toMap().value(QStringLiteral("value")).toString());
    return values;
}

} // namespace

// A run thread that speaks while the application object is being destroyed:
// the destructor waits for the pool's threads, so the main thread can never
// run the speech step.
KORVAN_SCENARIO(speakDuringTeardown)
{
    install(defaultScript());
    // Teardown starts once the run thread is about to speak; whether it then
    // finds the application gone or waits for it, it must come back.
    static QSemaphore started;
    QThreadPool::globalInstance()->start([] {
        started.release();
        const KorvanZizoActionResult result = speakText(QStringLiteral("hello"), QStringLiteral("en-US"));
        std::printf("speech result: %s\n", qPrintable(result.error));
        std::fflush(stdout);
    });
    started.acquire();
    return 0;
}

// A run thread that first speaks after the event loop has ended, while the
// main thread waits for the run threads.
KORVAN_SCENARIO(speakAfterQuit)
{
    install(defaultScript());
    QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
    QMutex mutex;
    QString message;
    QThreadPool::globalInstance()->start([&] {
        const KorvanZizoActionResult result = speakText(QStringLiteral("hello"), QStringLiteral("en-US"));
        QMutexLocker locker(&mutex);
        message = result.error;
    });
    if (!QThreadPool::globalInstance()->waitForDone(KorvanTest::scaledMs(10000)))
        return 2;
    QMutexLocker locker(&mutex);
    return message == kNoApplication ? 0 : 1;
}

class TestZizoSpeechService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        KorvanLogging::setDiagnosticsEnabled(false);
        setSpeechPlatform(std::make_shared<ScriptedSpeechPlatform>(SpeechScript(), false));
    }

    void languageOptionsOfTheEngine()
    {
        const auto platform = install(defaultScript());
        const QVariantList options = speechLanguageOptions();
        QCOMPARE(valuesOf(options), QStringList({"en-US", "fr-FR", "zh-CN"}));
        QCOMPARE(options.at(0).toMap().value(QStringLiteral("label")).toString(),
                 expectedLabel(QStringLiteral("en-US"), QLocale(QStringLiteral("en_US"))));
        QCOMPARE(options.at(2).toMap().value(QStringLiteral("label")).toString(),
                 expectedLabel(QStringLiteral("zh-CN"), QLocale(QLocale::Chinese, QLocale::China)));
        QCOMPARE(defaultSpeechLanguage(), QStringLiteral("zh-CN"));
        // One shared engine, made on first use with the application as its parent.
        QCOMPARE(platform->enginesMade(), 1);
        QCOMPARE(platform->engine()->parent(), QCoreApplication::instance());
    }

    void defaultIsTheFirstCodeWithoutChinese()
    {
        const auto platform = install(scriptOf({QStringLiteral("fr_FR"), QStringLiteral("de_DE")}));
        QCOMPARE(valuesOf(speechLanguageOptions()), QStringList({"de-DE", "fr-FR"}));
        QCOMPARE(defaultSpeechLanguage(), QStringLiteral("de-DE"));
        const KorvanZizoActionResult result = speakText(QStringLiteral("Hallo"), QStringLiteral("  "));
        QVERIFY2(result.success, qPrintable(result.error));
        QCOMPARE(result.output.value(QStringLiteral("language")).toString(), QStringLiteral("de-DE"));
        QCOMPARE(platform->engine()->currentLocaleCode(), QStringLiteral("de-DE"));
    }

    void withoutAnyEngine()
    {
        const auto platform = install(defaultScript(), false);
        const QVariantList options = speechLanguageOptions();
        QCOMPARE(valuesOf(options), QStringList({"zh-CN"}));
        QVERIFY(options.first().toMap().value(QStringLiteral("label")).toString().startsWith(QStringLiteral("zh-CN - ")));
        QCOMPARE(defaultSpeechLanguage(), QStringLiteral("zh-CN"));
        const KorvanZizoActionResult result = speakText(QStringLiteral("hi"), QString());
        QVERIFY(!result.success);
        QCOMPARE(result.error, QStringLiteral("Text-to-speech engine is not available"));
        QVERIFY(result.output.isEmpty());
        QCOMPARE(platform->enginesMade(), 0);
    }

    void engineWithoutLocales()
    {
        install(SpeechScript());
        QCOMPARE(valuesOf(speechLanguageOptions()), QStringList({"zh-CN"}));
    }

    void languageChoice_data()
    {
        QTest::addColumn<QStringList>("locales");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("reported");
        QTest::addColumn<QString>("error");
        const QStringList standard{"C", "en_US", "en_US", "fr_FR", "zh_CN"};
        QTest::newRow("default") << standard << "" << "zh-CN" << "zh-CN" << "";
        QTest::newRow("underscore") << standard << "en_US" << "en-US" << "en_US" << "";
        QTest::newRow("hyphen") << standard << " en-US " << "en-US" << "en-US" << "";
        QTest::newRow("language only") << standard << "en" << "en-US" << "en" << "";
        QTest::newRow("first of the language") << QStringList{"fr_FR", "en_GB", "en_AU"} << "en" << "en-GB" << "en" << "";
        QTest::newRow("same language elsewhere") << standard << "fr-CA" << "fr-FR" << "fr-CA" << "";
        QTest::newRow("unknown language") << standard << " qq-ZZ " << "" << ""
                                          << "audio.speak language is invalid: qq-ZZ";
        QTest::newRow("not offered") << standard << "de-DE" << "" << ""
                                     << "Text-to-speech voice is not available for language: de-DE";
    }
    void languageChoice()
    {
        QFETCH(QStringList, locales);
        QFETCH(QString, language);
        QFETCH(QString, locale);
        QFETCH(QString, reported);
        QFETCH(QString, error);
        const auto platform = install(scriptOf(locales));
        const KorvanZizoActionResult result = speakText(QStringLiteral("Bonjour"), language);
        if (!error.isEmpty()) {
            QVERIFY(!result.success);
            QCOMPARE(result.error, error);
            QVERIFY(result.output.isEmpty());
            QVERIFY(platform->engine()->spoken().isEmpty());
            return;
        }
        QVERIFY2(result.success, qPrintable(result.error));
        QCOMPARE(result.output.value(QStringLiteral("locale")).toString(), locale);
        QCOMPARE(result.output.value(QStringLiteral("language")).toString(), reported);
        QCOMPARE(platform->engine()->currentLocaleCode(), locale);
        QCOMPARE(platform->engine()->spoken(), QStringList({"Bonjour"}));
    }

    void textIsSpokenAsPassed()
    {
        const auto platform = install(defaultScript());
        KorvanZizoActionResult result = speakText(QStringLiteral("  \n\t"), QStringLiteral("en-US"));
        QCOMPARE(result.error, QStringLiteral("audio.speak text is empty"));
        QCOMPARE(platform->enginesMade(), 0);

        result = speakText(QStringLiteral(" hi "), QStringLiteral("en-US"));
        QVERIFY2(result.success, qPrintable(result.error));
        QCOMPARE(result.output, QJsonObject({{QStringLiteral("text"), QStringLiteral(" hi ")},
                                             {QStringLiteral("length"), 4},
                                             {QStringLiteral("spoken"), true},
                                             {QStringLiteral("language"), QStringLiteral("en-US")},
                                             {QStringLiteral("locale"), QStringLiteral("en-US")},
                                             {QStringLiteral("voice"), QStringLiteral("voice-en-US")}}));
        QVERIFY(result.elapsedMs >= 0);
        QCOMPARE(platform->engine()->spoken(), QStringList({" hi "}));
    }

    void voices()
    {
        SpeechScript script = defaultScript();
        script.voices.insert(QStringLiteral("fr-FR"), {QStringLiteral("Amelie"), QStringLiteral("Thomas")});
        script.voices.insert(QStringLiteral("en-US"), {});
        const auto platform = install(script);
        KorvanZizoActionResult result = speakText(QStringLiteral("Salut"), QStringLiteral("fr-FR"));
        QCOMPARE(result.output.value(QStringLiteral("voice")).toString(), QStringLiteral("Amelie"));
        QCOMPARE(platform->engine()->currentVoice(), QStringLiteral("Amelie"));

        result = speakText(QStringLiteral("Hello"), QStringLiteral("en-US"));
        QVERIFY(!result.success);
        QCOMPARE(result.error, QStringLiteral("Text-to-speech voice is not available for language: en-US"));
    }

    void engineInErrorState_data()
    {
        QTest::addColumn<QString>("errorText");
        QTest::addColumn<QString>("message");
        QTest::newRow("with text") << " audio backend gone " << "audio backend gone";
        QTest::newRow("without text") << "  " << "Text-to-speech engine is not available";
    }
    void engineInErrorState()
    {
        QFETCH(QString, errorText);
        QFETCH(QString, message);
        SpeechScript script = defaultScript();
        script.error = true;
        script.errorText = errorText;
        const auto platform = install(script);
        const KorvanZizoActionResult result = speakText(QStringLiteral("hi"), QString());
        QVERIFY(!result.success);
        QCOMPARE(result.error, message);
        QVERIFY(platform->engine()->spoken().isEmpty());
    }

    void runThreadsSpeakOnTheMainThread()
    {
        KorvanLogging::setDiagnosticsEnabled(true);
        KorvanTest::LogCapture log;
        const auto platform = install(defaultScript());
        QMutex mutex;
        QList<KorvanZizoActionResult> results;
        QThread *worker = nullptr;
        // Two nodes in quick succession: the second cuts the first reading off.
        QThreadPool::globalInstance()->start([&] {
            const KorvanZizoActionResult first = speakText(QStringLiteral("one"), QStringLiteral("en-US"));
            const KorvanZizoActionResult second = speakText(QStringLiteral("two"), QStringLiteral("fr-FR"));
            QMutexLocker locker(&mutex);
            worker = QThread::currentThread();
            results = {first, second};
        });
        QTRY_VERIFY_WITH_TIMEOUT(([&] { QMutexLocker locker(&mutex); return results.size() == 2; }()),
                                 KorvanTest::scaledMs(5000));
        QMutexLocker locker(&mutex);
        QVERIFY2(results.at(0).success, qPrintable(results.at(0).error));
        QVERIFY2(results.at(1).success, qPrintable(results.at(1).error));
        QCOMPARE(results.at(1).output.value(QStringLiteral("locale")).toString(), QStringLiteral("fr-FR"));
        QVERIFY(worker && worker != QThread::currentThread());
        QCOMPARE(platform->engine()->touchingThreads(), QSet<QThread *>({QCoreApplication::instance()->thread()}));
        QCOMPARE(platform->engine()->spoken(), QStringList({"one", "two"}));

        int speechLines = 0;
        for (const QString &line : log.lines()) {
            if (!line.startsWith(QStringLiteral("automation desktop speech")))
                continue;
            ++speechLines;
            QVERIFY2(line.contains(QStringLiteral("success \"true\"")) || line.contains(QStringLiteral("success true")),
                     qPrintable(line));
            QVERIFY2(line.contains(QStringLiteral("length 3")), qPrintable(line));
        }
        QCOMPARE(speechLines, 2);
    }

    void callDuringShutdownReturns_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::newRow("application torn down") << "speakDuringTeardown";
        QTest::newRow("event loop ended") << "speakAfterQuit";
    }
    void callDuringShutdownReturns()
    {
        QFETCH(QString, scenario);
        const KorvanTest::ChildResult child =
            KorvanTest::runScenario(scenario, {}, KorvanTest::scaledMs(20000));
        QVERIFY2(child.finished, child.standardError.constData());
        QCOMPARE(child.exitCode, 0);
        if (scenario == QLatin1String("speakDuringTeardown"))
            QVERIFY2(child.standardOutput.contains("speech result: " + kNoApplication.toUtf8()),
                     child.standardOutput.constData());
    }
};

KORVAN_TEST_MAIN(TestZizoSpeechService)
#include "tst_zizospeechservice.moc"

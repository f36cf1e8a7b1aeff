#include "automation/nodeservices/KorvanZizoSpeechService.h"

#include "app/KorvanLogging.h"
#include "app/LogCategories.h"
#include "automation/nodeservices/KorvanZizoActionFailure.h"
#include "automation/nodeservices/KorvanZizoQtSpeechEngine.h"
#include "automation/nodeservices/KorvanZizoSpeechEngine.h"
#include "platform/ThreadHandOver.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QElapsedTimer>
#include <QtCore/QMutex>
#include <QtCore/QPointer>
#include <QtCore/QThread>
#include <QtCore/QVariantMap>
#include <QtCore/QWaitCondition>

#include <algorithm>
#include <atomic>

namespace KorvanZizo {

namespace {

const QString kChineseChina = QStringLiteral("zh-CN");
const QString kNoEngine = QStringLiteral("Text-to-speech engine is not available");
const QString kNoApplication = QStringLiteral("Qt application is not available");
// How long a run thread waits for the main thread before it looks again
// whether the application is closing down.
constexpr int kWaitSliceMs = 50;

// Main-thread state.
struct SpeechState
{
    std::shared_ptr<KorvanZizoSpeechPlatform> platform;
    QPointer<KorvanZizoSpeechEngine> engine;
};

SpeechState &speechState()
{
    static SpeechState state;
    return state;
}

KorvanZizoSpeechPlatform &platform()
{
    SpeechState &state = speechState();
    if (!state.platform)
        state.platform = std::make_shared<KorvanZizoQtSpeechPlatform>();
    return *state.platform;
}

KorvanZizoSpeechEngine *sharedEngine()
{
    SpeechState &state = speechState();
    if (!state.engine)
        state.engine = platform().createEngine(QCoreApplication::instance());
    return state.engine;
}

// Set once the application has announced that it quits; a main thread past
// that point may be waiting for run threads and never answer them.
std::atomic<bool> g_applicationQuitting{false};
QMutex g_quitWatchMutex;
QPointer<QCoreApplication> g_quitWatched;

void watchApplicationQuit(QCoreApplication *app)
{
    QMutexLocker locker(&g_quitWatchMutex);
    if (g_quitWatched == app)
        return;
    g_quitWatched = app;
    g_applicationQuitting = false;
    QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { g_applicationQuitting = true; },
                     Qt::DirectConnection);
}

bool applicationClosing()
{
    return !QCoreApplication::instance() || QCoreApplication::closingDown() || g_applicationQuitting;
}

QString localeCode(const QLocale &locale)
{
    QString code = locale.name();
    code.replace(QLatin1Char('_'), QLatin1Char('-'));
    return code;
}

QVariantMap languageOption(const QString &code, const QLocale &locale)
{
    QString name = locale.nativeLanguageName().trimmed();
    const QString territory = locale.nativeTerritoryName().trimmed();
    if (!territory.isEmpty())
        name += QStringLiteral(" (%1)").arg(territory);
    if (name.trimmed().isEmpty())
        name = QLocale::languageToString(locale.language());
    const QString label = name.isEmpty() ? code : QStringLiteral("%1 - %2").arg(code, name);
    return QVariantMap{{QStringLiteral("value"), code}, {QStringLiteral("label"), label}};
}

QVariantMap chineseChinaOption()
{
    return languageOption(kChineseChina, QLocale(QLocale::Chinese, QLocale::China));
}

// "en_US", "en-US" and "en" all read as a locale; the neutral "C" locale means
// the text named none.
QLocale parseSpeechLocale(const QString &language)
{
    QLocale locale(language);
    if (locale.language() == QLocale::C) {
        QString underscored = language;
        underscored.replace(QLatin1Char('-'), QLatin1Char('_'));
        locale = QLocale(underscored);
    }
    if (locale.language() == QLocale::C)
        locale = QLocale(language.section(QLatin1Char('-'), 0, 0));
    return locale;
}

KorvanZizoActionResult speechStep(const QString &text, const QString &language)
{
    QElapsedTimer elapsed;
    elapsed.start();
    if (!platform().engineAvailable())
        return actionFailure(kNoEngine);
    KorvanZizoSpeechEngine *engine = sharedEngine();
    if (!engine)
        return actionFailure(kNoEngine);
    if (engine->hasError()) {
        const QString error = engine->errorText().trimmed();
        return actionFailure(error.isEmpty() ? kNoEngine : error);
    }
    QString code = language.trimmed();
    if (code.isEmpty())
        code = defaultSpeechLanguage();
    const QLocale parsed = parseSpeechLocale(code);
    if (parsed.language() == QLocale::C)
        return actionFailure(QStringLiteral("audio.speak language is invalid: %1").arg(language.trimmed()));

    const QList<QLocale> locales = engine->availableLocales();
    const QString wanted = localeCode(parsed);
    auto chosen = std::find_if(locales.begin(), locales.end(),
                               [&](const QLocale &locale) { return localeCode(locale) == wanted; });
    if (chosen == locales.end())
        chosen = std::find_if(locales.begin(), locales.end(),
                              [&](const QLocale &locale) { return locale.language() == parsed.language(); });
    const QString noVoice = QStringLiteral("Text-to-speech voice is not available for language: %1").arg(code);
    if (chosen == locales.end())
        return actionFailure(noVoice);
    engine->setLocale(*chosen);
    const QStringList voices = engine->availableVoiceNames();
    if (voices.isEmpty())
        return actionFailure(noVoice);
    engine->setVoice(0);
    engine->say(text);

    KorvanZizoActionResult result;
    result.success = true;
    result.output = QJsonObject{
        {QStringLiteral("text"), text},
        {QStringLiteral("length"), text.size()},
        {QStringLiteral("spoken"), true},
        {QStringLiteral("language"), code},
        {QStringLiteral("locale"), localeCode(*chosen)},
        {QStringLiteral("voice"), voices.first()},
    };
    result.elapsedMs = elapsed.elapsed();
    return result;
}

// The speech step run on the main thread for a run thread that waits for it.
struct MainThreadCall
{
    QMutex mutex;
    QWaitCondition finished;
    bool done = false;
    bool abandoned = false;
    KorvanZizoActionResult result;
};

KorvanZizoActionResult speechStepOnMainThread(QCoreApplication *app, const QString &text, const QString &language)
{
    watchApplicationQuit(app);
    auto call = std::make_shared<MainThreadCall>();
    QMetaObject::invokeMethod(
        app,
        [call, text, language] {
            {
                QMutexLocker locker(&call->mutex);
                if (call->abandoned)
                    return;
            }
            const KorvanZizoActionResult result = speechStep(text, language);
            QMutexLocker locker(&call->mutex);
            call->result = result;
            call->done = true;
            call->finished.wakeAll();
        },
        Qt::QueuedConnection);

    QMutexLocker locker(&call->mutex);
    while (!call->done) {
        if (applicationClosing()) {
            call->abandoned = true;
            return actionFailure(kNoApplication);
        }
        waitOnCondition(call->finished, call->mutex, QDeadlineTimer(kWaitSliceMs));
    }
    return call->result;
}

} // namespace

QVariantList speechLanguageOptions()
{
    if (!platform().engineAvailable())
        return {chineseChinaOption()};
    KorvanZizoSpeechEngine *engine = sharedEngine();
    QList<std::pair<QString, QLocale>> taken;
    if (engine) {
        for (const QLocale &locale : engine->availableLocales()) {
            const QString code = localeCode(locale);
            const bool seen = std::any_of(taken.cbegin(), taken.cend(), [&](const auto &entry) { return entry.first == code; });
            if (code.isEmpty() || code == QLatin1String("C") || seen)
                continue;
            taken.append({code, locale});
        }
    }
    std::sort(taken.begin(), taken.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QVariantList options;
    for (const auto &[code, locale] : taken)
        options.append(languageOption(code, locale));
    if (options.isEmpty())
        options.append(chineseChinaOption());
    return options;
}

QString defaultSpeechLanguage()
{
    const QVariantList options = speechLanguageOptions();
    for (const QVariant &option : options) {
        if (option.toMap().value(QStringLiteral("value")).toString().trimmed() == kChineseChina)
            return kChineseChina;
    }
    const QString first =
        options.isEmpty() ? QString() : options.first().toMap().value(QStringLiteral("value")).toString().trimmed();
    return first.isEmpty() ? kChineseChina : first;
}

KorvanZizoActionResult speakText(const QString &text, const QString &language)
{
    if (text.trimmed().isEmpty())
        return actionFailure(QStringLiteral("audio.speak text is empty"));
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return actionFailure(kNoApplication);
    const KorvanZizoActionResult result = QThread::currentThread() == app->thread()
                                              ? speechStep(text, language)
                                              : speechStepOnMainThread(app, text, language);
    KV_DEBUG(logAutomation) << "automation desktop speech" << "success" << (result.success ? "true" : "false")
                            << "length" << text.size() << "language" << language << "error" << result.error;
    return result;
}

void setSpeechPlatform(std::shared_ptr<KorvanZizoSpeechPlatform> platform)
{
    SpeechState &state = speechState();
    delete state.engine.data();
    state.engine.clear();
    state.platform = std::move(platform);
}

} // namespace KorvanZizo

namespace {

// Watches every application from its construction on, so that a run thread
// that first speaks during shutdown still sees the quit.
void watchSpeechApplicationQuit()
{
    KorvanZizo::watchApplicationQuit(QCoreApplication::instance());
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(watchSpeechApplicationQuit)

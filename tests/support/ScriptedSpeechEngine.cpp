#include "support/ScriptedSpeechEngine.h"

#include <QtCore/QThread>

namespace KorvanTest {

namespace {

QString codeOf(const QLocale &locale)
{
    return locale.name().replace(QLatin1Char('_'), QLatin1Char('-'));
}

} // namespace

ScriptedSpeechEngine::ScriptedSpeechEngine(const SpeechScript &script, QObject *parent)
    : KorvanZizo::KorvanZizoSpeechEngine(parent)
    , m_script(script)
    , m_locale(QLocale::c())
{
    touch();
}

void ScriptedSpeechEngine::touch() const
{
    QMutexLocker locker(&m_mutex);
    m_threads.insert(QThread::currentThread());
}

QList<QLocale> ScriptedSpeechEngine::availableLocales() const
{
    touch();
    return m_script.locales;
}

void ScriptedSpeechEngine::setLocale(const QLocale &locale)
{
    touch();
    QMutexLocker locker(&m_mutex);
    m_locale = locale;
    m_voice.clear();
}

QStringList ScriptedSpeechEngine::availableVoiceNames() const
{
    touch();
    QMutexLocker locker(&m_mutex);
    const QString code = codeOf(m_locale);
    return m_script.voices.value(code, {QStringLiteral("voice-") + code});
}

void ScriptedSpeechEngine::setVoice(int index)
{
    const QStringList voices = availableVoiceNames();
    QMutexLocker locker(&m_mutex);
    m_voice = voices.value(index);
}

void ScriptedSpeechEngine::say(const QString &text)
{
    touch();
    QMutexLocker locker(&m_mutex);
    m_spoken.append(text);
}

bool ScriptedSpeechEngine::hasError() const
{
    touch();
    return m_script.error;
}

QString ScriptedSpeechEngine::errorText() const
{
    touch();
    return m_script.errorText;
}

QStringList ScriptedSpeechEngine::spoken() const
{
    QMutexLocker locker(&m_mutex);
    return m_spoken;
}

QString ScriptedSpeechEngine::currentLocaleCode() const
{
    QMutexLocker locker(&m_mutex);
    return codeOf(m_locale);
}

QString ScriptedSpeechEngine::currentVoice() const
{
    QMutexLocker locker(&m_mutex);
    return m_voice;
}

QSet<QThread *> ScriptedSpeechEngine::touchingThreads() const
{
    QMutexLocker locker(&m_mutex);
    return m_threads;
}

ScriptedSpeechPlatform::ScriptedSpeechPlatform(const SpeechScript &script, bool available)
    : m_script(script)
    , m_available(available)
{
}

KorvanZizo::KorvanZizoSpeechEngine *ScriptedSpeechPlatform::createEngine(QObject *parent)
{
    ++m_made;
    m_engine = new ScriptedSpeechEngine(m_script, parent);
    return m_engine;
}

} // namespace KorvanTest

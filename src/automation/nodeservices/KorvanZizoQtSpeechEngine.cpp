#include "automation/nodeservices/KorvanZizoQtSpeechEngine.h"

#include <QtTextToSpeech/QTextToSpeech>
#include <QtTextToSpeech/QVoice>

namespace KorvanZizo {

KorvanZizoQtSpeechEngine::KorvanZizoQtSpeechEngine(QObject *parent)
    : KorvanZizoSpeechEngine(parent)
    , m_speech(new QTextToSpeech(this))
{
}

QList<QLocale> KorvanZizoQtSpeechEngine::availableLocales() const
{
    return m_speech->availableLocales();
}

void KorvanZizoQtSpeechEngine::setLocale(const QLocale &locale)
{
    m_speech->setLocale(locale);
}

QStringList KorvanZizoQtSpeechEngine::availableVoiceNames() const
{
    QStringList names;
    const QList<QVoice> voices = m_speech->availableVoices();
    for (const QVoice &voice : voices)
        names.append(voice.name());
    return names;
}

void KorvanZizoQtSpeechEngine::setVoice(int index)
{
    const QList<QVoice> voices = m_speech->availableVoices();
    if (index >= 0 && index < voices.size())
        m_speech->setVoice(voices.at(index));
}

void KorvanZizoQtSpeechEngine::say(const QString &text)
{
    m_speech->say(text);
}

bool KorvanZizoQtSpeechEngine::hasError() const
{
    return m_speech->state() == QTextToSpeech::Error;
}

QString KorvanZizoQtSpeechEngine::errorText() const
{
    return m_speech->errorString();
}

bool KorvanZizoQtSpeechPlatform::engineAvailable() const
{
    return !QTextToSpeech::availableEngines().isEmpty();
}

KorvanZizoSpeechEngine *KorvanZizoQtSpeechPlatform::createEngine(QObject *parent)
{
    return new KorvanZizoQtSpeechEngine(parent);
}

} // namespace KorvanZizo

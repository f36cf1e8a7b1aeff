#pragma once

#include "automation/nodeservices/KorvanZizoSpeechEngine.h"

#include <QtCore/QHash>
#include <QtCore/QMutex>
#include <QtCore/QPointer>
#include <QtCore/QSet>

class QThread;

namespace KorvanTest {

// What a scripted engine offers: its locales in order, the voices of each
// locale code ("en-US"; a code without an entry offers the voice
// "voice-<code>"), and an optional error state.
struct SpeechScript
{
    QList<QLocale> locales;
    QHash<QString, QStringList> voices;
    bool error = false;
    QString errorText;
};

// A speech engine that speaks nothing: it records what it was told, and on
// which threads it was touched.
class ScriptedSpeechEngine : public KorvanZizo::KorvanZizoSpeechEngine
{
    Q_OBJECT

public:
    ScriptedSpeechEngine(const SpeechScript &script, QObject *parent);

    QList<QLocale> availableLocales() const override;
    void setLocale(const QLocale &locale) override;
    QStringList availableVoiceNames() const override;
    void setVoice(int index) override;
    void say(const QString &text) override;
    bool hasError() const override;
    QString errorText() const override;

    QStringList spoken() const;
    QString currentLocaleCode() const;
    QString currentVoice() const;
    QSet<QThread *> touchingThreads() const;

private:
    void touch() const;

    const SpeechScript m_script;
    mutable QMutex m_mutex;
    mutable QSet<QThread *> m_threads;
    QLocale m_locale;
    QString m_voice;
    QStringList m_spoken;
};

class ScriptedSpeechPlatform : public KorvanZizo::KorvanZizoSpeechPlatform
{
public:
    // `available` false stands for a platform without any engine.
    explicit ScriptedSpeechPlatform(const SpeechScript &script, bool available = true);

    bool engineAvailable() const override { return m_available; }
    KorvanZizo::KorvanZizoSpeechEngine *createEngine(QObject *parent) override;

    // The engine made last, null before the first.
    ScriptedSpeechEngine *engine() const { return m_engine; }
    int enginesMade() const { return m_made; }

private:
    const SpeechScript m_script;
    const bool m_available;
    QPointer<ScriptedSpeechEngine> m_engine;
    int m_made = 0;
};

} // namespace KorvanTest

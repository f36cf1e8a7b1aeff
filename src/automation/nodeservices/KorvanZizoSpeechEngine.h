#pragma once

#include <QtCore/QList>
#include <QtCore/QLocale>
#include <QtCore/QObject>
#include <QtCore/QStringList>

// The text-to-speech engine as the speech service uses it, and the platform
// that offers one. Both are used only on the application's main thread.
namespace KorvanZizo {

class KorvanZizoSpeechEngine : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual QList<QLocale> availableLocales() const = 0;
    virtual void setLocale(const QLocale &locale) = 0;
    // The voices the current locale offers, in the engine's order.
    virtual QStringList availableVoiceNames() const = 0;
    // Selects a voice by its index in availableVoiceNames().
    virtual void setVoice(int index) = 0;
    // Starts reading and returns; a reading still running is cut off.
    virtual void say(const QString &text) = 0;
    virtual bool hasError() const = 0;
    virtual QString errorText() const = 0;
};

class KorvanZizoSpeechPlatform
{
public:
    virtual ~KorvanZizoSpeechPlatform() = default;

    // False when the platform offers no text-to-speech engine at all.
    virtual bool engineAvailable() const = 0;
    // The platform's default engine, owned by `parent`; null when it cannot be made.
    virtual KorvanZizoSpeechEngine *createEngine(QObject *parent) = 0;
};

} // namespace KorvanZizo

#pragma once

#include "automation/nodeservices/KorvanZizoSpeechEngine.h"

class QTextToSpeech;

namespace KorvanZizo {

// The platform's default engine of Qt TextToSpeech. Rate, pitch and volume
// stay at the engine's defaults.
class KorvanZizoQtSpeechEngine : public KorvanZizoSpeechEngine
{
    Q_OBJECT

public:
    explicit KorvanZizoQtSpeechEngine(QObject *parent = nullptr);

    QList<QLocale> availableLocales() const override;
    void setLocale(const QLocale &locale) override;
    QStringList availableVoiceNames() const override;
    void setVoice(int index) override;
    void say(const QString &text) override;
    bool hasError() const override;
    QString errorText() const override;

private:
    QTextToSpeech *m_speech = nullptr;
};

class KorvanZizoQtSpeechPlatform : public KorvanZizoSpeechPlatform
{
public:
    bool engineAvailable() const override;
    KorvanZizoSpeechEngine *createEngine(QObject *parent) override;
};

} // namespace KorvanZizo

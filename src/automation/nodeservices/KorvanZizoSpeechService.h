#pragma once

#include "automation/KorvanZizoServiceRecords.h"

#include <QtCore/QString>
#include <QtCore/QVariantList>

#include <memory>

// The work of the "audio.speak" node and the list of speech languages. One
// shared engine, the platform's default, is made on first use with the
// application object as its parent and is touched only on the main thread.
namespace KorvanZizo {

class KorvanZizoSpeechPlatform;

// Options {"value": "en-US", "label": "en-US - English (United States)"},
// sorted by value; the single "zh-CN" option when nothing else is offered.
// Main thread only.
QVariantList speechLanguageOptions();
// "zh-CN" when offered, else the first option's code. Main thread only.
QString defaultSpeechLanguage();
// Starts reading `text` in `language` (the default when blank) and returns
// without waiting for the end of the reading. From another thread the work
// moves to the main thread and the caller waits for it, giving up once the
// application is closing down.
KorvanZizoActionResult speakText(const QString &text, const QString &language);

// Replaces the platform (Qt TextToSpeech by default) and drops the shared
// engine made by the previous one. Main thread only.
void setSpeechPlatform(std::shared_ptr<KorvanZizoSpeechPlatform> platform);

} // namespace KorvanZizo

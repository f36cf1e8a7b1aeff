#pragma once

#include "device/control/ControllerOwner.h"

#include <QtCore/QList>
#include <QtCore/QObject>

// The phone as a Controller sees it, for tests: it is the Controller's
// parent. Sizes, serial, profile and macro state are set by the test; mouse
// events recorded for a macro are kept.
class TestControllerOwner : public QObject, public ControllerOwner
{
public:
    struct RecordedMouse
    {
        int trackId = 0;
        int eventType = 0;
        double xRatio = 0;
        double yRatio = 0;
        QString source;
    };

    QSize frame{1080, 2340};
    QSize show{540, 1170};
    // The phone's physical screen; empty while unknown.
    QSize screen;
    QString serial = QStringLiteral("test-phone");
    KeyMappingProfile *profile = nullptr;
    bool recording = false;
    bool macroPlaying = false;
    QList<RecordedMouse> recorded;

    QSize frameSize() const override { return frame; }
    QSize showSize() const override { return show; }
    QString adbConnectionSerial() const override { return serial; }
    QSize physicalScreenSize() const override { return screen; }
    KeyMappingProfile *currentKeyMappingProfile() const override { return profile; }
    bool macroRecording() const override { return recording; }
    bool recordMacroMouseEvent(int trackId, int eventType, double xRatio, double yRatio,
                               const QString &source) override
    {
        if (!recording)
            return false;
        recorded.append({trackId, eventType, xRatio, yRatio, source});
        return true;
    }
    bool isMacroPlaying() const override { return macroPlaying; }
};

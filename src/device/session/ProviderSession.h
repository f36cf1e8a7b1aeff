#pragma once

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QString>

class ProviderStreamEngine;

// What a controlling viewer pressed on the phone and has not released yet,
// so that the end of its session can lift it.
struct RemoteHeldInput
{
    struct Touch
    {
        int x = 0;
        int y = 0;
        int frameWidth = 0;
        int frameHeight = 0;
        int button = 0;
    };
    struct Pinch
    {
        double x = 0, y = 0, centerX = 0, centerY = 0;
        int button = 0;
        int buttons = 0;
        double width = 0, height = 0;
    };
    struct Key
    {
        int modifiers = 0;
        QString text;
    };

    QHash<quint64, Touch> touches;
    bool pinchActive = false;
    Pinch pinch;
    QSet<int> gamepadButtons;
    QHash<int, Key> keys;

    bool isEmpty() const
    {
        return touches.isEmpty() && !pinchActive && gamepadButtons.isEmpty() && keys.isEmpty();
    }
    void clear() { *this = RemoteHeldInput(); }
};

// One viewer's provider stream on a phone, keyed by the viewer's peer id.
struct ProviderSession
{
    QPointer<ProviderStreamEngine> engine;
    bool viewerMayControl = false;
    bool keyFrameNeeded = false;
    int keyFrameRequests = 0;
    RemoteHeldInput held;
};

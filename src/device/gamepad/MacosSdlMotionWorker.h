#pragma once

#include <QtCore/QObject>
#include <QtCore/QStringList>

class QTimer;
struct SDL_Gamepad;

// Whether the controller the interface selected (by its framework name) is
// the SDL gamepad of that name: trimmed and case-folded, equal or one
// containing the other, or both "pro controller"s. An empty name never matches.
bool sdlGamepadNamesMatch(const QString &selectedName, const QString &sdlName);
// The index of the SDL gamepad to open for the selected name: the first
// match, else the only gamepad SDL lists; -1 for none.
int chooseSdlGamepad(const QString &selectedName, const QStringList &sdlNames);
// A gyroscope sample whose three rates are all at most 0.0005 rad/s: a
// controller at rest.
bool gyroSampleAtRest(float x, float y, float z);

// Opens the selected controller through SDL3, reads its gyroscope every
// 16 ms and drives its rumble motors. Lives on the shared SDL thread
// (acquireMacosSdlThread); it is reached only by queued calls and its signals
// are delivered queued. A controller without a usable gyroscope is kept open
// for rumble only.
class MacosSdlMotionWorker : public QObject
{
    Q_OBJECT

public:
    explicit MacosSdlMotionWorker(QObject *parent = nullptr);
    ~MacosSdlMotionWorker() override;

public Q_SLOTS:
    // Answers with exactly one openFinished carrying the same request id;
    // opened is true when gyroscope samples will flow.
    void openGamepad(qint64 requestId, const QString &selectedGamepadName);
    void closeGamepad();
    // Magnitudes are clamped to 0..65535; a rumble lasts 30 s unless renewed,
    // 0 and 0 stop it.
    void rumble(int strongMagnitude, int weakMagnitude);

Q_SIGNALS:
    void openFinished(qint64 requestId, bool opened, const QString &inspectorStatus);
    // SDL's gyroscope rates about X, Y and Z (rad/s) and the wall-clock time
    // of the reading in milliseconds since the epoch.
    void motionSampled(float rawX, float rawY, float rawZ, qint64 timestampMs);
    void gamepadDisconnected();

private:
    void poll();
    void closeAfterDisconnect(const char *message);

    QTimer *m_pollTimer;
    bool m_sdlInitialised = false;
    SDL_Gamepad *m_gamepad = nullptr;
    qint64 m_sdlId = -1;
    // The open gamepad's gyroscope is read; false while it is open for rumble only.
    bool m_motionActive = false;
};

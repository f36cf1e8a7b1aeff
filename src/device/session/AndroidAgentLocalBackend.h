#pragma once

#include <QtCore/QString>

#include <functional>

namespace KorvanZizo {

// What preparing the phone's reverse tunnel to a backend on this computer
// gave: NotRequired (the backend is elsewhere), Skipped (the phone cannot use
// it), Ready, or Failed; message says why for Skipped and Failed.
struct AndroidAgentLocalBackendResult
{
    enum Status { NotRequired = 0, Skipped = 1, Ready = 2, Failed = 3 };
    Status status = NotRequired;
    QString message;
};

// Prepares the tunnel for one phone serial; blocks the calling thread.
using AndroidAgentLocalBackendPreparer = std::function<AndroidAgentLocalBackendResult(const QString &serial)>;

// The Android agent installs its preparer at start-up; until then there is
// none and a phone has no tunnel to restore. Both are callable from any thread.
void setAndroidAgentLocalBackendPreparer(AndroidAgentLocalBackendPreparer preparer);
AndroidAgentLocalBackendPreparer androidAgentLocalBackendPreparer();

} // namespace KorvanZizo

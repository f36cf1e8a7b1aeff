#pragma once

#include <memory>

class QThread;

// The one thread, named "MacosSdl", on which every SDL call of the program is
// made: controller enumeration, event pumping, motion polling and rumble. It
// exists while a shared reference to it is held; when the last one goes the
// thread is asked to quit, waited for and deleted. Work reaches it only
// through queued calls to objects living on it. Main thread only.
std::shared_ptr<QThread> acquireMacosSdlThread();

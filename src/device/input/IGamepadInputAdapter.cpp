#include "device/input/IGamepadInputAdapter.h"

namespace {

IGamepadInputAdapter *processAdapter = nullptr;

} // namespace

IGamepadInputAdapter::IGamepadInputAdapter(QObject *parent)
    : QObject(parent)
{
    processAdapter = this;
}

IGamepadInputAdapter::~IGamepadInputAdapter()
{
    // A later adapter has taken over; leave it in place.
    if (processAdapter == this)
        processAdapter = nullptr;
}

IGamepadInputAdapter *IGamepadInputAdapter::instance()
{
    return processAdapter;
}

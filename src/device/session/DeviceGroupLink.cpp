#include "device/session/DeviceGroupLink.h"

#include <atomic>

namespace {

std::atomic<DeviceGroupLink::Resolver> g_resolver{nullptr};

} // namespace

void DeviceGroupLink::setResolver(Resolver resolver)
{
    g_resolver.store(resolver, std::memory_order_release);
}

DeviceGroupLink *DeviceGroupLink::of(DeviceGroup *group)
{
    const Resolver resolver = g_resolver.load(std::memory_order_acquire);
    return group && resolver ? resolver(group) : nullptr;
}

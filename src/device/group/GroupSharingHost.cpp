#include "device/group/GroupSharingHost.h"

namespace {

GroupSharingHost::Factory &factory()
{
    static GroupSharingHost::Factory installed;
    return installed;
}

} // namespace

void GroupSharingHost::setFactory(Factory newFactory)
{
    factory() = std::move(newFactory);
}

GroupSharingHost *GroupSharingHost::create(DeviceGroup *group)
{
    return factory() ? factory()(group) : nullptr;
}

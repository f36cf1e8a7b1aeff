#pragma once

#include "keymapping/KeyMappingHandler.h"
#include "keymapping/KeyMappingProfile.h"
#include "support/ControlLink.h"

#include <memory>

// A phone whose key-mapping handler sends every touch through the
// Controller's touch builder with the show size, as the control channel's own
// touch callback does. Show 1080x2400 over a 1080x2340 frame; one empty
// layer. Users link korvan_device_control and korvan_keymapping as well.
struct MappedControlLink
{
    MappedControlLink()
    {
        link.frameSize = {1080, 2340};
        link.showSize = {1080, 2400};
        profile.layerList().append(KeyMappingLayer{});
        handler = std::make_unique<KeyMappingHandler>(
            [this](quint64 id, int type, double x, double y) {
                if (sendTouches)
                    link.controller->processMouseEvent(id, type, 0, 0, link.showSize, x, y);
            },
            [this] { return link.showSize; }, [this] { return &profile; }, MappingTouchRecordCallback(),
            [](const QString &, const QString &, bool, bool, double, double) {},
            [](const QString &, const QString &, bool) {}, [] { return QPointF(0.5, 0.5); });
    }

    // A held touch (count 1) of the key at the given ratios.
    MappingItem mapTouch(int key, double x, double y)
    {
        MappingItem item;
        item.id = createMappingId();
        item.keyCode = key;
        item.type = MIT_TOUCH;
        item.data.setTouch({x, y, 1, 30});
        profile.layerList()[0].mappings.append(item);
        return item;
    }

    ControlLink link;
    KeyMappingProfile profile;
    std::unique_ptr<KeyMappingHandler> handler;
    // False keeps touches off the socket (the handler alone is measured).
    bool sendTouches = true;
};

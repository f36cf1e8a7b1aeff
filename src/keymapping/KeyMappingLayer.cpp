#include "keymapping/KeyMappingLayer.h"

#include "keymapping/KeyMappingNames.h"

void ensureDefaultLayer(QList<KeyMappingLayer> &layers)
{
    if (!layers.isEmpty())
        return;
    KeyMappingLayer layer;
    layer.id = createMappingId();
    layer.name = KeyMappingNames::defaultLayerName(0);
    layers.append(layer);
}

#include "keymapping/KeyMappingProfile.h"

#include "app/ConfigNameValidator.h"
#include "app/KorvanLogging.h"
#include "app/LogCategories.h"

#include <QtCore/QUuid>

using namespace Qt::StringLiterals;

KeyMappingProfile::KeyMappingProfile(QObject *parent)
    : KeyMappingProfile(QString(), parent)
{
}

KeyMappingProfile::KeyMappingProfile(const QString &name, QObject *parent)
    : QObject(parent)
    , m_name(name)
    , m_profileId(newProfileId())
{
    ensureDefaultLayer();
}

KeyMappingProfile::~KeyMappingProfile() = default;

QString KeyMappingProfile::newProfileId()
{
    return u"keymapping_"_s
           + QUuid::createUuid().toString(QUuid::WithoutBraces).replace(u'-', u'_');
}

void KeyMappingProfile::ensureDefaultLayer()
{
    ::ensureDefaultLayer(m_layers);
}

void KeyMappingProfile::setName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    Q_EMIT nameChanged();
}

void KeyMappingProfile::setProfileId(const QString &id)
{
    const QString trimmed = id.trimmed();
    if (trimmed.isEmpty() || trimmed == m_profileId)
        return;
    m_profileId = trimmed;
    Q_EMIT idChanged();
}

void KeyMappingProfile::setBaseScreenSize(const QSize &size)
{
    if (size == m_baseScreenSize)
        return;
    m_baseScreenSize = size;
    Q_EMIT baseScreenSizeChanged();
    Q_EMIT mappingsChanged();
}

const KeyMappingLayer &KeyMappingProfile::editingLayerOrEmpty() const
{
    static const KeyMappingLayer empty;
    return isLayerIndexValid(m_editingLayerIndex) ? m_layers.at(m_editingLayerIndex) : empty;
}

QVariantList KeyMappingProfile::getLayers() const
{
    QVariantList list;
    list.reserve(m_layers.size());
    for (const KeyMappingLayer &layer : m_layers)
        list.append(QVariantMap{{u"id"_s, layer.id}, {u"name"_s, layer.name}});
    return list;
}

namespace {

bool isAcceptableLayerName(const QString &trimmedName, const char *refusalPrefix)
{
    if (trimmedName.isEmpty()) {
        qWarning() << "Layer name cannot be empty";
        return false;
    }
    if (!ConfigNameValidator::isValidConfigName(trimmedName)) {
        qWarning() << refusalPrefix << ConfigNameValidator::configNameError(trimmedName);
        return false;
    }
    return true;
}

} // namespace

void KeyMappingProfile::setEditingLayerIndex(int index)
{
    if (!isLayerIndexValid(index)) {
        qWarning() << "Invalid editing layer index:" << index;
        return;
    }
    if (index == m_editingLayerIndex)
        return;
    m_editingLayerIndex = index;
    Q_EMIT editingLayerIndexChanged();
}

bool KeyMappingProfile::renameLayer(int index, const QString &newName)
{
    if (!isLayerIndexValid(index)) {
        qWarning() << "Invalid layer index for rename:" << index;
        return false;
    }
    const QString name = newName.trimmed();
    if (!isAcceptableLayerName(name, "KeyMappingProfile::renameLayer:"))
        return false;
    m_layers[index].name = name;
    Q_EMIT layersChanged();
    KV_DEBUG(logUi) << "Layer renamed in profile" << m_name << "index:" << index
                    << "new name:" << name;
    return true;
}

bool KeyMappingProfile::addLayer(const QString &newName, int copyFromIndex)
{
    if (!isLayerIndexValid(copyFromIndex)) {
        qWarning() << "Invalid source layer index for add:" << copyFromIndex;
        return false;
    }
    const QString name = newName.trimmed();
    if (!isAcceptableLayerName(name, "KeyMappingProfile::addLayer:"))
        return false;

    // Switch Layer mappings belong to layer 0 only. A copied Run Zizo Profile
    // mapping refers to no Zizo profile until the user picks one.
    const KeyMappingLayer &source = m_layers.at(copyFromIndex);
    KeyMappingLayer layer;
    layer.id = createMappingId();
    layer.name = name;
    auto copyItems = [](const auto &from, auto &to) {
        for (auto item : from) {
            if (item.type == MIT_SWITCH_LAYER)
                continue;
            item.id = createMappingId();
            item.zizoProfileId.clear();
            item.zizoProfileName.clear();
            to.append(item);
        }
    };
    copyItems(source.mappings, layer.mappings);
    copyItems(source.mouseMappings, layer.mouseMappings);
    copyItems(source.gamepadMappings, layer.gamepadMappings);

    m_layers.append(layer);
    Q_EMIT layersChanged();
    const int newIndex = int(m_layers.size() - 1);
    setEditingLayerIndex(newIndex);
    KV_DEBUG(logUi) << "Layer added in profile" << m_name << "newIndex:" << newIndex
                    << "copyFrom:" << copyFromIndex << "name:" << name;
    return true;
}

bool KeyMappingProfile::removeLayer(int index)
{
    if (m_layers.size() <= 1) {
        qWarning() << "Cannot remove the last layer";
        return false;
    }
    if (!isLayerIndexValid(index)) {
        qWarning() << "Invalid layer index for remove:" << index;
        return false;
    }
    const int oldEditing = m_editingLayerIndex;
    const int oldActive = m_activeLayerIndex;
    m_layers.removeAt(index);

    if (index == oldEditing) {
        m_editingLayerIndex = std::min(index, int(m_layers.size() - 1));
        Q_EMIT editingLayerIndexChanged();
    } else if (index < oldEditing) {
        m_editingLayerIndex = oldEditing - 1;
        Q_EMIT editingLayerIndexChanged();
    }

    Q_EMIT layersChanged();
    if (index <= oldActive) {
        // The base layer takes over from a removed active layer.
        m_activeLayerIndex = index == oldActive ? 0 : oldActive - 1;
        bumpLayerSwitchGeneration();
        Q_EMIT activeLayerIndexChanged();
    }
    if (index == oldEditing)
        Q_EMIT mappingsChanged();

    KV_DEBUG(logUi) << "Layer removed in profile" << m_name << "removedIndex:" << index
                    << "editingLayer:" << m_editingLayerIndex << "activeLayer:" << m_activeLayerIndex;
    return true;
}

namespace {

// Where an index lands when the layer at from moves to to.
int reindexForMove(int x, int from, int to)
{
    if (x == from)
        return to;
    if (from < x && x <= to)
        return x - 1;
    if (to <= x && x < from)
        return x + 1;
    return x;
}

} // namespace

bool KeyMappingProfile::moveLayer(int fromIndex, int toIndex)
{
    if (!isLayerIndexValid(fromIndex)) {
        qWarning() << "Invalid source layer index for move:" << fromIndex;
        return false;
    }
    if (!isLayerIndexValid(toIndex)) {
        qWarning() << "Invalid target layer index for move:" << toIndex;
        return false;
    }
    if (fromIndex == toIndex)
        return true;

    m_layers.move(fromIndex, toIndex);
    const int editing = reindexForMove(m_editingLayerIndex, fromIndex, toIndex);
    const int active = reindexForMove(m_activeLayerIndex, fromIndex, toIndex);
    const bool editingMoved = editing != m_editingLayerIndex;
    const bool activeMoved = active != m_activeLayerIndex;
    m_editingLayerIndex = editing;
    m_activeLayerIndex = active;

    Q_EMIT layersChanged();
    if (editingMoved)
        Q_EMIT editingLayerIndexChanged();
    if (activeMoved) {
        bumpLayerSwitchGeneration();
        Q_EMIT activeLayerIndexChanged();
    }
    KV_DEBUG(logUi) << "Layer moved in profile" << m_name << "from:" << fromIndex
                    << "to:" << toIndex << "editingLayer:" << editing << "activeLayer:" << active;
    return true;
}

void KeyMappingProfile::cycleActiveLayer()
{
    const int count = int(m_layers.size());
    if (count < 2) {
        KV_DEBUG(logUi) << "Active layer cycle skipped" << "profile" << m_name << "layerCount"
                        << count;
        return;
    }
    const int oldLayer = m_activeLayerIndex;
    m_activeLayerIndex = (oldLayer + 1) % count;
    bumpLayerSwitchGeneration();
    Q_EMIT activeLayerIndexChanged();
    KV_DEBUG(logUi) << "Active layer cycled" << "profile" << m_name << "oldLayer" << oldLayer
                    << "newLayer" << m_activeLayerIndex << "layerCount" << count;
}

void KeyMappingProfile::beginMappingUpdateBatch()
{
    ++m_batchDepth;
}

void KeyMappingProfile::endMappingUpdateBatch()
{
    if (m_batchDepth <= 0) {
        qWarning() << "KeyMappingProfile::endMappingUpdateBatch called without matching begin";
        return;
    }
    --m_batchDepth;
    if (m_batchDepth == 0 && m_pendingChange) {
        m_pendingChange = false;
        Q_EMIT mappingsChanged();
    }
}

void KeyMappingProfile::notifyCheckedUpdate()
{
    if (m_batchDepth >= 1)
        m_pendingChange = true;
    else
        Q_EMIT mappingsChanged();
}

void KeyMappingProfile::clearMappings()
{
    for (KeyMappingLayer &layer : m_layers) {
        layer.mappings.clear();
        layer.mouseMappings.clear();
        layer.gamepadMappings.clear();
    }
    Q_EMIT mappingsChanged();
    KV_DEBUG(logUi) << "Mappings cleared for profile:" << m_name;
}

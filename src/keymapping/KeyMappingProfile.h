#pragma once

#include "keymapping/KeyMappingLayer.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>

#include <cstdint>

// One named key-mapping profile: an ordered list of layers, each with its
// keyboard, mouse and game-controller mappings.
//
// Two layer indexes are kept apart: the editing layer is the one the editor
// shows and every operation without a layer index changes; the active layer is
// the one whose mappings act at run time, moved only by cycleActiveLayer and by
// removing or moving layers. Layer 0 is the base layer: its Switch Layer
// mappings also act while another layer is active, so their inputs cannot be
// used by other layers.
//
// Lives on the main thread; no locks.
class KeyMappingProfile : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString profileId READ profileId WRITE setProfileId NOTIFY idChanged)
    Q_PROPERTY(QSize baseScreenSize READ baseScreenSize WRITE setBaseScreenSize NOTIFY baseScreenSizeChanged)
    Q_PROPERTY(int mappingCount READ getMappingCount NOTIFY mappingsChanged)
    Q_PROPERTY(QVariantList mappings READ getMappings NOTIFY mappingsChanged)
    Q_PROPERTY(int mouseMappingCount READ getMouseMappingCount NOTIFY mappingsChanged)
    Q_PROPERTY(QVariantList mouseMappings READ getMouseMappings NOTIFY mappingsChanged)
    Q_PROPERTY(int gamepadMappingCount READ getGamepadMappingCount NOTIFY mappingsChanged)
    Q_PROPERTY(QVariantList gamepadMappings READ getGamepadMappings NOTIFY mappingsChanged)
    Q_PROPERTY(QVariantList layers READ getLayers NOTIFY layersChanged)
    Q_PROPERTY(int editingLayerIndex READ editingLayerIndex WRITE setEditingLayerIndex NOTIFY editingLayerIndexChanged)
    Q_PROPERTY(int activeLayerIndex READ activeLayerIndex NOTIFY activeLayerIndexChanged)

public:
    explicit KeyMappingProfile(QObject *parent = nullptr);
    explicit KeyMappingProfile(const QString &name, QObject *parent = nullptr);
    ~KeyMappingProfile() override;

    // "keymapping_" and a random UUID whose "-" became "_".
    static QString newProfileId();

    QString name() const { return m_name; }
    void setName(const QString &name);
    QString profileId() const { return m_profileId; }
    void setProfileId(const QString &id);
    QSize baseScreenSize() const { return m_baseScreenSize; }
    void setBaseScreenSize(const QSize &size);
    int activeLayerIndex() const { return m_activeLayerIndex; }
    std::uint64_t layerSwitchGeneration() const { return m_layerSwitchGeneration; }

    // The layers themselves, for the readers and copies that build a profile
    // and for read-only users. Changing them through this emits nothing.
    const QList<KeyMappingLayer> &layerList() const { return m_layers; }
    QList<KeyMappingLayer> &layerList() { return m_layers; }

    // Layers.
    Q_INVOKABLE QVariantList getLayers() const;
    Q_INVOKABLE int editingLayerIndex() const { return m_editingLayerIndex; }
    Q_INVOKABLE void setEditingLayerIndex(int index);
    Q_INVOKABLE bool renameLayer(int index, const QString &newName);
    Q_INVOKABLE bool addLayer(const QString &newName, int copyFromIndex);
    Q_INVOKABLE bool removeLayer(int index);
    Q_INVOKABLE bool moveLayer(int fromIndex, int toIndex);
    Q_INVOKABLE void beginMappingUpdateBatch();
    Q_INVOKABLE void endMappingUpdateBatch();
    Q_INVOKABLE void clearMappings();
    // A Switch Layer mapping fired: the next layer becomes active.
    void cycleActiveLayer();

    // Run-time lookups: the first enabled mapping of the input. The pointer is
    // valid until the profile next changes.
    const MappingItem *findActiveMapping(int key, int modifiers) const;
    const MappingItem *findMappingForLayer(int layerIndex, int key, int modifiers) const;
    const MouseMappingItem *findActiveMouseMapping(int button) const;
    const MouseMappingItem *findMouseMappingForLayer(int layerIndex, int button) const;
    const GamepadMappingItem *findActiveGamepadButtonMapping(int button) const;
    const GamepadMappingItem *findGamepadButtonMappingForLayer(int layerIndex, int button) const;
    const GamepadMappingItem *findActiveGamepadAxisMapping(int axis) const;
    const GamepadMappingItem *findActiveGamepadStickMapping(int stick, bool cursorModeActive) const;
    const GamepadMappingItem *findActiveGamepadMotionMapping(int motionSource) const;
    QString activeMouseLookMappingId() const;
    int layerIndexOfMapping(const QString &id) const;
    // Button of the first enabled game-controller Switch Layer button mapping
    // of layer 0; -1 when there is none.
    int layer0SwitchLayerButton() const;

    // Queries and lists for the interface.
    Q_INVOKABLE QVariantMap getMappingByKey(int keyCode, int modifiers) const;
    Q_INVOKABLE bool hasMapping(int keyCode, int modifiers) const;
    Q_INVOKABLE bool hasKeyboardMappingUsingModifier(int modifier) const;
    Q_INVOKABLE bool hasGamepadMapping(int inputType, int source) const;
    Q_INVOKABLE bool hasMouseMapping(int button) const;
    Q_INVOKABLE bool hasActiveMouseLookMapping() const;
    Q_INVOKABLE QVariantMap activeMouseLookMappingData() const;
    Q_INVOKABLE int getMappingCount() const;
    Q_INVOKABLE int getMouseMappingCount() const;
    Q_INVOKABLE int getGamepadMappingCount() const;
    Q_INVOKABLE QVariantList getMappings() const;
    Q_INVOKABLE QVariantList getMouseMappings() const;
    Q_INVOKABLE QVariantList getGamepadMappings() const;
    Q_INVOKABLE QVariantList getMappingsForLayer(int layerIndex) const;
    Q_INVOKABLE QVariantList getMouseMappingsForLayer(int layerIndex) const;
    Q_INVOKABLE QVariantList getGamepadMappingsForLayer(int layerIndex) const;

    // Adds without the full rule set: a touch on a key of the editing layer.
    Q_INVOKABLE bool addMapping(int keyCode, int modifiers, const QString &keyDisplay, double x,
                                double y, int count = 1, int intervalMs = 30);

    // Checked edits of the editing layer; refusals are logged only.
    Q_INVOKABLE bool addMappingWithType(int keyCode, int modifiers, const QString &keyDisplay,
                                        int type, const QVariantMap &data);
    Q_INVOKABLE bool updateMappingWithType(int index, int keyCode, int modifiers,
                                           const QString &keyDisplay, int type,
                                           const QVariantMap &data);
    Q_INVOKABLE bool addGamepadMappingWithType(int inputType, int source,
                                               const QString &sourceDisplay, int type,
                                               const QVariantMap &data);
    Q_INVOKABLE bool addMouseMappingWithType(int button, const QString &buttonDisplay, int type,
                                             const QVariantMap &data);
    Q_INVOKABLE bool updateMapping(int index, int keyCode, int modifiers, const QString &keyDisplay,
                                   double x, double y, int count = 1, int intervalMs = 30);
    Q_INVOKABLE bool updateGamepadMappingWithType(int index, int inputType, int source,
                                                  const QString &sourceDisplay, int type,
                                                  const QVariantMap &data);
    Q_INVOKABLE bool updateMouseMappingWithType(int index, int button, const QString &buttonDisplay,
                                                int type, const QVariantMap &data);
    Q_INVOKABLE bool updateMappingWithTypeForLayer(int layerIndex, int index, int keyCode,
                                                   int modifiers, const QString &keyDisplay,
                                                   int type, const QVariantMap &data);
    Q_INVOKABLE bool updateGamepadMappingWithTypeForLayer(int layerIndex, int index, int inputType,
                                                          int source, const QString &sourceDisplay,
                                                          int type, const QVariantMap &data);
    Q_INVOKABLE bool updateMouseMappingWithTypeForLayer(int layerIndex, int index, int button,
                                                        const QString &buttonDisplay, int type,
                                                        const QVariantMap &data);

    // The checked edits with their refusal text; errorText may be null.
    bool tryAddMappingWithTypeForLayer(int layerIndex, int keyCode, int modifiers,
                                       const QString &keyDisplay, int type,
                                       const QVariantMap &data, QString *errorText);
    bool tryUpdateMappingWithTypeForLayer(int layerIndex, int index, int keyCode, int modifiers,
                                          const QString &keyDisplay, int type,
                                          const QVariantMap &data, QString *errorText);
    bool tryAddMouseMappingWithTypeForLayer(int layerIndex, int button,
                                            const QString &buttonDisplay, int type,
                                            const QVariantMap &data, QString *errorText);
    bool tryUpdateMouseMappingWithTypeForLayer(int layerIndex, int index, int button,
                                               const QString &buttonDisplay, int type,
                                               const QVariantMap &data, QString *errorText);
    bool tryAddGamepadMappingWithTypeForLayer(int layerIndex, int inputType, int source,
                                              const QString &sourceDisplay, int type,
                                              const QVariantMap &data, QString *errorText);
    bool tryUpdateGamepadMappingWithTypeForLayer(int layerIndex, int index, int inputType,
                                                 int source, const QString &sourceDisplay,
                                                 int type, const QVariantMap &data,
                                                 QString *errorText);

    // List edits without the rule set.
    Q_INVOKABLE bool addSwipeMapping(int keyCode, int modifiers, const QString &keyDisplay,
                                     double startX, double startY, double endX, double endY,
                                     int duration = 200, int releaseMode = 0);
    Q_INVOKABLE bool removeMapping(int index);
    Q_INVOKABLE bool removeMouseMapping(int index);
    Q_INVOKABLE bool removeGamepadMapping(int index);
    Q_INVOKABLE bool removeMappingForLayer(int layerIndex, int index);
    Q_INVOKABLE bool removeMouseMappingForLayer(int layerIndex, int index);
    Q_INVOKABLE bool removeGamepadMappingForLayer(int layerIndex, int index);
    Q_INVOKABLE bool moveMapping(int from, int to);
    Q_INVOKABLE bool moveMouseMapping(int from, int to);
    Q_INVOKABLE bool moveGamepadMapping(int from, int to);

    // Play-macro references kept in step with the macro library; each answers
    // how many mappings it removed or changed.
    Q_INVOKABLE int removeMacroMappings(const QString &macroProfileName);
    int removeMacroProfileMappings(const QString &macroProfileId, const QString &macroProfileName);
    int renameMacroProfileReferences(const QString &macroProfileId, const QString &oldName,
                                     const QString &newName);
    int repairMacroProfileReferences(const QHash<QString, QString> &nameToId);

    // Repairs of freshly read profiles; each answers how many mappings it
    // removed or changed.
    int removeUnsupportedMappings();
    int repairLegacyMouseLookButtonConflicts();

Q_SIGNALS:
    void nameChanged();
    void idChanged();
    void baseScreenSizeChanged();
    void mappingsChanged();
    void layersChanged();
    void editingLayerIndexChanged();
    void activeLayerIndexChanged();

private:
    // A new mapping's common fields: a new id, no name, enabled.
    template<typename Item>
    static Item makeMappingItemBase()
    {
        Item item;
        item.id = createMappingId();
        item.enabled = true;
        item.runtimeToggleButton = 0;
        return item;
    }

    void ensureDefaultLayer();
    bool isLayerIndexValid(int index) const { return index >= 0 && index < m_layers.size(); }
    // Layers replaced through layerList() may leave the editing index behind;
    // the editor's read-only views then show an empty layer instead of failing.
    const KeyMappingLayer &editingLayerOrEmpty() const;
    void bumpLayerSwitchGeneration() { ++m_layerSwitchGeneration; }
    void invalidateGamepadCache() { m_gamepadCache.valid = false; }
    // A checked update: held back while an update batch is open.
    void notifyCheckedUpdate();
    bool rejectMappingChange(QString *errorText, const QString &message) const;

    bool applyKeyboardEdit(bool update, int layerIndex, int index, int keyCode, int modifiers,
                           const QString &keyDisplay, int type, const QVariantMap &data,
                           QString *errorText);
    bool applyMouseEdit(bool update, int layerIndex, int index, int button, const QString &buttonDisplay,
                        int type, const QVariantMap &data, QString *errorText);
    bool applyGamepadEdit(bool update, int layerIndex, int index, int inputType, int source,
                          const QString &sourceDisplay, int type, const QVariantMap &data,
                          QString *errorText);

    template<typename Item>
    bool removeFromLayerList(int layerIndex, int index, QList<Item> KeyMappingLayer::*list,
                             const char *badLayer, const char *badIndex, const char *removed);
    template<typename Item>
    bool moveInEditingLayerList(int from, int to, QList<Item> KeyMappingLayer::*list,
                                const char *refusal, const char *moved);

    struct GamepadListCache
    {
        // A shared reference to the list the entry was built from: while the
        // cache holds it, any change of that list detaches to new storage.
        QList<GamepadMappingItem> source;
        qsizetype count = 0;
        QVariantList built;
        bool valid = false;
    };

    QString m_name;
    QString m_profileId;
    QSize m_baseScreenSize{-1, -1};
    QList<KeyMappingLayer> m_layers;
    std::int32_t m_editingLayerIndex = 0;
    std::int32_t m_activeLayerIndex = 0;
    std::uint64_t m_layerSwitchGeneration = 0;
    mutable GamepadListCache m_gamepadCache;
    std::int32_t m_batchDepth = 0;
    bool m_pendingChange = false;
};

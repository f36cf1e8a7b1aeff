#include "device/input/IGamepadManager.h"

IGamepadManager::IGamepadManager(QObject *parent)
    : QObject(parent)
{
}

IGamepadManager::~IGamepadManager() = default;

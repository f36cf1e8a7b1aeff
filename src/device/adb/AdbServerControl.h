#pragma once

#include <QtCore/QString>

// Stopping, clearing and restarting the adb server, and switching a phone
// between USB and Wi-Fi debugging.

// TCP port of the adb server.
inline constexpr quint16 kAdbServerPort = 5037;
// Port a phone's adb daemon listens on in Wi-Fi debugging.
inline constexpr unsigned kAdbWifiPort = 5555;

bool adbKillServer();
// Stops the server (clearing a hung listener of `port` when "kill-server"
// fails), starts it and checks it with a device query.
bool adbRestartServer(quint16 port = kAdbServerPort);
// Ends the process listening on the port, but only when it is the given adb
// program and no custom server endpoint is configured; on false, error holds
// the reason.
bool adbClearUnresponsiveServer(const QString &adbPath, QString &error, quint16 port = kAdbServerPort);

bool readProcessIdentity(qint64 pid, QString *path, qint64 *startTimeUs);
// True when the process with this id and start time is gone within the limit.
bool waitForProcessExit(qint64 pid, qint64 startTimeUs, int timeoutMs);

QString adbWifiIpAddress(const QString &serial);
bool adbTcpip(const QString &serial, unsigned port);
bool adbConnect(const QString &serial, const QString &host, unsigned port);
bool adbDisconnect(const QString &serial);
bool adbSetUsbConnection(const QString &serial);

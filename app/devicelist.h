#pragma once

#include <QMap>
#include <QPair>
#include <QString>

// Which chip plugin belongs to which USB device: (vendor id, product id) -> plugin base name, or
// "PluginDialog" to let the user choose. Ordered by vendor id, then product id.
typedef QMap<QPair<quint16, quint16>, QString> DeviceList;

// Reads "usb_vid_pid_list.xml" from the current folder into deviceList. A missing, unreadable or
// malformed file leaves deviceList as it was; entries that do not parse are dropped. Nothing is
// reported: the caller looks at the size of the list.
void readVidPidList(DeviceList &deviceList);

// Facts about the machine and the user that the programs send at login and show in their
// connection information.
#pragma once

#include <QString>
#include <QStringList>

// The name of the user the process runs as; empty when the system does not say.
QString GetLocalUserName();
// The computer's host name, cut to 15 characters (the length the system's computer names have
// everywhere else); empty when the system does not say.
QString GetLocalComputerName();
// The physical addresses of the network adapters as "aa-bb-cc-dd-ee-ff": wireless adapters
// first, then the other Ethernet adapters, each group in interface-index order; all-zero
// addresses and repeats left out.
QStringList GetMACAddresses();
// The same over a folder laid out as /sys/class/net (one subfolder per interface with "type",
// "address", "ifindex" and, for wireless adapters, "wireless" or "phy80211").
QStringList GetMACAddresses(const QString& netClassDir);

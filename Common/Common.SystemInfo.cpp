// Facts about the machine and the user that the programs send at login and show in their connection
// information.
#include "Common/Common.SystemInfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdint>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace {

// The interface type of an Ethernet-like adapter (wireless adapters report it too).
constexpr int ARPHRD_ETHER_TYPE = 1;
constexpr int ComputerNameLength = 15;

struct TAdapter {
    int Index = 0;
    bool Wireless = false;
    QString Address;
};

QString ReadSysText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QString();
    return QString::fromLatin1(file.readAll()).trimmed();
}

// "02:fc:00:00:00:01" as "02-fc-00-00-00-01"; empty unless six bytes that are not all zero.
QString AdapterAddress(const QString& sysAddress) {
    const QStringList parts = sysAddress.split(u':');
    if (parts.size() < 6) return QString();
    QStringList bytes;
    bool nonZero = false;
    for (qsizetype i = 0; i < 6; ++i) {
        bool ok = false;
        const uint32_t value = parts[i].toUInt(&ok, 16);
        if (!ok || value > 0xFF) return QString();
        nonZero = nonZero || value != 0;
        bytes += QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0'));
    }
    return nonZero ? bytes.join(u'-') : QString();
}

} // namespace

QString GetLocalUserName() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return QString();
    return QString::fromLocal8Bit(found->pw_name);
}

QString GetLocalComputerName() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return QString();
    return QString::fromLocal8Bit(name).left(ComputerNameLength);
}

QStringList GetMACAddresses() {
    return GetMACAddresses(QStringLiteral("/sys/class/net"));
}

QStringList GetMACAddresses(const QString& netClassDir) {
    std::vector<TAdapter> adapters;
    const QDir dir(netClassDir);
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System)) {
        const QString base = dir.filePath(name) + u'/';
        if (ReadSysText(base + QStringLiteral("type")).toInt() != ARPHRD_ETHER_TYPE) continue;
        TAdapter adapter;
        adapter.Index = ReadSysText(base + QStringLiteral("ifindex")).toInt();
        adapter.Wireless = QFileInfo::exists(base + QStringLiteral("wireless")) ||
                           QFileInfo::exists(base + QStringLiteral("phy80211"));
        adapter.Address = AdapterAddress(ReadSysText(base + QStringLiteral("address")));
        if (!adapter.Address.isEmpty()) adapters.push_back(std::move(adapter));
    }
    std::stable_sort(adapters.begin(), adapters.end(),
                     [](const TAdapter& a, const TAdapter& b) { return a.Index < b.Index; });
    QStringList result;
    for (const bool wireless : {true, false})
        for (const TAdapter& adapter : adapters)
            if (adapter.Wireless == wireless && !result.contains(adapter.Address)) result += adapter.Address;
    return result;
}

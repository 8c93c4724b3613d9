// The server's reading of a configuration file, as a process of its own for the control panel's
// tests (the panel and its tests never link the server's core): TYRServer::ReadConfig of the
// instance named by the first argument (none or "server": the default instance), printing every
// line the server logs as "log: <line>", then the values the panel edits, one "Key=value" line
// each. A failure prints "error: <message>" and ends with 1.
#include "Common/Common.Log.h"
#include "server/object/Server.h"

#include <cstdio>

namespace {

void Print(const char* AKey, const QString& AValue) {
    printf("%s=%s\n", AKey, AValue.toUtf8().constData());
}

// Every line the server logs, on one line of standard output.
class TPrintingLog : public TInterfacedObject, public ILog {
public:
    void Log(const QString& AMsg) override { Print(AMsg); }
    void LogError(const QString& AError, const QString& ADesc) override { Print(AError + u' ' + ADesc); }
    void LogOperation(const QString& AMsg) override { Print(AMsg); }
    void LogInfo(const QString& AMsg) override { Print(AMsg); }
    void Save() override {}
    using ILog::LogInfo;
    using ILog::LogOperation;

private:
    static void Print(QString AText) {
        printf("log: %s\n", AText.replace(u'\n', u' ').replace(u'\r', u' ').toUtf8().constData());
    }
};

} // namespace

int main(int argc, char** argv) {
    QString instance = argc > 1 ? QString::fromUtf8(argv[1]) : QString();
    if (instance == u"server") instance.clear();
    TRef<TPrintingLog> log(new TPrintingLog());
    try {
        TYRServer server(instance, log.get());
        server.ReadConfig();
        TYRServer::TConfiguration& c = server.Configuration();
        Print("Name", c.Name());
        Print("Type", c.Type());
        Print("Port", QString::number(c.Port()));
        Print("HttpPort", QString::number(c.HttpPort()));
        Print("HttpsPort", QString::number(c.HttpsPort()));
        Print("Cert", c.Cert());
        Print("CertKey", c.CertKey());
        Print("CertPassword", c.CertPassword());
        Print("RootCert", c.RootCert());
        Print("DataStorageDriver", c.DataStorageDriver());
        Print("DataStorageHost", c.DataStorageHost());
        Print("DataStorageName", c.DataStorageName());
        Print("DataStorageUserName", c.DataStorageUserName());
        Print("DataStoragePassword", c.DataStoragePassword());
        Print("FileStorageHost", c.FileStorageHost());
        Print("LoadBalancing", c.LoadBalancing());
        Print("CommandReadAccess", c.CommandReadAccess());
        Print("CommandWriteAccess", c.CommandWriteAccess());
        Print("SessionTimeout", QString::number(c.SessionTimeout()));
        Print("AIApiKey", c.AIApiKey());
    } catch (const Exception& e) {
        printf("error: %s\n", e.Message().toUtf8().constData());
        return 1;
    }
    return 0;
}

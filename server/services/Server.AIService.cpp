// AI requests: a prompt goes to the AI driver library named by the configuration on a worker thread
// of its own, and the caller gets a request id at once.
#include "server/services/Server.AIService.h"

#include "Common/Common.Environment.h"
#include "Common/Common.Exception.h"
#include "Common/Common.Log.h"
#include "Common/Common.Serialization.JSON.h"
#include "Common/Common.Utils.h"

#include <QFile>
#include <QUuid>

#include <rapidjson/document.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include <dlfcn.h>

namespace {

const QString SAIServiceClass = QStringLiteral("TAIService");
const QString SLoadDriver = QStringLiteral("AIService.LoadDriver");

using TAskEntry = void (*)(const char* AKey, const char* APrompt, const char* AFullFile,
                           const char* AAnswerFile);

// The driver libraries loaded so far, by path: a server object started again with another driver
// gets that one. None is ever unloaded while the process runs, so a worker never outlives its code.
struct TDrivers {
    std::mutex Lock;
    std::map<QString, void*> Handles;
    std::map<QString, TAskEntry> Entries;
    // Workers inside a driver, and the wake-up of those waiting for none to be.
    int Workers = 0;
    std::condition_variable Idle;
    // Requests not yet collected, with the owner that asked.
    std::map<QString, QString> Requests;

    ~TDrivers() {
        const std::lock_guard guard(Lock);
        if (Workers > 0) return;
        Entries.clear();
        for (const auto& [path, handle] : Handles)
            dlclose(handle);
    }
};

TDrivers& Drivers() {
    static TDrivers drivers;
    return drivers;
}

TAskEntry AskEntry(const QString& ADriverName) {
    const QString path = Environment().fStorageDriverDir + ADriverName;
    TDrivers& drivers = Drivers();
    const std::lock_guard guard(drivers.Lock);
    if (const auto bound = drivers.Entries.find(path); bound != drivers.Entries.end()) return bound->second;
    void*& handle = drivers.Handles[path];
    if (!handle)
        handle = dlopen(QFile::encodeName(path + QStringLiteral(".so")).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        drivers.Handles.erase(path);
        RaiseServiceError(SAIServiceClass, SLoadDriver, QStringLiteral("Failed to load AI driver: ") + path,
                          esCritical);
    }
    // The library stays loaded; the binding is tried again on the next request.
    auto* entry = reinterpret_cast<TAskEntry>(dlsym(handle, "Ask"));
    if (!entry)
        RaiseServiceError(SAIServiceClass, SLoadDriver, QStringLiteral("AI driver is missing Ask method!"),
                          esCritical);
    drivers.Entries[path] = entry;
    return entry;
}

QString NewRequestID() {
    return QUuid::createUuid().toString(QUuid::Id128).toUpper();
}

QString ReadUtf8(const QString& AFileName) {
    return TFileHelper::ReadAllTextEx(AFileName, QStringConverter::Utf8, false);
}

// The message of a failure object {"error": {"message": "..."}}; empty for anything else.
QString ProviderError(const QString& AFullText) {
    const QByteArray text = AFullText.toUtf8();
    rapidjson::Document document;
    try {
        ParseJSONDocument(document, text.constData(), size_t(text.size()));
    } catch (const EJSONParseException&) {
        return QString();
    }
    if (!document.IsObject()) return QString();
    const auto error = document.FindMember("error");
    if (error == document.MemberEnd() || !error->value.IsObject()) return QString();
    const auto message = error->value.FindMember("message");
    if (message == error->value.MemberEnd() || !message->value.IsString()) return QString();
    return QString::fromUtf8(message->value.GetString(), qsizetype(message->value.GetStringLength()));
}

} // namespace

QString TAIService::FullFileName(const QString& ARequestID) {
    return Environment().fTempDir + ARequestID + QStringLiteral(".ai.full.json");
}

QString TAIService::AnswerFileName(const QString& ARequestID) {
    return Environment().fTempDir + ARequestID + QStringLiteral(".ai.answer.json");
}

bool TAIService::IsRequestID(const QString& AText) {
    if (AText.size() != 32) return false;
    for (const QChar c : AText)
        if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'))) return false;
    return true;
}

void TAIService::WaitForWorkers() {
    TDrivers& drivers = Drivers();
    std::unique_lock guard(drivers.Lock);
    drivers.Idle.wait(guard, [&] { return drivers.Workers == 0; });
}

QString TAIService::Owner() const {
    IServerSession* session = Session();
    if (!session) return QString();
    const TRef<ISessionGrantee> grantee = session->Grantee();
    return QString::number(session->ID()) + u'/' + (grantee ? grantee->GetID() : QString());
}

QString TAIService::Ask(const QString& APrompt) {
    IyrServerConfiguration* configuration = Server() ? Server()->GetConfiguration() : nullptr;
    const TAskEntry entry = AskEntry(configuration ? configuration->AIDriver() : QString());
    if (Session()) Session()->GetLog()->LogOperation(QStringLiteral("AI.ask: \r\n") + APrompt);
    QString id = NewRequestID();
    // The key goes to the driver alone.
    const QByteArray key = (configuration ? configuration->AIApiKey() : QString()).toUtf8();
    const QByteArray prompt = APrompt.toUtf8();
    const QByteArray fullFile = QFile::encodeName(FullFileName(id));
    const QByteArray answerFile = QFile::encodeName(AnswerFileName(id));
    TDrivers& drivers = Drivers();
    {
        const std::lock_guard guard(drivers.Lock);
        drivers.Requests[id] = Owner();
        ++drivers.Workers;
    }
    // A worker that never started takes its request and its count back.
    TScopeGuard forget([&] {
        const std::lock_guard guard(drivers.Lock);
        drivers.Requests.erase(id);
        --drivers.Workers;
    });
    std::thread([entry, key, prompt, fullFile, answerFile] {
        SetThreadName(QStringLiteral("AI Worker"));
        entry(key.constData(), prompt.constData(), fullFile.constData(), answerFile.constData());
        TDrivers& drivers = Drivers();
        const std::lock_guard guard(drivers.Lock);
        if (--drivers.Workers == 0) drivers.Idle.notify_all();
    }).detach();
    forget.Dismiss();
    return id;
}

bool TAIService::Answer(const QString& ARequestID, bool AFull, QString& AOutput) {
    AOutput.clear();
    // Ids of another form never become a file name, and another session's requests are not ours.
    if (!IsRequestID(ARequestID)) return false;
    TDrivers& drivers = Drivers();
    {
        const std::lock_guard guard(drivers.Lock);
        const auto request = drivers.Requests.find(ARequestID);
        if (request == drivers.Requests.end() || request->second != Owner()) return false;
    }
    const QString fullFile = FullFileName(ARequestID);
    const QString answerFile = AnswerFileName(ARequestID);
    if (!QFile::exists(fullFile)) return false;
    const TRef<ILog> log = Session() ? Session()->GetLog() : TRef<ILog>(Log());
    bool result = false;
    QString error;
    try {
        if (AFull) {
            AOutput = ReadUtf8(fullFile);
            log->LogOperation(QStringLiteral("AI.answer: \r\n") + AOutput);
        } else if (QFile::exists(answerFile)) {
            AOutput = ReadUtf8(answerFile);
            log->LogOperation(QStringLiteral("AI.answer: \r\n") + AOutput);
        } else {
            const QString full = ReadUtf8(fullFile);
            error = ProviderError(full);
            if (!error.isEmpty()) log->LogOperation(QStringLiteral("AI.answer Error: \r\n") + full);
        }
        result = true;
        QFile::remove(fullFile);
        QFile::remove(answerFile);
    } catch (...) { // NOLINT(bugprone-empty-catch): a file still being written is asked for again
        AOutput.clear();
        error.clear();
        result = false;
    }
    if (result) {
        const std::lock_guard guard(drivers.Lock);
        drivers.Requests.erase(ARequestID);
    }
    if (!error.isEmpty()) throw EServerError(QStringLiteral("AI Service Request failed: ") + error);
    return result;
}

// AI requests: a prompt goes to the AI driver library named by the configuration on a worker
// thread of its own, and the caller gets a request id at once. The driver writes the answer and
// the provider's whole response into two files of the temporary folder named by that id; the
// caller asks again with the id until they are there. Only the session that asked may collect an
// answer. The driver library is loaded on the first request and stays loaded.
#pragma once

#include "server/storage/Server.Service.h"

#include <QString>

class TAIService : public TBaseService, public virtual IAIService {
public:
    using TBaseService::TBaseService;

    QString Ask(const QString& APrompt) override;
    bool Answer(const QString& ARequestID, bool AFull, QString& AOutput) override;

    // The files of a request, in the temporary folder.
    static QString FullFileName(const QString& ARequestID);
    static QString AnswerFileName(const QString& ARequestID);
    // Exactly 32 upper-case hexadecimal digits.
    static bool IsRequestID(const QString& AText);
    // Waits until no worker thread is inside the driver.
    static void WaitForWorkers();

private:
    // The session and user that own the requests this service makes.
    QString Owner() const;
};

// Who is logged in: one entry per live session of the server's list that has a user and has not
// expired.
#pragma once

#include "server/storage/Server.Service.h"

class TSystemStatisticsService : public TBaseService, public virtual ISystemStatisticsService {
public:
    using TBaseService::TBaseService;

    TRef<ILoggedUsers> GetLoggedUsers() override;
};

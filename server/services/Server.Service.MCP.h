// The tool-protocol service: one method of an AI client's request, run for one session and answered
// as JSON text. It offers read access to data classes, their records and their files, always under
// the session's rights; it never writes.
#pragma once

#include "server/storage/Server.Service.h"

#include <QString>

#include <rapidjson/document.h>

class TMCPService : public TBaseService, public virtual IMCPService {
public:
    using TBaseService::TBaseService;
    using TAllocator = rapidjson::Document::AllocatorType;

    // The method's result as JSON text. Raises ExceptionWithCode for protocol errors with a code
    // (-32601 unknown method, -32602 bad arguments, unknown tools, resources, classes or rights),
    // and plain errors otherwise.
    QString ProcessMethod(const QString& AMethod, const QString& AParams) override;

    rapidjson::Value ListResources(TAllocator& AAllocator);
    rapidjson::Value ListResourcesTemplates(TAllocator& AAllocator);
    rapidjson::Value ListTools(TAllocator& AAllocator);
    rapidjson::Value ReadResource(const QString& AURI, TAllocator& AAllocator);
    rapidjson::Value CallTool(const QString& AName, const rapidjson::Value& AArguments,
                              TAllocator& AAllocator);
    rapidjson::Value Tool_GetDocument(const QString& AClassName, const QString& AID, TAllocator& AAllocator);
    rapidjson::Value Tool_GetDocumentContent(const QString& AClassName, const QString& AID,
                                             TAllocator& AAllocator);
    rapidjson::Value Tool_SearchDocument(const QString& AClassName, const rapidjson::Value* AFilter,
                                         int32_t ALimit, TAllocator& AAllocator);

private:
    // The classes the session may access as a whole, without the system classes.
    rapidjson::Value ClassList(TAllocator& AAllocator);
    // The definition of the class after the access check; AUnknown is the error for an unknown name.
    rapidjson::Value ClassSchema(const QString& AClassName, const QString& AUnknown, TAllocator& AAllocator);
    // The class of a tool's argument; -32602 "The class ... does not exist." when unknown.
    TRef<IDataClass> ToolClass(const QString& AClassName);
};

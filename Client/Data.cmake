# The client's record model: records and record sets with their events and streams. A static
# library over the foundation, which may use the client session (script twins are the foundation's
# Tv8Object state, nothing of the script engine's host side); the engine's host side and the
# layers above it use it.
quorvane_layer(client.model RANK 17 FOLDER model USES client services model SOURCES
  Client.EventDispatcher.h Client.EventDispatcher.cpp
  Client.Data.EventDispatcher.h Client.Data.EventDispatcher.cpp
  Client.DataRecord.EventDispatcher.h Client.DataRecord.EventDispatcher.cpp
  Client.Data.h Client.Data.cpp Client.Data.Stream.cpp
  Client.Session.h Client.Session.cpp Client.Resources.h Client.Resources.cpp
  Client.Files.h Client.Files.Support.h Client.Files.cpp
  Client.DataRecord.h Client.DataRecord.cpp Client.DataRecords.h Client.DataRecords.cpp
  Client.DataClass.h Client.DataClass.cpp
  Client.Relations.h Client.Relations.cpp Client.DataRecord.Relations.cpp
  Client.DataRecord.Changes.cpp Client.DataRecord.Exchange.cpp Client.LogChanges.h Client.LogChanges.cpp Client.SystemGeneratorInfos.h Client.SystemGeneratorInfos.cpp Client.OCRTemplates.h Client.OCRTemplates.cpp Client.Data.Script.cpp
  Client.Security.h Client.Security.cpp Client.Icons.h Client.Icons.cpp Client.Grantees.h Client.Grantees.cpp Client.DataRecord.Rights.cpp
  Client.DataRecord.CheckIn.cpp Client.Localizations.h Client.Localizations.cpp Client.DataClass.Localize.cpp
  Client.ServerSettings.h Client.ServerSettings.cpp Client.ScriptNames.h Client.ScriptNames.cpp Client.SystemGenerators.h Client.SystemGenerators.cpp Client.SearchQueries.h Client.SearchQueries.cpp Client.Searches.h Client.Searches.cpp
  Client.DataRecord.Locks.cpp Client.DataRecord.History.cpp Client.DataRecordVersions.h Client.DataRecordVersions.cpp
  Client.ItemConversions.h Client.ItemConversions.cpp
  Client.Applications.h Client.Applications.cpp Client.ApplicationCache.h Client.ApplicationCache.cpp
  Client.UIObject.h Client.UIObject.cpp Client.UISize.h Client.UISize.cpp Client.Commands.h Client.Commands.cpp Client.UIFont.h Client.UIFont.cpp Client.UIViewEventsJS.h Client.UIView.h Client.UIView.cpp Client.UIViewEvents.h Client.UIManager.h Client.UIManager.cpp
  Client.ApplicationInstances.h Client.ApplicationInstances.cpp Client.UIView.Events.cpp
  Client.Files.Tree.cpp Client.Files.Retrieve.cpp Client.Files.Commands.cpp Client.Files.Local.h Client.Files.Local.cpp
  Client.Files.Sign.cpp
  Client.Storages.h Client.Storages.cpp Client.DataClass.Storages.cpp
  Client.DataClass.Operations.cpp Client.DataClass.Dependencies.h Client.DataClass.Dependencies.cpp
  Client.UINavigation.h Client.UINavigation.cpp
  Client.Remarks.h Client.Remarks.cpp Client.DataRecord.Remarks.cpp Client.FileViewers.h Client.FileViewers.cpp Client.FileTemplates.h Client.FileTemplates.cpp
  Client.ApplicationRuns.h Client.ApplicationRuns.cpp
  Client.Package.h Client.Package.cpp
  Client.Certificate.h Client.Certificate.cpp Client.Converter.h Client.Converter.cpp
  Client.Attributes.h Client.Attributes.cpp Client.Attributes.Conversion.cpp Client.Attributes.Code.cpp
  Client.Session.Scripts.cpp
  Client.Session.Login.cpp Client.Session.Caches.cpp Client.Events.h Client.Events.cpp
  Client.DataRecord.Scripts.cpp)
target_link_libraries(quorvane.layer.client.model PUBLIC quorvane.common)
# Viewer libraries are loaded at run time; their signatures are checked with OpenSSL.
target_link_libraries(quorvane.layer.client.model PRIVATE ${CMAKE_DL_LIBS} OpenSSL::Crypto)

add_library(quorvane.client.model STATIC)
target_link_libraries(quorvane.client.model PUBLIC quorvane.layer.client.model)

if(QUORVANE_TESTS)
  include(tests/Data.cmake)
endif()

// The report generator: one report over the app's data. The app hands over the names of its
// variables and data sources and nine callables; the generator makes one data set per data source
// (asking the app at once for each one's object, field names and types), answers the report's
// questions by calling the app back, prepares the report and exports it by file extension.
// Every callable runs on the calling (GUI) thread, inside the call that needs it. A template's
// script runs in the app's own script context (that of its callables), where it reaches the
// report's data sets and variables through Report.Get and the app's functions.
#pragma once

#include "desktop/plugins/reports/Report.Designer.h"
#include "desktop/plugins/reports/Report.Engine.h"
#include "desktop/plugins/reports/ReportCommon.h"
#include "desktop/plugins/reports/ReportDataSet.h"

#include "Common/Common.Classes.h"

#include <QPointer>

#include <memory>
#include <vector>

namespace QuorvaneReports {

// The generator's callables as values that scripts handed over: any that is no interface, or
// offers no ICallable, is absent.
struct TReportCallables {
    TVariant getGlobalValue, getDataSource, getFieldNames, getFieldTypes, gotoFirst, gotoNext, gotoPrior, getLength,
        getValue;
};

class TFR3DocumentGenerator : public TInterfacedObject, public IReportGenerator {
public:
    // Raises the first failure of making the data sets (an absent callable, an error of the app).
    TFR3DocumentGenerator(const QStringList& AVariables, const QStringList& ADataSources,
                          const TReportCallables& ACallables);
    ~TFR3DocumentGenerator() override;


    TReport* Report() const { return _Report.get(); }
    const std::vector<std::unique_ptr<TFRDataSet>>& DataSets() const { return _DataSets; }
    QList<TReportDataSet*> ReportDataSets() const;

    // Loads the template (none when the file is missing), gives the report the generator's data
    // sets and variables, prepares it and exports it to the output path.
    void Generate(const QString& ATemplatePath, const QString& AOutputPath);
    // The prepared pages by the path's lower-cased extension: ".pdf", ".tif"/".tiff", ".odt",
    // ".ods", ".rtf", ".xml" (the spreadsheet), ".xls" or ".qrp"; any other fails before anything is
    // written.
    void Export(const QString& AOutputPath);

    // Opens the restricted designer for the template in a window of its own (a missing file starts
    // an empty template) and enters the path in the open-designer map. The generator keeps itself
    // alive while the window is open; when the window is destroyed the close callable (if any) is
    // called with the template path, the path leaves the map and the generator lets itself go.
    void Design(const QString& ATemplatePath, const TRef<ICallable>& AOnClose);
    // Brings the designer window to the front and shows it.
    void ShowDesigner();
    // Asks the designer window to close; closed, it is destroyed at once.
    void CloseDesigner();
    TfrxDesignerFormEx* DesignerWindow() const { return _Designer; }
    // The generator whose designer shows the template of exactly that path; null for none.
    static TFR3DocumentGenerator* OpenDesigner(const QString& ATemplatePath);
    QStringList DataSourceNames() const;
    // The data sources with their fields, as the designer's data tree lists them.
    QList<TDesignDataSource> DesignDataSources() const;
    const QStringList& Variables() const { return _Variables; }

    // The app's script context, reached through its callables; null when none of them is a
    // script function.
    TObject* ScriptContext() const;
    const TRef<ICallable>& GlobalValueCallable() const { return _getVariableValue; }
    const TRef<ICallable>& ValueCallable() const { return _getValue; }

    // The live generators (for the tests of the view's lifecycle).
    static int LiveCount();

    // IReportGenerator
    TRef<IUnknown> GetDataSource(const QString& AName) override;
    QStringList GetFieldNames(const TRef<IUnknown>& ADataSource) override;
    QList<int32_t> GetFieldTypes(const TRef<IUnknown>& ADataSource) override;
    void GotoFirst(const TRef<IUnknown>& ADataSource) override;
    void GotoNext(const TRef<IUnknown>& ADataSource) override;
    void GotoPrior(const TRef<IUnknown>& ADataSource) override;
    int32_t GetLength(const TRef<IUnknown>& ADataSource) override;
    TVariant GetValue(const TRef<IUnknown>& ADataSource, const QString& AName) override;

private:
    // The value of a variable or an unknown name of an expression.
    TVariant GetVariableValue(const QString& AName);

    TRef<ICallable> _getVariableValue, _getDataSource, _getFieldNames, _getFieldTypes, _gotoFirst, _gotoNext,
        _gotoPrior, _getLength, _getValue, _onClose;
    std::unique_ptr<TReport> _Report;
    // Runs the report's script in the app's script engine.
    std::unique_ptr<TReportScript> _Script;
    QStringList _Variables;
    std::vector<std::unique_ptr<TFRDataSet>> _DataSets;
    QPointer<TfrxDesignerFormEx> _Designer;
    QString _DesignPath;
    // Held while the designer window is open.
    TRef<TFR3DocumentGenerator> _Self;
};

// The extension that chooses an export: the file name's last suffix with its dot, lower-cased;
// empty when the name has none.
QString ExportExtension(const QString& APath);

} // namespace QuorvaneReports

// The library's exports for work outside a view. Texts are null-terminated UTF-16, an array of
// texts a pointer and its count, the app's callables ICallable (null for a missing one). A failure
// answers false with its text in AError.
extern "C" {
// Generates the report of the template into the output path (its extension chooses the format).
bool CreateReport(const char16_t* const* AVariables, int32_t AVariableCount, ICallable* AGetGlobalValue,
                  const char16_t* const* ADataSources, int32_t ADataSourceCount, ICallable* AGetDataSource,
                  ICallable* AGetFieldNames, ICallable* AGetFieldTypes, ICallable* AGotoFirst, ICallable* AGotoNext,
                  ICallable* AGotoPrior, ICallable* AGetLength, ICallable* AGetValue, const char16_t* ATemplatePath,
                  const char16_t* AOutputPath, QString& AError) noexcept;
// Opens the designer for the template; for a template whose designer is open, shows that one.
bool DesignReport(const char16_t* const* AVariables, int32_t AVariableCount, ICallable* AGetGlobalValue,
                  const char16_t* const* ADataSources, int32_t ADataSourceCount, ICallable* AGetDataSource,
                  ICallable* AGetFieldNames, ICallable* AGetFieldTypes, ICallable* AGotoFirst, ICallable* AGotoNext,
                  ICallable* AGotoPrior, ICallable* AGetLength, ICallable* AGetValue, const char16_t* ATemplatePath,
                  ICallable* AOnClose, QString& AError) noexcept;
// Whether a designer shows the template of exactly that path; it is brought to the front.
bool ShowDesigner(const char16_t* ATemplatePath) noexcept;
// Closes the designer of that template, if one is open.
void CloseDesigner(const char16_t* ATemplatePath) noexcept;
}

using TCreateReportFunction = decltype(&CreateReport);
using TDesignReportFunction = decltype(&DesignReport);
using TShowDesignerFunction = decltype(&ShowDesigner);
using TCloseDesignerFunction = decltype(&CloseDesigner);

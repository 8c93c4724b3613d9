// The report generator: one report over the app's data. The app hands over the names of its
// variables and data sources and nine callables; the generator makes one data set per data source
// (asking the app at once for each one's object, field names and types), answers the report's
// questions by calling the app back, prepares the report and exports it by file extension.
// Every callable runs on the calling (GUI) thread, inside the call that needs it.
#pragma once

#include "FR3/Report.Engine.h"
#include "FR3/ReportCommon.h"
#include "FR3/ReportDataSet.h"

#include "Common/Common.Classes.h"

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
    // The prepared pages by the path's lower-cased extension: ".pdf", ".tif"/".tiff", ".odt" or
    // ".qrp"; any other fails before anything is written.
    void Export(const QString& AOutputPath);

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
    QStringList _Variables;
    std::vector<std::unique_ptr<TFRDataSet>> _DataSets;
};

// The extension that chooses an export: the file name's last suffix with its dot, lower-cased;
// empty when the name has none.
QString ExportExtension(const QString& APath);

} // namespace QuorvaneReports

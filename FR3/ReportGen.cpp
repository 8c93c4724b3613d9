#include "FR3/ReportGen.h"

#include "FR3/Report.Export.h"

#include <QFileInfo>

namespace QuorvaneReports {

namespace {
int& LiveGenerators() {
    static int count = 0;
    return count;
}
} // namespace

TFR3DocumentGenerator::TFR3DocumentGenerator(const QStringList& AVariables, const QStringList& ADataSources,
                                             const TReportCallables& ACallables)
    : _getVariableValue(CallableOf(ACallables.getGlobalValue)), _getDataSource(CallableOf(ACallables.getDataSource)),
      _getFieldNames(CallableOf(ACallables.getFieldNames)), _getFieldTypes(CallableOf(ACallables.getFieldTypes)),
      _gotoFirst(CallableOf(ACallables.gotoFirst)), _gotoNext(CallableOf(ACallables.gotoNext)),
      _gotoPrior(CallableOf(ACallables.gotoPrior)), _getLength(CallableOf(ACallables.getLength)),
      _getValue(CallableOf(ACallables.getValue)) {
    for (const QString& name : ADataSources)
        _DataSets.push_back(std::make_unique<TFRDataSet>(name, this));
    _Variables = AVariables;
    _Report = std::make_unique<TReport>();
    _Report->OnGetValue = [this](const QString& AName) { return GetVariableValue(AName); };
    ++LiveGenerators();
}

TFR3DocumentGenerator::~TFR3DocumentGenerator() {
    // A generator whose construction failed was never counted.
    if (_Report) --LiveGenerators();
}

int TFR3DocumentGenerator::LiveCount() {
    return LiveGenerators();
}

QList<TReportDataSet*> TFR3DocumentGenerator::ReportDataSets() const {
    QList<TReportDataSet*> dataSets;
    for (const auto& dataSet : _DataSets)
        dataSets << dataSet.get();
    return dataSets;
}

void TFR3DocumentGenerator::Generate(const QString& ATemplatePath, const QString& AOutputPath) {
    _Report->LoadFromFile(ATemplatePath);
    _Report->DataSets = ReportDataSets();
    _Report->Variables = _Variables;
    _Report->PrepareReport(true);
    Export(AOutputPath);
}

QString ExportExtension(const QString& APath) {
    const QString suffix = QFileInfo(APath).suffix().toLower();
    return suffix.isEmpty() ? QString() : u'.' + suffix;
}

void TFR3DocumentGenerator::Export(const QString& AOutputPath) {
    const QString extension = ExportExtension(AOutputPath);
    const TPreparedReport& pages = _Report->PreparedPages;
    if (extension == u".pdf")
        ExportPdf(pages, AOutputPath);
    else if (extension == u".tif" || extension == u".tiff")
        ExportTiff(pages, AOutputPath, 300);
    else if (extension == u".odt")
        ExportOdt(pages, AOutputPath);
    else if (extension == u".qrp")
        ExportPrepared(pages, AOutputPath);
    else
        throw Exception(QStringLiteral("Report generation does not support format ") + extension);
}

TVariant TFR3DocumentGenerator::GetVariableValue(const QString& AName) {
    if (!_getVariableValue) RequiresCallback("getGlobalValue(valueName)");
    return _getVariableValue->Call1(TVariant::FromOleStr(AName));
}

TRef<IUnknown> TFR3DocumentGenerator::GetDataSource(const QString& AName) {
    if (!_getDataSource) RequiresCallback("getDataSource(dataSource)");
    return InterfaceOf(_getDataSource->Call1(TVariant::FromOleStr(AName)));
}

QStringList TFR3DocumentGenerator::GetFieldNames(const TRef<IUnknown>& ADataSource) {
    if (!_getFieldNames) RequiresCallback("getFieldNames(dataSource)");
    return TextsOf(_getFieldNames->Call1(TVariant(ADataSource)));
}

QList<int32_t> TFR3DocumentGenerator::GetFieldTypes(const TRef<IUnknown>& ADataSource) {
    if (!_getFieldTypes) RequiresCallback("getFieldTypes(dataSource)");
    return IntegersOf(_getFieldTypes->Call1(TVariant(ADataSource)));
}

void TFR3DocumentGenerator::GotoFirst(const TRef<IUnknown>& ADataSource) {
    if (!_gotoFirst) RequiresCallback("gotoFirst(dataSource)");
    _gotoFirst->Call1(TVariant(ADataSource));
}

void TFR3DocumentGenerator::GotoNext(const TRef<IUnknown>& ADataSource) {
    if (!_gotoNext) RequiresCallback("gotoNext(dataSource)");
    _gotoNext->Call1(TVariant(ADataSource));
}

void TFR3DocumentGenerator::GotoPrior(const TRef<IUnknown>& ADataSource) {
    if (!_gotoPrior) RequiresCallback("gotoPrior(dataSource)");
    _gotoPrior->Call1(TVariant(ADataSource));
}

int32_t TFR3DocumentGenerator::GetLength(const TRef<IUnknown>& ADataSource) {
    if (!_getLength) RequiresCallback("getLength(dataSource)");
    return _getLength->Call1(TVariant(ADataSource)).AsInteger();
}

TVariant TFR3DocumentGenerator::GetValue(const TRef<IUnknown>& ADataSource, const QString& AName) {
    if (!_getValue) RequiresCallback("getValue(dataSource, valueName)");
    return _getValue->Call2(TVariant(ADataSource), TVariant::FromOleStr(AName));
}

} // namespace QuorvaneReports

// The report's data set over one of the app's data sources: its fields and their types are asked of
// the app once, when the data set is made; its records are the app's, through the generator.
#include "desktop/plugins/reports/ReportDataSet.h"

namespace QuorvaneReports {

TFRDataSet::TFRDataSet(const QString& AName, IReportGenerator* AReportGenerator) : _reportGenerator(AReportGenerator) {
    SetUserName(AName);
    _dataSource = _reportGenerator->GetDataSource(AName);
    _fields = _reportGenerator->GetFieldNames(_dataSource);
    _fieldTypes = _reportGenerator->GetFieldTypes(_dataSource);
}

void TFRDataSet::GetFieldList(QStringList& AList) {
    AList = _fields;
}

std::optional<int32_t> TFRDataSet::CodeOf(const QString& AName) const {
    const qsizetype index = _fields.indexOf(AName);
    if (index < 0) return std::nullopt;
    // A field without a type code is of the unknown type.
    return index < _fieldTypes.size() ? _fieldTypes[index] : int32_t(avtUnknown);
}

TReportFieldType TFRDataSet::GetFieldType(const QString& AName) {
    const std::optional<int32_t> code = CodeOf(AName);
    return code ? FieldTypeOfCode(*code) : TReportFieldType::Text;
}

bool TFRDataSet::IsBlobField(const QString& AName) {
    const std::optional<int32_t> code = CodeOf(AName);
    return code && IsBlobCode(*code);
}

void TFRDataSet::First() {
    _reportGenerator->GotoFirst(_dataSource);
    TReportDataSet::First();
}

void TFRDataSet::Next() {
    _reportGenerator->GotoNext(_dataSource);
    TReportDataSet::Next();
}

void TFRDataSet::Prior() {
    _reportGenerator->GotoPrior(_dataSource);
    TReportDataSet::Prior();
}

int TFRDataSet::RecordCount() {
    return _reportGenerator->GetLength(_dataSource);
}

TVariant TFRDataSet::GetValue(const QString& AName) {
    return _reportGenerator->GetValue(_dataSource, AName);
}

} // namespace QuorvaneReports

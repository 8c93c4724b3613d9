// The report's data set over one of the app's data sources: its fields and their types are asked
// of the app once, when the data set is made; its records are the app's, through the generator.
#pragma once

#include "desktop/plugins/reports/Report.Engine.h"
#include "desktop/plugins/reports/ReportCommon.h"

namespace QuorvaneReports {

class TFRDataSet : public TReportDataSet {
public:
    // Asks the generator at once for the data source of the name, then for its field names and
    // types. The generator outlives its data sets (it owns them).
    TFRDataSet(const QString& AName, IReportGenerator* AReportGenerator);

    int FieldsCount() override { return int(_fields.size()); }
    void GetFieldList(QStringList& AList) override;
    TReportFieldType GetFieldType(const QString& AName) override;
    bool IsBlobField(const QString& AName) override;
    void First() override;
    void Next() override;
    void Prior() override;
    int RecordCount() override;
    TVariant GetValue(const QString& AName) override;

    const TRef<IUnknown>& DataSource() const { return _dataSource; }
    const QList<int32_t>& FieldTypes() const { return _fieldTypes; }

private:
    // The field's type code; none for an unknown name.
    std::optional<int32_t> CodeOf(const QString& AName) const;

    TRef<IUnknown> _dataSource;
    QStringList _fields;
    QList<int32_t> _fieldTypes;
    IReportGenerator* _reportGenerator; // weak
};

} // namespace QuorvaneReports

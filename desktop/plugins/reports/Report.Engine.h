// The report engine: a report holds a template, the data sets its data bands find by their user
// names and the answer to the expressions it does not know itself; preparing it fills the template
// with the data into prepared pages (Report.Pages).
//
// Expressions are the [..] parts of texts: [Source.Field] is the field's text in the data set's
// current record; [Page], [TotalPages], [Line], [Date] and [Time] are the engine's own; SUM, COUNT,
// MIN, MAX and AVG of a field (COUNT also of a data source) add up the records printed since their
// group header (in a group footer) or since the report started (anywhere else); every other text is
// the value the report's script set for it or, when it set none, asked of the report's get-value
// answer. The script's code runs at the start of each run; a band's or an object's "onBeforePrint"
// function gets it as its sender before it is printed and may hide it or change it.
#pragma once

#include "desktop/plugins/reports/Report.Pages.h"
#include "desktop/plugins/reports/Report.Template.h"

#include "Common/Common.Variant.h"

#include <QList>
#include <QPointer>

#include <functional>

namespace QuorvaneReports {

class TReportPreview;

enum class TReportFieldType { Text, Number, Boolean, DateTime };

// A data set of the engine: the fields of a data source and a cursor over its records. The engine
// steps through the records with First and Next, goes back one with Prior (a group footer shows
// the values of its group's last record) and asks Eof before every record.
class TReportDataSet {
public:
    virtual ~TReportDataSet() = default;

    QString UserName() const { return fUserName; }
    void SetUserName(const QString& AName) { fUserName = AName; }

    virtual int FieldsCount() = 0;
    // Clears the list and fills it with the field names in order.
    virtual void GetFieldList(QStringList& AList) = 0;
    virtual TReportFieldType GetFieldType(const QString& AName) = 0;
    virtual bool IsBlobField(const QString& AName) = 0;
    virtual void First() { fRecNo = 0; }
    virtual void Next() { ++fRecNo; }
    virtual void Prior() { --fRecNo; }
    virtual int RecordCount() = 0;
    // Asks RecordCount every time.
    bool Eof() { return fRecNo >= RecordCount(); }
    int RecNo() const { return fRecNo; }
    virtual TVariant GetValue(const QString& AName) = 0;
    // The text the report shows for the field's value.
    virtual QString DisplayText(const QString& AName);

private:
    QString fUserName;
    int fRecNo = 0;
};

// What runs a template's script: the names its bands and objects are known by, their functions
// called before they are printed, and the variables it sets. The report view's generator runs it in
// the app's script engine.
class TReportScript {
public:
    virtual ~TReportScript() = default;
    // Runs the script's own code at the start of a run; AHandlers are the functions the template
    // names, which the script must define.
    virtual void Start(const QString& ALanguage, const QString& AText, const QStringList& AHandlers) = 0;
    // The value the script set for the name; false when it set none.
    virtual bool Lookup(const QString& AName, TVariant& AValue) = 0;
    // Calls the handler with the sender, a script object of these properties, and reads them back.
    virtual void Fire(const QString& AHandler, const QStringList& ANames, TVariantArray& AValues) = 0;
};

class TReport {
public:
    TReport() = default;
    TReport(const TReport&) = delete;
    TReport& operator=(const TReport&) = delete;

    TReportTemplate Template;
    // The data sets that data bands and expressions find by their user names (not owned).
    QList<TReportDataSet*> DataSets;
    QStringList Variables;
    // The value of an expression the engine does not know; the empty value when unset.
    std::function<TVariant(const QString&)> OnGetValue;
    TPreparedReport PreparedPages;
    // The preview options and the engine settings that the views set.
    TReportZoomMode Zoom = TReportZoomMode::Default;
    QString ScriptLanguage;
    bool DestroyForms = true, Modal = true;
    // The preview that shows the report; not owned.
    QPointer<TReportPreview> Preview;
    // Runs the template's script; not owned. A template with a script (or a function named by a
    // band or an object) fails to run without one.
    TReportScript* Script = nullptr;

    // Loads the template file; false (an empty template) when there is none.
    bool LoadFromFile(const QString& APath);
    // Empties the template and the prepared pages.
    void Clear();
    // Fills the template with the data; the prepared pages of an earlier run are dropped first, or
    // the new pages added after them.
    void PrepareReport(bool AClearLastReport = true);
    // The prepared pages in the preview.
    void ShowPreparedReport();
    // The data set of that user name; null for none.
    TReportDataSet* FindDataSet(const QString& AName) const;
};

// The text of a value as a report shows it: empty for the empty and the null value.
QString ValueText(const TVariant& AValue);

} // namespace QuorvaneReports

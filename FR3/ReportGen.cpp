/*
 * Runs reports over data that the host supplies through callables, and offers this as extern "C"
 * functions. CreateReport builds a generator, lets it load, prepare and export, and lets go of it;
 * DesignReport builds one that keeps itself alive through _Self until its designer window is
 * destroyed. The map of open designers, keyed by template path, is how later calls find that
 * generator again. Questions about data come back to the generator, which forwards them to the
 * matching callable. The shared count and map have no lock, so calls must stay on one thread.
 */
#include "FR3/ReportGen.h"

#include "FR3/Report.Export.h"

#include "ui/UI.PluginInterface.h"

#include <QFileInfo>

#include <array>
#include <map>

namespace QuorvaneReports {

namespace {
int& LiveGenerators() {
    static int count = 0;
    return count;
}

// The open designers by template path (compared exactly); the generators are not owned.
std::map<QString, TFR3DocumentGenerator*>& OpenDesigners() {
    static std::map<QString, TFR3DocumentGenerator*> designers;
    return designers;
}
} // namespace

// The callables are resolved before the body runs, because making a data set asks the app at once,
// through the generator passed to it. The generator is counted only at the end, so a constructor
// that raises leaves the count as it was.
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
    if (_Designer) {
        // Destroying the window would run the handler that Design connected, on an object already
        // being torn down, so it is disconnected first.
        QObject::disconnect(_Designer, &QObject::destroyed, nullptr, nullptr);
        delete _Designer;
    }
    // A generator whose construction failed was never counted.
    if (_Report) --LiveGenerators();
}

QStringList TFR3DocumentGenerator::DataSourceNames() const {
    QStringList names;
    for (const auto& dataSet : _DataSets)
        names << dataSet->UserName();
    return names;
}

TFR3DocumentGenerator* TFR3DocumentGenerator::OpenDesigner(const QString& ATemplatePath) {
    const auto found = OpenDesigners().find(ATemplatePath);
    return found == OpenDesigners().end() ? nullptr : found->second;
}

// Shows the window without waiting for it to close; _Self then holds the reference that keeps the
// generator alive after the caller's is gone. The path is compared as text, so two spellings of
// one file count as two designers.
void TFR3DocumentGenerator::Design(const QString& ATemplatePath, const TRef<ICallable>& AOnClose) {
    if (OpenDesigner(ATemplatePath))
        throw Exception(QStringLiteral("A designer for %1 is open already").arg(ATemplatePath));
    _onClose = AOnClose;
    _Report->LoadFromFile(ATemplatePath);
    _Report->DataSets = ReportDataSets();
    _Report->Variables = _Variables;
    // Held by the unique_ptr while the template loads, so a failure there leaves no window and no
    // map entry.
    auto form = std::make_unique<TfrxDesignerFormEx>();
    form->Designer()->SetData(DataSourceNames(), _Variables);
    form->Designer()->LoadFromFile(ATemplatePath);
    form->setWindowTitle(ATemplatePath);
    _Designer = form.release();
    _DesignPath = ATemplatePath;
    _Self = this;
    // The order counts: the pointer is cleared so that the destructor finds no window, the
    // callable hears of the close, the map entry goes, and the self-reference falls last.
    QObject::connect(_Designer, &QObject::destroyed, [this] {
        // The window is being destroyed: the generator must not free it again.
        _Designer.clear();
        const QString path = _DesignPath;
        if (_onClose) {
            // The window is gone and nobody waits for an answer: the callable's own failure has no
            // one to go to.
            try {
                _onClose->Call1(TVariant::FromOleStr(path));
            } catch (...) { // NOLINT(bugprone-empty-catch)
            }
        }
        const auto found = OpenDesigners().find(path);
        if (found != OpenDesigners().end() && found->second == this) OpenDesigners().erase(found);
        // May free the generator: nothing after it.
        const TRef<TFR3DocumentGenerator> self = std::move(_Self);
    });
    OpenDesigners()[ATemplatePath] = this;
    _Designer->show();
    ShowDesigner();
}

void TFR3DocumentGenerator::ShowDesigner() {
    if (!_Designer) return;
    _Designer->show();
    // Calling show alone leaves a minimised window minimised.
    if (_Designer->isMinimized()) _Designer->showNormal();
    _Designer->raise();
    _Designer->activateWindow();
}

void TFR3DocumentGenerator::CloseDesigner() {
    // Destroyed at once, so that the close callable runs inside this call; that may free the
    // generator: nothing of it is used after the delete.
    const QPointer<TfrxDesignerFormEx> designer = _Designer;
    // close returns false when the window refuses, and it then stays open. It may also delete the
    // window itself, so the QPointer is tested again before the delete.
    if (designer && designer->close() && designer) delete designer.data();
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
    // The pages are complete before Export opens the output, so a failure while preparing leaves
    // an existing output file untouched.
    _Report->PrepareReport(true);
    Export(AOutputPath);
}

// Only the last suffix counts: "Year.2.PDF" gives ".pdf".
QString ExportExtension(const QString& APath) {
    const QString suffix = QFileInfo(APath).suffix().toLower();
    return suffix.isEmpty() ? QString() : u'.' + suffix;
}

// Works on the pages the last preparation left; with none, the export functions write one empty
// page.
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

// An absent callable is noticed only when it is needed. RequiresCallback must not return, because
// the call after it uses the pointer; the other forwarding methods follow the same pattern.
TVariant TFR3DocumentGenerator::GetVariableValue(const QString& AName) {
    if (!_getVariableValue) RequiresCallback("getGlobalValue(valueName)");
    return _getVariableValue->Call1(TVariant::FromOleStr(AName));
}

// The app's own object for the data source. The methods below take it as ADataSource and hand it
// back to the app.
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

// No row is passed: the app answers for the position that the goto calls left.
TVariant TFR3DocumentGenerator::GetValue(const TRef<IUnknown>& ADataSource, const QString& AName) {
    if (!_getValue) RequiresCallback("getValue(dataSource, valueName)");
    return _getValue->Call2(TVariant(ADataSource), TVariant::FromOleStr(AName));
}

} // namespace QuorvaneReports

// ---- the exports --------------------------------------------------------------------------------

namespace {

using namespace QuorvaneReports;

// A null text becomes an empty one. Any other must end in a zero, as no length is passed.
QString ExportText(const char16_t* AText) {
    return AText ? QString::fromUtf16(AText) : QString();
}

// A null array, or a count of zero or less, gives an empty list. A null entry becomes an empty
// text, so the later ones keep their places.
QStringList ExportTexts(const char16_t* const* ATexts, int32_t ACount) {
    QStringList texts;
    for (int32_t i = 0; ATexts && i < ACount; ++i)
        texts << ExportText(ATexts[i]);
    return texts;
}

TVariant ExportCallable(ICallable* ACallable) {
    return ACallable ? TVariant(static_cast<IUnknown*>(ACallable)) : TVariant();
}

// A generator over the exports' values; the data-source callables in the generator's order.
TRef<TFR3DocumentGenerator> ExportGenerator(const QStringList& AVariables, ICallable* AGetGlobalValue,
                                            const QStringList& ADataSources, const std::array<ICallable*, 8>& ASource) {
    // The eight pointers share one type, so a swapped position still compiles: ASource[0] is
    // getDataSource and ASource[7] is getValue, in the order of TReportCallables.
    const TReportCallables callables{ExportCallable(AGetGlobalValue), ExportCallable(ASource[0]),
                                     ExportCallable(ASource[1]),      ExportCallable(ASource[2]),
                                     ExportCallable(ASource[3]),      ExportCallable(ASource[4]),
                                     ExportCallable(ASource[5]),      ExportCallable(ASource[6]),
                                     ExportCallable(ASource[7])};
    return MakeRef<TFR3DocumentGenerator>(AVariables, ADataSources, callables);
}

} // namespace

#define QV_EXPORT extern "C" __attribute__((visibility("default")))

// An exception that leaves a noexcept function ends the process, so the work, the conversion of
// the arguments included, sits inside PluginTry. The generator's only local reference ends with
// the lambda.
QV_EXPORT bool CreateReport(const char16_t* const* AVariables, int32_t AVariableCount, ICallable* AGetGlobalValue,
                            const char16_t* const* ADataSources, int32_t ADataSourceCount, ICallable* AGetDataSource,
                            ICallable* AGetFieldNames, ICallable* AGetFieldTypes, ICallable* AGotoFirst,
                            ICallable* AGotoNext, ICallable* AGotoPrior, ICallable* AGetLength, ICallable* AGetValue,
                            const char16_t* ATemplatePath, const char16_t* AOutputPath, QString& AError) noexcept {
    return PluginTry(AError, QStringLiteral("Unknown failure"), [&] {
        const auto generator = ExportGenerator(ExportTexts(AVariables, AVariableCount), AGetGlobalValue,
                                               ExportTexts(ADataSources, ADataSourceCount),
                                               {AGetDataSource, AGetFieldNames, AGetFieldTypes, AGotoFirst, AGotoNext,
                                                AGotoPrior, AGetLength, AGetValue});
        generator->Generate(ExportText(ATemplatePath), ExportText(AOutputPath));
    });
}

QV_EXPORT bool DesignReport(const char16_t* const* AVariables, int32_t AVariableCount, ICallable* AGetGlobalValue,
                            const char16_t* const* ADataSources, int32_t ADataSourceCount, ICallable* AGetDataSource,
                            ICallable* AGetFieldNames, ICallable* AGetFieldTypes, ICallable* AGotoFirst,
                            ICallable* AGotoNext, ICallable* AGotoPrior, ICallable* AGetLength, ICallable* AGetValue,
                            const char16_t* ATemplatePath, ICallable* AOnClose, QString& AError) noexcept {
    return PluginTry(AError, QStringLiteral("Unknown failure"), [&] {
        const QString path = ExportText(ATemplatePath);
        // A template that is open already gets its window shown; the new variables, callables and
        // AOnClose are then not used.
        if (TFR3DocumentGenerator* open = TFR3DocumentGenerator::OpenDesigner(path)) {
            open->ShowDesigner();
            return;
        }
        const auto generator = ExportGenerator(ExportTexts(AVariables, AVariableCount), AGetGlobalValue,
                                               ExportTexts(ADataSources, ADataSourceCount),
                                               {AGetDataSource, AGetFieldNames, AGetFieldTypes, AGotoFirst, AGotoNext,
                                                AGotoPrior, AGetLength, AGetValue});
        generator->Design(path, TRef<ICallable>(AOnClose));
    });
}

// False tells the caller that no designer is open for the path.
QV_EXPORT bool ShowDesigner(const char16_t* ATemplatePath) noexcept {
    TFR3DocumentGenerator* generator = TFR3DocumentGenerator::OpenDesigner(ExportText(ATemplatePath));
    if (generator) generator->ShowDesigner();
    return generator != nullptr;
}

// Does nothing for a path without a designer. The close callable has run by the time this returns,
// unless the window refused to close.
QV_EXPORT void CloseDesigner(const char16_t* ATemplatePath) noexcept {
    if (TFR3DocumentGenerator* generator = TFR3DocumentGenerator::OpenDesigner(ExportText(ATemplatePath)))
        generator->CloseDesigner();
}

// The report generator: one report over the app's data.
#include "desktop/plugins/reports/ReportGen.h"

#include "desktop/plugins/reports/Report.Export.h"

#include "desktop/ui/UI.PluginInterface.h"

#include <QFileInfo>

#include <array>
#include <map>

namespace QuorvaneReports {

namespace {
// Counted up as the last step of the generator's constructor and down in its destructor; LiveCount
// reports it.
int& LiveGenerators() {
    static int count = 0;
    return count;
}

// The open designers by template path (compared exactly); the generators are not owned.
std::map<QString, TFR3DocumentGenerator*>& OpenDesigners() {
    // Design adds an entry and the handler of the window's destroyed signal removes it, so an
    // entry lasts as long as its window.
    static std::map<QString, TFR3DocumentGenerator*> designers;
    return designers;
}
// The script of a template, evaluated in the app's context inside a function of its own; the
// function answers a dispatcher through which the report hands it the data sources, starts it,
// looks up the variables it set and calls the functions its bands and objects name.
const char* const SScriptFrame = R"js((function (getGlobalValue, getValue) {
    const __values = new Map(), __sources = new Map();
    const Report = {
        Get(name) {
            name = String(name);
            if (__values.has(name)) return __values.get(name);
            const dot = name.indexOf('.');
            if (dot > 0 && __sources.has(name.slice(0, dot)))
                return getValue(__sources.get(name.slice(0, dot)), name.slice(dot + 1));
            return getGlobalValue(name);
        },
        Set(name, value) { __values.set(String(name), value); },
        get DataSources() { return [...__sources.keys()]; },
    };
    const Get = Report.Get, Set = Report.Set;
    let __handlers = {};
    function __run() {
{SCRIPT}
;
        return {HANDLERS};
    }
    return function (kind, a, b, c) {
        switch (kind) {
        case 'source': __sources.set(a, b); return null;
        case 'start': __handlers = __run(); return null;
        case 'get': return __values.has(a) ? [true, __values.get(a)] : [false, null];
        case 'fire': {
            const handler = __handlers[a];
            if (typeof handler !== 'function') throw new Error('The report script has no function ' + a);
            const sender = {};
            b.forEach((name, i) => { sender[name] = c[i]; });
            handler.call(sender, sender);
            return b.map((name) => sender[name]);
        }
        }
        return null;
    };
}))js";

// Runs a template's script in the app's script context, through the generator's callables.
class TAppReportScript : public TReportScript {
public:
    // Keeps a plain pointer: the generator makes this object in its constructor and holds it, so
    // it is there for every call.
    explicit TAppReportScript(TFR3DocumentGenerator* AGenerator) : fGenerator(AGenerator) {}

    // Builds the script's source, evaluates it to a dispatcher, hands the dispatcher the data
    // sources and then runs the script. Lookup and Fire work only after this, as they go through
    // the dispatcher kept here.
    void Start(const QString& ALanguage, const QString& AText, const QStringList& AHandlers) override {
        // Drops the dispatcher of the run before. If a step below raises before a new one is
        // stored, Lookup and Fire raise as well and do not answer from the old script.
        fDispatch.Clear();
        // An empty language is accepted and treated as JScript. Spaces around the name and its
        // case do not matter: " jscript " passes.
        const QString language = ALanguage.trimmed();
        if (!language.isEmpty() && language.compare(u"JScript", Qt::CaseInsensitive) != 0 &&
            language.compare(u"JavaScript", Qt::CaseInsensitive) != 0)
            throw Exception(QStringLiteral("The report script's language %1 is not supported: it is JScript").arg(language));
        TObject* context = fGenerator->ScriptContext();
        if (!context)
            throw Exception(QStringLiteral("The report's script cannot run here: it needs the app's script engine"));
        // Each name becomes a property that holds the script's function or undefined. For a
        // handler Title the part is "Title: typeof Title === 'function' ? Title : undefined".
        // typeof does not raise for an undeclared name, so a missing function is reported when it
        // is fired and not at the start.
        QStringList handlers;
        for (const QString& name : AHandlers)
            handlers << QStringLiteral("%1: typeof %1 === 'function' ? %1 : undefined").arg(name);
        QString code = QString::fromUtf8(SScriptFrame);
        // The handlers go in before the script. The other way round, a script whose own text
        // contains "{HANDLERS}" would have that text replaced too.
        code.replace(QStringLiteral("{HANDLERS}"), u'{' + handlers.join(QStringLiteral(", ")) + u'}');
        code.replace(QStringLiteral("{SCRIPT}"), AText);
        // The frame is a function expression, so evaluating it gives a function and runs nothing
        // of the template's script yet.
        const TRef<ICallable> frame = CallableOf(ScriptBinding()->Eval(context, QStringLiteral("report-script.js"), code, {}, {}));
        if (!frame) throw Exception(QStringLiteral("The report's script could not be evaluated"));
        // Calling the frame with the app's two callables returns the dispatcher. Its closure holds
        // this run's variables, sources and handlers, so each Start begins with none of the
        // variables set in an earlier run.
        fDispatch = TVariant(static_cast<IUnknown*>(
            CallableOf(frame->Call2(Callable(fGenerator->GlobalValueCallable()), Callable(fGenerator->ValueCallable())))
                .get()));
        // Raises here if the frame's answer was no callable.
        const TRef<ICallable> dispatch = Dispatch();
        // The sources must be known before "start": the script's top-level code runs then and may
        // already read Report.DataSources or a value such as Get("Orders.Paid").
        for (const auto& dataSet : fGenerator->DataSets())
            dispatch->Call3(TVariant(QStringLiteral("source")), TVariant(dataSet->UserName()), TVariant(dataSet->DataSource()));
        // Runs the script's text once and keeps the functions it defines for the later "fire"
        // calls.
        dispatch->Call1(TVariant(QStringLiteral("start")));
    }

    // Finds only what the script itself set with Set; fields and global values are not looked up
    // here. AValue is left as it was when the answer is false.
    bool Lookup(const QString& AName, TVariant& AValue) override {
        const TVariant answer = Dispatch()->Call2(TVariant(QStringLiteral("get")), TVariant(AName));
        // The answer is a pair, the found flag and the value. The flag tells a variable that was
        // set to null from one that was never set.
        if (!answer.IsArray() || answer.ArrayCount() < 2) return false;
        if (!answer.GetElement(answer.ArrayLowBound()).AsBoolean()) return false;
        AValue = answer.GetElement(answer.ArrayLowBound() + 1);
        return true;
    }

    // Calls a function of the script with an object that carries the named properties, then writes
    // their values back. ANames and AValues belong together by position. With the values 1 and 2
    // and a handler that sets the second property to 5, AValues holds 1 and 5 afterwards.
    void Fire(const QString& AHandler, const QStringList& ANames, TVariantArray& AValues) override {
        // The bounds are 0 to the size less one, so an empty list gives the bounds 0 and -1.
        TVariant names = TVariant::CreateArray(varVariant, 0, int32_t(ANames.size()) - 1);
        TVariant values = TVariant::CreateArray(varVariant, 0, int32_t(AValues.size()) - 1);
        for (int32_t i = 0; i < ANames.size(); ++i)
            names.PutElement(i, TVariant(ANames[i]));
        for (int32_t i = 0; i < AValues.size(); ++i)
            values.PutElement(i, AValues[i]);
        const TVariant answer = Dispatch()->Call4(TVariant(QStringLiteral("fire")), TVariant(AHandler), names, values);
        // Without an array in the answer the values stay as they were passed in.
        if (!answer.IsArray()) return;
        // Stops at the shorter of the two, so a short answer leaves the remaining values
        // unchanged.
        for (int32_t i = 0; i < AValues.size() && i < answer.ArrayCount(); ++i)
            AValues[i] = answer.GetElement(answer.ArrayLowBound() + i);
    }

private:
    // A missing callable becomes an empty value, so the frame can still be called. It matters only
    // when the script asks for something that needs that callable.
    static TVariant Callable(const TRef<ICallable>& ACallable) {
        return ACallable ? TVariant(static_cast<IUnknown*>(ACallable.get())) : TVariant();
    }
    // Every use goes through this check, so a call before Start or after a failed one raises a
    // message of its own.
    TRef<ICallable> Dispatch() const {
        TRef<ICallable> dispatch = CallableOf(fDispatch);
        if (!dispatch) throw Exception(QStringLiteral("The report's script has not started"));
        return dispatch;
    }

    TFR3DocumentGenerator* fGenerator; // owns this
    // The script's dispatcher function, empty until Start has stored one.
    TVariant fDispatch;
};

} // namespace

// A callable that is missing or of the wrong kind is stored as an empty reference and does not
// fail here; the operation that needs it raises when it is called.
TFR3DocumentGenerator::TFR3DocumentGenerator(const QStringList& AVariables, const QStringList& ADataSources,
                                             const TReportCallables& ACallables)
    : _getVariableValue(CallableOf(ACallables.getGlobalValue)), _getDataSource(CallableOf(ACallables.getDataSource)),
      _getFieldNames(CallableOf(ACallables.getFieldNames)), _getFieldTypes(CallableOf(ACallables.getFieldTypes)),
      _gotoFirst(CallableOf(ACallables.gotoFirst)), _gotoNext(CallableOf(ACallables.gotoNext)),
      _gotoPrior(CallableOf(ACallables.gotoPrior)), _getLength(CallableOf(ACallables.getLength)),
      _getValue(CallableOf(ACallables.getValue)) {
    // Each data set asks the app for its source, field names and types while it is being made, and
    // does so through this generator. The callables must therefore be set already, which the
    // initialiser list sees to.
    for (const QString& name : ADataSources)
        _DataSets.push_back(std::make_unique<TFRDataSet>(name, this));
    _Variables = AVariables;
    _Report = std::make_unique<TReport>();
    // The report and the script keep plain pointers to the generator, which holds both of them.
    _Report->OnGetValue = [this](const QString& AName) { return GetVariableValue(AName); };
    _Script = std::make_unique<TAppReportScript>(this);
    _Report->Script = _Script.get();
    // Last, so that a constructor that raises earlier leaves the count as it was.
    ++LiveGenerators();
}

// Takes the script context from the first callable that is a V8 object and has one. An empty
// reference or a callable of another kind is skipped. With none left the result is null, and
// TAppReportScript::Start then refuses to run the script.
TObject* TFR3DocumentGenerator::ScriptContext() const {
    for (const TRef<ICallable>* callable : {&_getVariableValue, &_getDataSource, &_getFieldNames, &_getFieldTypes,
                                            &_gotoFirst, &_gotoNext, &_gotoPrior, &_getLength, &_getValue})
        if (auto* object = dynamic_cast<Tv8Object*>(callable->get()); object && object->js_context())
            return object->js_context();
    return nullptr;
}

TFR3DocumentGenerator::~TFR3DocumentGenerator() {
    if (_Designer) {
        // Must come before the delete: the handler of destroyed would otherwise run on a generator
        // that is already being destroyed, calling the close callable and touching its members.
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

// Uses the field names each data set fetched when it was made, so the app is not asked again.
QList<TDesignDataSource> TFR3DocumentGenerator::DesignDataSources() const {
    QList<TDesignDataSource> sources;
    for (const auto& dataSet : _DataSets) {
        TDesignDataSource source{dataSet->UserName(), {}};
        dataSet->GetFieldList(source.Fields);
        sources << source;
    }
    return sources;
}

// Returns a plain pointer that holds no reference; it is valid only while the designer's window
// exists.
TFR3DocumentGenerator* TFR3DocumentGenerator::OpenDesigner(const QString& ATemplatePath) {
    const auto found = OpenDesigners().find(ATemplatePath);
    return found == OpenDesigners().end() ? nullptr : found->second;
}

void TFR3DocumentGenerator::Design(const QString& ATemplatePath, const TRef<ICallable>& AOnClose) {
    // One path has at most one designer, since the map has a single place for it. DesignReport
    // looks for an open one first and shows it, so it does not come to this.
    if (OpenDesigner(ATemplatePath))
        throw Exception(QStringLiteral("A designer for %1 is open already").arg(ATemplatePath));
    _onClose = AOnClose;
    // Loaded before a window is made, so an exception here leaves no window behind.
    _Report->LoadFromFile(ATemplatePath);
    _Report->DataSets = ReportDataSets();
    _Report->Variables = _Variables;
    // Held by the unique_ptr until the form is filled, so an exception from SetData or
    // LoadFromFile frees it.
    auto form = std::make_unique<TfrxDesignerFormEx>();
    form->Designer()->SetData(DesignDataSources(), _Variables);
    form->Designer()->LoadFromFile(ATemplatePath);
    form->setWindowTitle(ATemplatePath);
    _Designer = form.release();
    _DesignPath = ATemplatePath;
    // The generator holds a reference to itself while the window is open, because the caller's
    // reference ends when DesignReport returns. The handler below moves it into a local variable,
    // whose end may release the last reference.
    _Self = this;
    // Runs when the window is destroyed, by CloseDesigner or in another way. The order matters:
    // first the window's pointer, then the close callable, then the map's entry, and the reference
    // to itself last, since the members are needed until then.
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
        // Removes the entry only if it still points to this generator, so one that another
        // generator has put under the same path stays.
        const auto found = OpenDesigners().find(path);
        if (found != OpenDesigners().end() && found->second == this) OpenDesigners().erase(found);
        // May free the generator: nothing after it.
        const TRef<TFR3DocumentGenerator> self = std::move(_Self);
    });
    // Entered only after everything that prepares the window has succeeded, so a failed
    // preparation leaves no entry behind.
    OpenDesigners()[ATemplatePath] = this;
    _Designer->show();
    ShowDesigner();
}

void TFR3DocumentGenerator::ShowDesigner() {
    if (!_Designer) return;
    _Designer->show();
    // show alone does not restore a minimised window.
    if (_Designer->isMinimized()) _Designer->showNormal();
    // raise puts the window above the others and activateWindow asks for the keyboard focus;
    // neither does the work of the other.
    _Designer->raise();
    _Designer->activateWindow();
}

void TFR3DocumentGenerator::CloseDesigner() {
    // Destroyed at once, so that the close callable runs inside this call; that may free the
    // generator: nothing of it is used after the delete.
    const QPointer<TfrxDesignerFormEx> designer = _Designer;
    // close returns false when the window refuses to close, and it then stays open. The second
    // test is needed because close may itself have destroyed the window; the QPointer is null then
    // and nothing is deleted twice.
    if (designer && designer->close() && designer) delete designer.data();
}

int TFR3DocumentGenerator::LiveCount() {
    return LiveGenerators();
}

// The pointers are not owned by the list: they are valid as long as this generator, and in the
// order in which the sources were named.
QList<TReportDataSet*> TFR3DocumentGenerator::ReportDataSets() const {
    QList<TReportDataSet*> dataSets;
    for (const auto& dataSet : _DataSets)
        dataSets << dataSet.get();
    return dataSets;
}

// The data sets and variables must be in place before PrepareReport, which fills the pages that
// Export writes. The output's format is looked at only in Export, so an unsupported extension
// raises after the report has run.
void TFR3DocumentGenerator::Generate(const QString& ATemplatePath, const QString& AOutputPath) {
    _Report->LoadFromFile(ATemplatePath);
    _Report->DataSets = ReportDataSets();
    _Report->Variables = _Variables;
    _Report->PrepareReport(true);
    Export(AOutputPath);
}

// Takes what follows the last dot, in lower case: "Sales.May.PDF" gives ".pdf". A name without a
// suffix gives an empty text and not a lone dot.
QString ExportExtension(const QString& APath) {
    const QString suffix = QFileInfo(APath).suffix().toLower();
    return suffix.isEmpty() ? QString() : u'.' + suffix;
}

void TFR3DocumentGenerator::Export(const QString& AOutputPath) {
    const QString extension = ExportExtension(AOutputPath);
    const TPreparedReport& pages = _Report->PreparedPages;
    // The extension alone chooses the format. An empty one matches no branch and ends in the
    // exception like an unknown one.
    if (extension == u".pdf")
        ExportPdf(pages, AOutputPath);
    else if (extension == u".tif" || extension == u".tiff")
        ExportTiff(pages, AOutputPath, 300);
    else if (extension == u".odt")
        ExportOdt(pages, AOutputPath);
    else if (extension == u".ods")
        ExportOds(pages, AOutputPath);
    else if (extension == u".rtf")
        ExportRtf(pages, AOutputPath);
    else if (extension == u".xml")
        ExportSpreadsheetXml(pages, AOutputPath);
    else if (extension == u".xls")
        ExportXls(pages, AOutputPath);
    else if (extension == u".qrp")
        ExportPrepared(pages, AOutputPath);
    else
        throw Exception(QStringLiteral("Report generation does not support format ") + extension);
}

TVariant TFR3DocumentGenerator::GetVariableValue(const QString& AName) {
    // RequiresCallback does not return, so the call below is reached only with a callable. The
    // operations that follow all work this way.
    if (!_getVariableValue) RequiresCallback("getGlobalValue(valueName)");
    return _getVariableValue->Call1(TVariant::FromOleStr(AName));
}

TRef<IUnknown> TFR3DocumentGenerator::GetDataSource(const QString& AName) {
    if (!_getDataSource) RequiresCallback("getDataSource(dataSource)");
    // The object the app answers is kept by the data set and handed back to the app in each later
    // call about that source.
    return InterfaceOf(_getDataSource->Call1(TVariant::FromOleStr(AName)));
}

QStringList TFR3DocumentGenerator::GetFieldNames(const TRef<IUnknown>& ADataSource) {
    if (!_getFieldNames) RequiresCallback("getFieldNames(dataSource)");
    // A single text in place of an array counts as one field name.
    return TextsOf(_getFieldNames->Call1(TVariant(ADataSource)));
}

QList<int32_t> TFR3DocumentGenerator::GetFieldTypes(const TRef<IUnknown>& ADataSource) {
    if (!_getFieldTypes) RequiresCallback("getFieldTypes(dataSource)");
    // The codes belong to the field names by position; TFRDataSet treats a field past the end of
    // this list as of unknown type.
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

// ---- the exports --------------------------------------------------------------------------------

namespace {

using namespace QuorvaneReports;

// A null pointer gives an empty text. Otherwise the text is read up to its terminating zero, which
// the caller must supply.
QString ExportText(const char16_t* AText) {
    return AText ? QString::fromUtf16(AText) : QString();
}

// A null array or a count of 0 or less gives an empty list. A null entry becomes an empty text and
// keeps its place.
QStringList ExportTexts(const char16_t* const* ATexts, int32_t ACount) {
    QStringList texts;
    for (int32_t i = 0; ATexts && i < ACount; ++i)
        texts << ExportText(ATexts[i]);
    return texts;
}

// A null callable passes as an empty value and so becomes an empty reference in the generator,
// where only the operation that needs it fails.
TVariant ExportCallable(ICallable* ACallable) {
    return ACallable ? TVariant(static_cast<IUnknown*>(ACallable)) : TVariant();
}

// A generator over the exports' values; the data-source callables in the generator's order.
TRef<TFR3DocumentGenerator> ExportGenerator(const QStringList& AVariables, ICallable* AGetGlobalValue,
                                            const QStringList& ADataSources, const std::array<ICallable*, 8>& ASource) {
    // Filled by position. The entries all have the same type, so a changed order would still
    // compile and call the wrong function of the app.
    const TReportCallables callables{ExportCallable(AGetGlobalValue), ExportCallable(ASource[0]),
                                     ExportCallable(ASource[1]),      ExportCallable(ASource[2]),
                                     ExportCallable(ASource[3]),      ExportCallable(ASource[4]),
                                     ExportCallable(ASource[5]),      ExportCallable(ASource[6]),
                                     ExportCallable(ASource[7])};
    return MakeRef<TFR3DocumentGenerator>(AVariables, ADataSources, callables);
}

} // namespace

// extern "C" keeps the plain function name for a lookup by name, and the visibility attribute
// exports it even when the library is built with hidden symbols.
#define QV_EXPORT extern "C" __attribute__((visibility("default")))

QV_EXPORT bool CreateReport(const char16_t* const* AVariables, int32_t AVariableCount, ICallable* AGetGlobalValue,
                            const char16_t* const* ADataSources, int32_t ADataSourceCount, ICallable* AGetDataSource,
                            ICallable* AGetFieldNames, ICallable* AGetFieldTypes, ICallable* AGotoFirst,
                            ICallable* AGotoNext, ICallable* AGotoPrior, ICallable* AGetLength, ICallable* AGetValue,
                            const char16_t* ATemplatePath, const char16_t* AOutputPath, QString& AError) noexcept {
    // The function is noexcept, so an exception that left it would end the program. All the work,
    // the conversion of the texts included, therefore happens inside the function given to
    // PluginTry.
    return PluginTry(AError, QStringLiteral("Unknown failure"), [&] {
        // The generator lives for this call only: nothing here keeps a reference past the end of
        // the block.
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
        // For a path that is already open the window is only brought to the front. The other
        // arguments, AOnClose among them, are not used; the callable of the first call stays in
        // force.
        if (TFR3DocumentGenerator* open = TFR3DocumentGenerator::OpenDesigner(path)) {
            open->ShowDesigner();
            return;
        }
        const auto generator = ExportGenerator(ExportTexts(AVariables, AVariableCount), AGetGlobalValue,
                                               ExportTexts(ADataSources, ADataSourceCount),
                                               {AGetDataSource, AGetFieldNames, AGetFieldTypes, AGotoFirst, AGotoNext,
                                                AGotoPrior, AGetLength, AGetValue});
        // From here the generator can outlive this block through its reference to itself. AOnClose
        // may be null, in which case nobody is told when the window closes.
        generator->Design(path, TRef<ICallable>(AOnClose));
    });
}

// False means that no designer is open for exactly this path; nothing is opened then.
QV_EXPORT bool ShowDesigner(const char16_t* ATemplatePath) noexcept {
    TFR3DocumentGenerator* generator = TFR3DocumentGenerator::OpenDesigner(ExportText(ATemplatePath));
    if (generator) generator->ShowDesigner();
    return generator != nullptr;
}

QV_EXPORT void CloseDesigner(const char16_t* ATemplatePath) noexcept {
    // Does nothing when no designer is open for the path. The pointer must not be used after the
    // call, which may free the generator.
    if (TFR3DocumentGenerator* generator = TFR3DocumentGenerator::OpenDesigner(ExportText(ATemplatePath)))
        generator->CloseDesigner();
}

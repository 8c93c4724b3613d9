// Converters: apps whose class name is the input format they accept and whose exported class names
// the output formats it makes ("formats") and converts one file into one of them ("convert").
#include "Client/model/Client.Converter.h"

#include "Client/model/Client.ApplicationInstances.h"
#include "Client/model/Client.Certificate.h"
#include "Client/model/Client.Session.h"
#include "Client/model/Client.UIObject.h"

#include "Common/Common.Classes.h"
#include "Common/Common.Utils.h"

// ---------------------------------------------------------------------------------------------
// TConverter

const QString TConverter::SFormatsScript = QStringLiteral(
    "(async ()=>{ const {{APPCLASS}} = await import(`quorvane:{APP}`); return {APPCLASS}.formats; })()");
// Gives an async function instead of running it: CallAppFunction receives it with the three
// arguments, while the formats script calls itself and so yields a result at once. With {APPCLASS}
// filled in, the outer pair of braces is left as the destructuring pattern that picks the class
// out of the module.
const QString TConverter::SConvertScript =
    QStringLiteral("async(fin, fout, format)=>{\n  const {{APPCLASS}} = await import(`quorvane:{APP}`);\n"
                   "  return await {APPCLASS}.convert(fin, fout, format);\n}");
const QString TConverter::SBadFormats =
    QStringLiteral("formats handler must return array of { name: <text>, ext: <text> } objects.");
// Convert fills %s with the app's name. OutFormats never raises this: without a main file it gives
// an empty list.
const QString TConverter::SNoMainFile = QStringLiteral(
    "Converter %s either does not have index.mjs file, or user has insufficient rights to access it.");

TConverter::TConverter(TSession* ASession, TDataClass* ADataClass, TRecords* ARecords)
    : TApplication(ASession, ADataClass, ARecords) {}

// Makes a converter that belongs to no set; TConverters::CreateRecord passes itself as the owner
// instead.
TRef<TRecord> TConverter::CreateRecord() {
    return TRef<TRecord>(new TConverter(fClientSession, fDataClass, nullptr));
}

// Returns a reference to the kept list, not a copy. While the list is empty the next call loads
// again and replaces its contents, so don't hold iterators into it across calls.
const std::vector<TConverter::TFormat>& TConverter::OutFormats() {
    if (fOutFormats.empty()) LoadFormats();
    return fOutFormats;
}

// Collects the formats in a local list and moves it into fOutFormats at the end, so an exception
// halfway leaves the kept list empty and never half filled.
void TConverter::LoadFormats() {
    fOutFormats.clear();
    TDocumentFile* main = Main();
    if (!main) return;
    const QString text = ApplicationScripts::Build(this, SFormatsScript, "OutFormats");
    const TVariant value = fClientSession->JSEval(
        ApplicationScripts::ResourceName(this, main, QStringLiteral("__converter.formats.js")), text);
    // Null or undefined means the class names no formats. This has to come before the array test,
    // which would raise SBadFormats for it.
    if (VarIsNullOrEmptyOrClear(value)) return;
    if (!value.IsArray()) throw Exception(SBadFormats);
    std::vector<TFormat> formats;
    const int32_t low = value.ArrayLowBound();
    const int32_t high = value.ArrayHighBound();
    // Both bounds are inclusive: 0 to 2 reserves 3. An empty array has its high bound below the
    // low one, and the max keeps a negative count from becoming a huge size_t.
    formats.reserve(size_t(std::max(high - low + 1, 0)));
    for (int32_t i = low; i <= high; ++i) {
        TFormat format;
        if (Tv8Object* object = UIScript::ObjectOf(value.GetElement(i))) {
            format.Format = V2Str(ScriptBinding()->Get(object, QStringLiteral("format")));
            format.Label = V2Str(ScriptBinding()->Get(object, QStringLiteral("label")));
        }
        // An element that is no object still adds an entry, with both texts empty, so entry
        // positions match the script's array.
        formats.push_back(std::move(format));
    }
    fOutFormats = std::move(formats);
}

// The argument order must match the parameters fin, fout, format of SConvertScript. A missing main
// file is raised to the caller and doesn't go to AOnError.
void TConverter::Convert(const QString& AInFile, const QString& AOutFile, const QString& AFormat,
                         TSuccessCallback<> AOnSuccess, TErrorCallback AOnError) {
    if (!Main()) throw Exception(Format(SNoMainFile, GetName()));
    ClientPlugins::CallAppFunction(this, SConvertScript, QStringLiteral("__convert.js"), "Convert",
                                   {TVariant(AInFile), TVariant(AOutFile), TVariant(AFormat)},
                                   std::move(AOnSuccess), std::move(AOnError));
}

// ---------------------------------------------------------------------------------------------
// TConverters

TConverters::TConverters(TSession* ASession) : TApplications(ASession, nullptr) {}

TRef<TRecords> TConverters::CreateRecords() {
    return TRef<TRecords>(new TConverters(fClientSession));
}

TRef<TRecord> TConverters::CreateRecord() {
    // The reference holds the new converter while the set's options are handed to it.
    TRef<TConverter> record(new TConverter(fClientSession, fDataClass, this));
    record->SetOptions(fOptions.get());
    return record;
}

std::vector<TConverter*> TConverters::GetByInFormat(const QString& AFormat) const {
    return GetByInFormats({AFormat});
}

// The pointers don't own the converters. Asking for "docx" and ".DOCX" lists a matching converter
// twice, since each match adds it.
std::vector<TConverter*> TConverters::GetByInFormats(const QStringList& AFormats) const {
    std::vector<TConverter*> result;
    for (int32_t i = 0; i < Count(); ++i) {
        TConverter* converter = Get(i);
        if (!converter) continue;
        const QString in = converter->InFormat();
        for (const QString& format : AFormats)
            if (ClientPlugins::SameFormat(in, format)) result.push_back(converter);
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// The session's list

TConverters* TSession::GetConverters() {
    // Loads the list on first use. fConverters is set last, so if opening the child apps raises,
    // it stays null and the next call tries again. fConvertersRef holds the reference that keeps
    // the set alive; fConverters is only a plain pointer to the same object.
    if (!fConverters) {
        TRef<TConverters> list(new TConverters(this));
        ClientPlugins::OpenChildApps(list.get(), ClientPlugins::SConvertersParentID);
        fConvertersRef = TRef<IBaseInterface>(static_cast<IzevRecords*>(list.get()));
        fConverters = list.get();
    }
    return fConverters;
}

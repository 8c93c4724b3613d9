// Parameter lists: the ordered named values that every request carries as its parameters and every
// response as its results.
#include "Common/Common.Parameters.h"

#include "Common/Common.Serialization.JSON.h"
#include "Common/Common.Stream.h"

// ---------------------------------------------------------------------------------------------
// TParameter

void TParameter::Assign(IParameter* source) {
    if (!source) {
        fName.clear();
        fValue.Clear();
        fKind.clear();
        return;
    }
    fName = source->GetName();
    fValue = source->GetValue();
    fKind = source->GetKind();
}

QString TParameter::ToString(TSerializationOptions options) {
    return ObjectToString(this, options);
}

void TParameter::FromString(const QString& text) {
    StringToObject(text, this, SParametersTextOptions);
}

// ---------------------------------------------------------------------------------------------
// TParameters

TParameters::~TParameters() {
    Clear();
}

// Scans from the front, so with repeated names, which Append and AddNew allow, the lowest position
// wins: in a, b, A a search for "A" gives 0.
int32_t TParameters::IndexOf(QStringView name) const {
    const int32_t count = fList.Count();
    for (int32_t i = 0; i < count; ++i)
        if (SameText(fList[i]->fName, name)) return i;
    return -1;
}

TParameter* TParameters::Find(QStringView name) const {
    const int32_t i = IndexOf(name);
    return i < 0 ? nullptr : fList[i];
}

// Guards Value and PValue by position; Get and Parameter index the list without this check.
TParameter* TParameters::Required(int32_t index) const {
    if (index < 0 || index >= fList.Count())
        throw Exception(Format("Parameter at position %d is missing", index));
    return fList[index];
}

TParameter* TParameters::Required(QStringView name) const {
    if (TParameter* param = Find(name)) return param;
    throw Exception(Format("Mandatory parameter %s is missing", name.toString()));
}

// Takes its arguments by value, so the source may be a parameter of this same list. No name is
// looked up here: callers that must not create a second parameter of a name go through SetValue
// instead.
TParameter* TParameters::AppendNew(QString name, TVariant value, QString kind) {
    auto* param = new TParameter(this);
    param->fName = std::move(name);
    param->fValue = std::move(value);
    param->fKind = std::move(kind);
    fList.Add(param);
    return param;
}

void TParameters::AddNew(QString&& name, TVariant&& value, QString&& kind) {
    AppendNew(std::move(name), std::move(value), std::move(kind));
}

// The merging path behind every Add. A parameter that is found keeps its spelling and kind even
// when a kind is passed; a null kind gives a new parameter an empty one.
TParameter* TParameters::SetValue(const QString& name, const TVariant& value, const QString* kind) {
    if (TParameter* param = Find(name)) {
        param->fValue = value;
        return param;
    }
    return AppendNew(name, value, kind ? *kind : QString());
}

void TParameters::Add(const QString& name, const TVariant& value, bool asBinary) {
    // Only a text is converted; a number passed with asBinary falls through and is stored as it
    // is.
    if (asBinary && value.IsString()) {
        SetValue(name, TVarUtils::VariantBlobToArray(value), nullptr);
        return;
    }
    SetValue(name, value, nullptr);
}

void TParameters::Add(const QString& name, const TVariant& value, const QString& kind) {
    SetValue(name, value, &kind);
}

void TParameters::Add(const QString& name, TStream* stream) {
    SetValue(name, TVarUtils::StreamToVariant(stream), nullptr);
}

void TParameters::Append(TParameter* param) {
    if (param) AppendNew(param->fName, param->fValue, param->fKind);
}

void TParameters::Append(TParameters* params) {
    if (!params) return;
    // Counted first: appending a list to itself copies what it held.
    const int32_t count = params->Count();
    for (int32_t i = 0; i < count; ++i)
        Append(params->fList[i]);
}

void TParameters::Append(IParameters* params) {
    if (!params) return;
    // Counting once is enough even when the list is merged into itself: every name is then found,
    // so nothing is appended.
    const int32_t count = params->Count();
    for (int32_t i = 0; i < count; ++i) {
        const TRef<IParameter> param = params->Get(i);
        // Copied out: merging a list into itself writes to the parameter being read.
        const TVariant value = param->GetValue();
        SetValue(param->GetName(), value, nullptr);
    }
}

void TParameters::Remove(int32_t index) {
    // The back pointer is cleared first because Delete may drop the last reference, after which
    // the parameter can no longer be touched.
    fList[index]->fParent = nullptr;
    fList.Delete(index);
}

void TParameters::Delete(const QString& name) {
    // Runs from the end because a removal shifts only the later positions: deleting "a" from a, b,
    // A removes position 2, then 0, and leaves b.
    for (int32_t i = fList.Count() - 1; i >= 0; --i)
        if (SameText(fList[i]->fName, name)) Remove(i);
}

void TParameters::Clear() {
    for (TParameter* param : fList)
        param->fParent = nullptr;
    fList.Clear();
}

template <class F> void TParameters::ReplaceAll(int32_t count, F&& item) {
    // Room is made before anything changes, so a failure here leaves the old parameters in the
    // list with their parent intact.
    auto room = fList.Reserve(count);
    // From here on nothing fails: the parameters that leave know no list any more, as after Clear.
    for (TParameter* param : fList)
        param->fParent = nullptr;
    // Each incoming parameter may still point to a scratch list or to none, so its parent is set
    // as it is taken over.
    fList.TakeOver(room, count, [this, &item](int32_t i) {
        TParameter* param = item(i);
        param->fParent = this;
        return param;
    });
}

void TParameters::FromString(const QString& text) {
    // Read into a list of its own first, so that a text that does not read leaves this one whole.
    const TRef<TParameters> read = MakeRef<TParameters>();
    StringToObject(text, read.get(), SParametersTextOptions);
    // A text can be read without error and still yield no parameters. That counts as an empty list
    // only if IsEmptyListText agrees; otherwise this raises before ReplaceAll, and the old
    // parameters stay.
    if (read->Count() == 0 && !IsEmptyListText(text))
        throw EJSONParseException(
            QStringLiteral("Invalid parameter list text: an array of parameters was expected"));
    ReplaceAll(read->Count(), [&read](int32_t i) { return read->fList[i]; });
    // The scratch list lets go of its own references only: the parameters now know this list.
    read->fList.Clear();
}

QString TParameters::ToString(TSerializationOptions options) {
    return ObjectToString(this, options);
}

void TParameters::Assign(IParameters* source) {
    // Clearing first would empty the very list to be copied.
    if (source == static_cast<IParameters*>(this)) return;
    Clear();
    // The pointer's type selects the merging Append, even when the source is a TParameters: kinds
    // are not copied, and a source holding a=1 and A=2 arrives as the single parameter a=2.
    Append(source);
}

void TParameters::Sort() {
    // Where names compare equal, the new order decides which of them later lookups by name find.
    fList.Sort([](TParameter* const& a, TParameter* const& b) { return CompareText(a->fName, b->fName); });
}

// The default stands in only for a missing parameter; one that exists with an unassigned value
// returns that value.
TVariant TParameters::Value(const QString& name, const TVariant& default_) const {
    const TParameter* param = Find(name);
    return param ? param->fValue : default_;
}

void TParameters::SubParams(int32_t index, int32_t cnt, IParameters* sub_params) {
    const int32_t count = Count();
    if (cnt <= 0 || cnt > count || index < 0 || index >= count || !sub_params) return;
    // With index 1 and cnt 3 this copies positions 1 and 2; an index at or past cnt copies
    // nothing. Kinds are left behind.
    for (int32_t i = index; i < cnt; ++i)
        sub_params->Add(fList[i]->fName, fList[i]->fValue, false);
}

// Appends without a name check, so a list filled through here can hold several parameters of one
// name.
TObject* TParameters::_Add() {
    return AppendNew(QString(), TVariant(), QString());
}

void TParameters::_Adopt(TObject* const* items, int32_t count) {
    // The cast is unchecked: the items must be TParameter objects, as _NewItem creates them. Their
    // parent is still null until ReplaceAll sets it.
    ReplaceAll(count, [items](int32_t i) { return static_cast<TParameter*>(items[i]); });
}

TRef<IParameters> ParametersFromArray(const std::vector<TParameterRec>& array) {
    TRef<IParameters> result(new TParameters());
    for (const TParameterRec& record : array)
        result->Add(record.Name, record.Value, false);
    return result;
}

void ParametersToArray(IParameters* params, std::vector<TParameterRec>& array) {
    // Cleared before the null check, so a null list yields an empty array rather than the caller's
    // old records.
    array.clear();
    if (!params) return;
    const int32_t count = params->Count();
    array.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        const TRef<IParameter> param = params->Get(i);
        array.push_back({param->GetName(), param->GetValue()});
    }
}

#include "moc_Common.Parameters.cpp"

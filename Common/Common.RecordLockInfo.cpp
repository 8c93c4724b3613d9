// Record lock descriptions: which record of which data class is locked, by whom and since when.
#include "Common/Common.RecordLockInfo.h"

#include "Common/Common.Utils.h"

#include <algorithm>

void TRecordLockInfo::Assign(IRecordLockInfo* Source) {
    if (!Source) {
        fSessionID = 0;
        fCls.clear();
        fID.clear();
        fUser.clear();
        fComp.clear();
        fIPAddress.clear();
        fStatus.clear();
        fLockDate = 0;
        return;
    }
    fSessionID = Source->GetSessionID();
    fCls = Source->GetCls();
    fID = Source->GetID();
    fUser = Source->GetUser();
    fComp = Source->GetComp();
    fIPAddress = Source->GetIPAddress();
    fStatus = Source->GetStatus();
    fLockDate = Source->GetLockDate();
}

TObject* TRecordLockInfos::_Add() {
    fList.push_back(std::make_unique<TRecordLockInfo>());
    return fList.back().get();
}

TObject* TRecordLockInfos::_Items(int32_t index) {
    return At(index);
}

TRecordLockInfo* TRecordLockInfos::At(int32_t Index) {
    if (Index < 0 || static_cast<size_t>(Index) >= fList.size())
        throw EListError(Format("List index out of bounds (%d)", Index));
    return fList[static_cast<size_t>(Index)].get();
}

IRecordLockInfo* TRecordLockInfos::Add() {
    return static_cast<TRecordLockInfo*>(_Add());
}

IRecordLockInfo* TRecordLockInfos::Get(int32_t Index) {
    return At(Index);
}

IRecordLockInfo* TRecordLockInfos::Get(const QString& AID) {
    for (const auto& info : fList)
        if (info->GetID() == AID) return info.get();
    return nullptr;
}

void TRecordLockInfos::Delete(int32_t Index) {
    At(Index);
    fList.erase(fList.begin() + Index);
}

void TRecordLockInfos::Delete(const QString& AID) {
    std::erase_if(fList, [&AID](const auto& info) { return info->GetID() == AID; });
}

void TRecordLockInfos::Assign(IRecordLockInfos* Source) {
    if (Source == this) return;
    Clear();
    if (!Source) return;
    const int32_t count = Source->Count();
    fList.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        Add()->Assign(Source->Get(i));
}

void TRecordLockInfos::FromString(const QString& s) {
    Clear();
    StringToObject(s, this, SerializeReadOptions);
    // The reader leaves an absent date as the no-date value; a description without one holds 0.
    for (const auto& info : fList)
        if (IsNoDate(info->GetLockDate())) info->SetLockDate(0);
}

QString TRecordLockInfos::ToString() {
    return ObjectToString(this, SerializeWriteOptions);
}

#include "moc_Common.RecordLockInfo.cpp"

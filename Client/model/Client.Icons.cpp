// The server's icons: records of SYS$ICON (NAME, EXT the image format, DATA the image bytes) as the
// desktop's image lists and the record forms use them.
#include "Client/model/Client.Icons.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.Session.h"

#include "Common/Common.Sorting.h"
#include "Common/Common.Stream.h"
#include "Common/Common.Utils.h"

namespace {
const QString SIconClassName = QStringLiteral("SYS$ICON");

// For callers that cannot work without the class; TSession::GetIcons does its own look-up because
// it answers null instead of asserting.
TDataClass* IconClass(TSession* ASession) {
    TDataClass* found = ASession->GetDataClasses()->ClassByName(SIconClassName);
    Assert(found != nullptr, "The data class SYS$ICON does not exist.");
    return found;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// TIcon

TIcon::TIcon(TSession* ASession, TDataClass* ADataClass, TRecords* ARecords)
    : TDataRecord(ASession, ADataClass, static_cast<IDataClass*>(ADataClass), ARecords) {}

// The new icon belongs to no set, unlike one made by TIcons::CreateRecord, which gets the set and
// its options.
TRef<TRecord> TIcon::CreateRecord() {
    return TRef<TRecord>(new TIcon(fClientSession, fDataClass, nullptr));
}

void TIcon::SaveToStream(TStream& AStream) {
    const TVariant data = IconData();
    // Text is written as UTF-8, so "é" gives two bytes; any other value is unpacked as a byte
    // array.
    const QByteArray bytes =
        data.IsString() ? data.AsString().toUtf8() : TVarUtils::VariantArrayToBytes(data);
    if (!bytes.isEmpty()) AStream.Write(bytes.constData(), bytes.size());
    // Rewound even when DATA was empty and nothing was written, so the caller can read from the
    // start.
    AStream.SetPosition(0);
}

void TIcon::LoadFromStream(TStream& AStream) {
    SetValueByName(QStringLiteral("DATA"), TVarUtils::StreamToVariant(&AStream));
}

// ---------------------------------------------------------------------------------------------
// TIcons

TIcons::TIcons(TSession* ASession) : TIcons(ASession, IconClass(ASession)) {}

TIcons::TIcons(TSession* ASession, TDataClass* AIconClass)
    : TDataRecords(ASession, AIconClass, static_cast<IDataClass*>(AIconClass), true) {}

TRef<TRecords> TIcons::CreateRecords() {
    // Passes the class on, so no second look-up by name is needed.
    return TRef<TRecords>(new TIcons(fClientSession, fDataClass));
}

TRef<TRecord> TIcons::CreateRecord() {
    TRef<TIcon> icon(new TIcon(fClientSession, fDataClass, this));
    icon->SetOptions(fOptions.get());
    return icon;
}

TIcon* TIcons::GetByIconID(const QString& AID) {
    EnsureOpened();
    return TRecords::GetByID<TIcon>(AID);
}

TIcon* TIcons::GetByIconIndex(int32_t AIndex) {
    EnsureOpened();
    // AIndex is an image-list position, not a place in this set, hence the search. Icons without a
    // position hold -1, so asking for -1 can match one of them.
    const int32_t at = IndexOf<TIcon>([AIndex](TIcon* AIcon) { return AIcon->IconIndex() == AIndex; });
    return at < 0 ? nullptr : Get(at);
}

TIcon* TIcons::GetByName(const QString& AName) {
    EnsureOpened();
    const int32_t at =
        IndexOf<TIcon>([&](TIcon* AIcon) { return AIcon->Name().compare(AName, Qt::CaseInsensitive) == 0; });
    return at < 0 ? nullptr : Get(at);
}

// ---------------------------------------------------------------------------------------------
// The session's icons

TIcons* TSession::GetIcons() {
    if (!fIcons) {
        TDataClass* iconClass = GetDataClasses()->ClassByName(SIconClassName);
        // Nothing is kept here, so the next call looks for the class again.
        if (!iconClass) return nullptr;
        TRef<TIcons> icons(new TIcons(this, iconClass));
        icons->Sorting()->Add(QStringLiteral("NAME"), QStringLiteral("ASC"));
        icons->Open();
        // The counted reference keeps the set alive once the local one goes; fIcons is only a
        // plain pointer to it. Both are set after Open, so an exception there leaves no
        // half-loaded list behind.
        fIconsRef = TRef<IBaseInterface>(static_cast<IzevRecords*>(icons.get()));
        fIcons = icons.get();
    }
    return fIcons;
}

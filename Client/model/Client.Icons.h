// The server's icons: records of SYS$ICON (NAME, EXT the image format, DATA the image bytes) as
// the desktop's image lists and the record forms use them. The session keeps one sorted, opened
// list per login.
#pragma once

#include "Client/model/Client.DataRecord.h"
#include "Client/model/Client.DataRecords.h"

#include "Common/Common.Interfaces.h"

class TStream;

class TIcon : public TDataRecord, public virtual IIcon {
    Q_GADGET
    QV_OBJECT(TIcon)
public:
    TIcon(TSession* ASession, TDataClass* ADataClass, TRecords* ARecords);
    TRef<TRecord> CreateRecord() override;

    QString Name() override { return V2Str(ValueAt(Pos("NAME"))); }
    // A tracked change.
    void SetName(const QString& AName) { SetValueByName(QStringLiteral("NAME"), AName); }
    QString Format() override { return V2Str(ValueAt(Pos("EXT"))); }
    // Stored without change tracking or events; nothing without EXT.
    void SetFormat(const QString& AFormat) { SetValueQuietly(Pos("EXT"), AFormat); }
    TVariant IconData() override { return ValueAt(Pos("DATA")); }
    // The position in the desktop's image list; -1 until that list sets it.
    int32_t IconIndex() override { return fIconIndex; }
    void SetIconIndex(int32_t AIndex) { fIconIndex = AIndex; }
    // The bytes of DATA (a text as UTF-8), the stream moved back to 0.
    void SaveToStream(TStream& AStream);
    // DATA := the stream's bytes from its start, tracked.
    void LoadFromStream(TStream& AStream);
    using TDataRecord::LoadFromStream;
    using TDataRecord::SaveToStream;

private:
    int32_t fIconIndex = -1;
};

class TIcons : public TDataRecords {
    Q_GADGET
    QV_OBJECT(TIcons)
public:
    // The set of the session's SYS$ICON class, which must exist.
    explicit TIcons(TSession* ASession);
    TIcons(TSession* ASession, TDataClass* AIconClass);
    TRef<TRecords> CreateRecords() override;
    TRef<TRecord> CreateRecord() override;

    TIcon* Get(int32_t AIndex) const { return TRecords::Get<TIcon>(AIndex); }
    // Each opens the set first when needed; none when nothing matches.
    TIcon* GetByIconID(const QString& AID);
    TIcon* GetByIconIndex(int32_t AIndex);
    // Ignores case.
    TIcon* GetByName(const QString& AName);

private:
    void EnsureOpened() {
        if (!IsOpened()) Open();
    }
};

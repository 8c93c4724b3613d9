// Two small system record lists of the document model. New-file templates (SYS$NEWFILE) each name
// a file-type label and an icon and carry the template file among their document files; the
// document views offer one entry per template. Link destinations (SYS$LINKDEST) tell, for records
// of a source class, where a link from such a record leads. The session keeps one list of each.
#pragma once

#include "Client/model/Client.DataRecord.h"
#include "Client/model/Client.DataRecords.h"

#include "Common/Common.Interfaces.h"

class TNewFileTemplate : public TDataRecord {
    Q_GADGET
    QV_OBJECT(TNewFileTemplate)
public:
    TNewFileTemplate(TSession* ASession, TDataClass* ADataClass, TRecords* ARecords);
    TRef<TRecord> CreateRecord() override;

    QString GetName() const { return V2Str(ValueAt(Pos("NAME"))); }
    void SetName(const QString& AName) { SetValueByName(QStringLiteral("NAME"), AName); }
    QString GetFileTypeLabel() const { return V2Str(ValueAt(Pos("TYP"))); }
    void SetFileTypeLabel(const QString& ALabel) { SetValueByName(QStringLiteral("TYP"), ALabel); }
    // The icon of the session's list that ICON names, held once found; a name not found gives none
    // and is looked up again on the next call.
    IIcon* GetIcon();
    // Holds the icon and writes its name into ICON; none writes unassigned.
    void SetIcon(IIcon* AIcon);

private:
    TRef<IIcon> fIcon;
};

class TNewFileTemplates : public TDataRecords {
    Q_GADGET
    QV_OBJECT(TNewFileTemplates)
public:
    // The set of the session's SYS$NEWFILE class, which must exist: read without the rights
    // filter, every field sent on update, ordered by TYP.
    explicit TNewFileTemplates(TSession* ASession);
    void BeforeOpen(ICondition* ACondition, ISorting* ASorting) override;
    TRef<TRecords> CreateRecords() override;
    TRef<TRecord> CreateRecord() override;

    TNewFileTemplate* Get(int32_t AIndex) const { return TRecords::Get<TNewFileTemplate>(AIndex); }
    // The first template of that NAME (TYP); none when there is none.
    TNewFileTemplate* GetByName(const QString& AName) const;
    TNewFileTemplate* GetByFileTypeLabel(const QString& ALabel) const;
};

class TLinkDestination : public TDataRecord {
    Q_GADGET
    QV_OBJECT(TLinkDestination)
public:
    TLinkDestination(TSession* ASession, TDataClass* ADataClass, TRecords* ARecords);
    TRef<TRecord> CreateRecord() override;

    QString GetName() const { return V2Str(ValueAt(Pos("NAME"))); }
    QString GetSourceClassName() const { return V2Str(ValueAt(Pos("SCLS"))); }
    QString GetDestinationClassName() const { return V2Str(ValueAt(Pos("TCLS"))); }
    QString GetDestinationDetailClassName() const { return V2Str(ValueAt(Pos("TDCLS"))); }
    QString GetDestinationFieldName() const { return V2Str(ValueAt(Pos("TFIELD"))); }
    QString GetDestinationSearch() const { return V2Str(ValueAt(Pos("TSRC"))); }
};

class TLinkDestinations : public TDataRecords {
    Q_GADGET
    QV_OBJECT(TLinkDestinations)
public:
    // The set of the session's SYS$LINKDEST class, which must exist; with a source class only the
    // destinations whose SCLS is its name. Ordered by NAME.
    TLinkDestinations(TSession* ASession, IDataClass* ASourceClass);
    void BeforeOpen(ICondition* ACondition, ISorting* ASorting) override;
    TRef<TRecords> CreateRecords() override;
    TRef<TRecord> CreateRecord() override;

    TLinkDestination* Get(int32_t AIndex) const { return TRecords::Get<TLinkDestination>(AIndex); }
    TLinkDestination* GetByName(const QString& AName) const;
    // An empty name finds a destination whose SCLS is null.
    TLinkDestination* GetBySourceClassName(const QString& AClassName) const;
    IDataClass* SourceClass() const { return fSourceClass.get(); }

private:
    TRef<IDataClass> fSourceClass;
};

// The interfaces between views: a record source (the records grid) tells its targets which record
// is current, a file source (the document list) its file targets which file, and views that search
// text serve the find dialog.
#pragma once

#include "Common/Common.SysUtils.h"
#include "Common/Common.Variant.h"

#include <QString>

class TDocumentFile;

class IRecordTarget : public virtual IUnknown {
public:
    static constexpr const char* IID = "{BE0B4D0D-AD28-4BF7-AC48-711A2B08D34A}";
    // The variant holds the current record.
    virtual void SetRecord(const TVariant& AValue) = 0;
    virtual void Disconnect() = 0;
};

class IRecordSource : public virtual IUnknown {
public:
    static constexpr const char* IID = "{BE0B4D0D-AD28-4BF7-AC48-711A2B08D34B}";
    virtual void RegisterTarget(IRecordTarget* ATarget) = 0;
    virtual void UnregisterTarget(IRecordTarget* ATarget) = 0;
};

class IFileTarget : public virtual IUnknown {
public:
    static constexpr const char* IID = "{BE0B4D0D-AD28-4BF7-AC48-711A2B08D34C}";
    virtual void SetFile(TDocumentFile* AFile) = 0;
};

class IFileSource : public virtual IUnknown {
public:
    static constexpr const char* IID = "{BE0B4D0D-AD28-4BF7-AC48-711A2B08D34D}";
    virtual void RegisterTarget(IFileTarget* ATarget) = 0;
    virtual void UnregisterTarget(IFileTarget* ATarget) = 0;
};

class ITextFinder : public virtual IUnknown {
public:
    static constexpr const char* IID = "{ED0B0000-11BC-46C7-BFB7-4F732CEA14D6}";
    virtual bool MatchCase() = 0;
    virtual void SetMatchCase(bool AValue) = 0;
    virtual bool WholeWord() = 0;
    virtual void SetWholeWord(bool AValue) = 0;
    // The text of the finder's last search.
    virtual QString FindText() = 0;
    virtual bool FindNext(const QString& AText) = 0;
    virtual bool FindPrev(const QString& AText) = 0;
    virtual void FindClose() = 0;
};

// The per-user settings of a program: a tree of named nodes whose values carry their type in a
// short text prefix, with long texts in encrypted files, and a session-long twin in memory.
//
// The tree lives in the user's configuration folder: the first level of a node's section path
// names the file (~/.config/Quorvane/<name>.conf), the levels below it are the file's groups, and a
// setting is one key of its node's group. Names compare without regard to case, as they always
// have: a name is looked up in any spelling and keeps the one it was first written with.
#pragma once

#include "Common/Common.Classes.h"
#include "Common/Common.Containers.h"
#include "Common/Common.Stream.h"
#include "Common/Common.Variant.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>

class QSettings;

// A settings file that cannot be written or read.
QV_EXCEPTION(ESettingsError, Exception)

// The settings interface that scripts' local and session storage are built on.
// GUID {7A9E2993-9F41-4362-AE36-E9FA60EE2048}
class ISettingsStorage : public virtual IBaseInterface {
public:
    virtual void Clear() = 0;
    // Unassigned when there is no such value.
    virtual TVariant GetValue(const QString& AIdent) = 0;
    // Unassigned or null removes the value.
    virtual void SetValue(const QString& AIdent, const TVariant& Value) = 0;
    virtual void DeleteValue(const QString& AIdent) = 0;
    virtual QStringList Identifiers() = 0;
    virtual bool ValueExists(const QString& AIdent) = 0;
    virtual TVariant ValueDefault(const QString& AIdent, const TVariant& ADefault) = 0;
};

class TSettingsList;

// One node of the tree. Nothing is read or written until a value is asked for or set. Nodes of one
// file may live in different threads (each node in one thread at a time): every node reaches its
// file under one lock of the process, its destructor too.
//
// Typed texts: "#B:True"/"#B:False" for Booleans, "#N:" and the decimal text for integers (read
// back as 32-bit when they fit, else 64-bit), "#F:" and the general float text for other numbers,
// "#D:d.M.yyyy[ h:mm:ss.z]" for date-times, the text itself for strings. A string that begins
// with "#" is kept as "#S:" followed by the string, so that no text is ever taken for a typed
// value or the long-text marker. A string of more than 16383 characters goes, encrypted, into
// LocalStorage/<section>/<identifier> of the application-data folder, and the value holds
// "##LONGTEXT".
class TSettings : public TInterfacedObject, public ISettingsStorage {
    Q_GADGET
    QV_OBJECT(TSettings)
public:
    TSettings(const QString& AName, TSettings* AParent);
    ~TSettings() override;

    const QString& Name() const { return fName; }
    TSettings* Parent() const { return fParent; }
    // The node's path: the parent's, "\" and the name; a root's is its name.
    QString SectionName() const;
    // The child of that name, made on first use.
    TSettings* GetSettings(const QString& ASettingName);

    void Clear() override { Delete(); }
    TVariant GetValue(const QString& AIdent) override { return ValueDefault(AIdent, TVariant()); }
    void SetValue(const QString& AIdent, const TVariant& Value) override;
    void DeleteValue(const QString& AIdent) override;
    // Sorted without regard to case; empty when the node holds nothing.
    QStringList Identifiers() override;
    bool ValueExists(const QString& AIdent) override;
    TVariant ValueDefault(const QString& AIdent, const TVariant& ADefault) override;

    // Removes the node with everything below it.
    void Delete();
    bool Exists();

    // The node's own stream, at position 0, holding the binary value; it keeps what it held when
    // the value is missing and is overwritten by the next call.
    TMemoryStream& GetStreamValue(const QString& AIdent);
    void SetStreamValue(const QString& AIdent, TStream& Value);
    // A date-time kept as the 8 bytes of its day number, apart from the "#D:" texts.
    TDateTime GetDateValue(const QString& AIdent, TDateTime ADefault);
    void SetDateValue(const QString& AIdent, TDateTime ADefault, TDateTime Value);

    // The file of the root node.
    QSettings& IniFile();
    // The file a long text of this node is kept in.
    QString LongTextFileName(const QString& AIdent);

    // The file that holds the tree of a root node of that name.
    static QString SettingsFileName(const QString& rootName);

private:
    TSettings* fParent;
    QString fName;
    std::unique_ptr<QSettings> fReg;
    std::unique_ptr<TSettingsList> fSettings;
    std::unique_ptr<TMemoryStream> fStream;

    // The node's group in the file, each level in the spelling the file already has.
    QString Group();
    // The key of the identifier in the node's group, in the spelling the file already has.
    QString KeyOf(const QString& group, const QString& AIdent);
    QString ChildPath(const QString& group, const QString& name, bool isGroup);
    void Flush();
};

// The children of one node; each child lives as long as the list.
class TSettingsList : public TObject {
public:
    explicit TSettingsList(TSettings* AParent) : fParent(AParent) {}

    // The child of that name (exact spelling), appended when there is none.
    TSettings* Get(const QString& AName);
    TSettings* operator[](const QString& AName) { return Get(AName); }
    TSettings* Parent() const { return fParent; }
    int32_t Count() const { return fList.Count(); }

private:
    TSettings* fParent;
    TInterfacedObjectList<TSettings> fList;
};

// Values that live as long as the object (the session storage of scripts). Names compare exactly.
class TSessionSettings : public TInterfacedObject, public ISettingsStorage {
    Q_GADGET
    QV_OBJECT(TSessionSettings)
public:
    void Clear() override { fData.clear(); }
    TVariant GetValue(const QString& AIdent) override { return fData.value(AIdent); }
    // Unassigned and null are kept like any other value.
    void SetValue(const QString& AIdent, const TVariant& Value) override { fData.insert(AIdent, Value); }
    void DeleteValue(const QString& AIdent) override { fData.remove(AIdent); }
    QStringList Identifiers() override { return fData.keys(); }
    bool ValueExists(const QString& AIdent) override { return fData.contains(AIdent); }
    TVariant ValueDefault(const QString& AIdent, const TVariant& ADefault) override {
        const auto it = fData.constFind(AIdent);
        return it == fData.constEnd() ? ADefault : *it;
    }

private:
    QHash<QString, TVariant> fData;
};

// The program's root node, named after the program; made on the first call.
TSettings* Settings();
// Its child "UI".
TSettings* SettingsUI();

// The typed texts of the values, in both directions; any locale gives the same texts.
QString SettingsFloatToStr(double value);
bool SettingsStrToFloat(const QString& text, double& value);
QString SettingsDateTimeToStr(TDateTime value);
bool SettingsStrToDateTime(const QString& text, TDateTime& value);

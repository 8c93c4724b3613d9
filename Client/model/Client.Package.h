// Package folders: a plain folder that carries data classes (definition, record-form layout code,
// script and optionally their records) and apps (app records with their files) from one system to
// another. TPackage reads and writes the folder; its entries are TPackageClass and TPackageApp.
//
//   package.json                  the description (UTF-8 with byte-order mark)
//   classes.json, apps.json       the name lists, in package order (UTF-8)
//   classes/<name>/class.xml      the class definition; layout.js and script.js beside it
//   classes/<name>/data/<ID>/     the records, in the record export format, without details
//   apps/<name>.json              the app record (script format, values and ID)
//   apps/<name>/                  the app's files and folders
//
// Every class, app and package name that names a folder, and every name of an app's files written
// into one, is one path component: ".", "..", an empty name and one holding "\", "/" or ":" are
// refused before anything is read, written or deleted under it. Main thread only.
#pragma once

#include "Client/model/Client.Applications.h"

#include "Common/Common.Classes.h"
#include "Common/Common.Interfaces.h"

#include <QString>
#include <QStringList>

#include <vector>

class TDataClass;
class TDataRecords;
class TPackage;
class TSession;

// The package description: the texts "package.json" carries.
struct TPackageInfo {
    QString Name;
    QString Version;
    QString Description;
    QString Url;
    QString SystemId;
    QString SystemName;
};

// The package modes (fMode): unset after construction, install (everything from the folder) and
// create (what the system has from the system, the rest from the folder; only this mode saves).
namespace PackageModes {
inline constexpr int32_t Unset = -1;
inline constexpr int32_t Install = 0;
inline constexpr int32_t Create = 1;
} // namespace PackageModes

// GUID {6A0C3E51-8F7B-4C2D-9E14-2B5D7A9C0F31}
class IPackageClass : public virtual IBaseInterface {
public:
    virtual TRef<IDataClass> GetDataClass() = 0;
    virtual void SetDataClass(IDataClass* AValue) = 0;
    // The records that travel with the class; none when it travels without.
    virtual TDataRecords* GetData() = 0;
    // The entry takes the set over and frees the one it held.
    virtual void SetData(TDataRecords* AValue) = 0;
    virtual void Load(const QString& AFolder) = 0;
    virtual void Save(const QString& AFolder) = 0;
};

// GUID {0E7D4B92-3A61-4F8C-B25E-7C19D4E8A6F0}
class IPackageApp : public virtual IBaseInterface {
public:
    virtual TRef<IApplication> GetApp() = 0;
    virtual void SetApp(IApplication* AValue) = 0;
    virtual void Load(const QString& APath) = 0;
    virtual void Save(const QString& APath) = 0;
};

// GUID {C4B1F7A3-5D29-4E06-8A3B-91F6E2D05C7B}
class IPackage : public virtual IBaseInterface {
public:
    virtual QString GetName() = 0;
    virtual void SetName(const QString& AValue) = 0;
    virtual QString GetDescription() = 0;
    virtual void SetDescription(const QString& AValue) = 0;
    virtual QString GetUrl() = 0;
    virtual void SetUrl(const QString& AValue) = 0;
    virtual int32_t GetMode() = 0;
    virtual void SetMode(int32_t AValue) = 0;
    virtual QString GetVersion() = 0;
    virtual void SetVersion(const QString& AValue) = 0;
    virtual TRef<IPackageClass> Class(int32_t AIndex) = 0;
    virtual TRef<IPackageClass> Class(const QString& AName) = 0;
    virtual int32_t ClassCount() = 0;
    virtual TRef<IPackageClass> AddClass() = 0;
    virtual void DeleteClass(int32_t AIndex) = 0;
    virtual void DeleteClass(const QString& AName) = 0;
    virtual void DeleteClassData(const QString& AName) = 0;
    virtual TRef<IPackageApp> App(int32_t AIndex) = 0;
    virtual TRef<IPackageApp> App(const QString& AName) = 0;
    virtual int32_t AppCount() = 0;
    virtual TRef<IPackageApp> AddApp() = 0;
    virtual void DeleteApp(int32_t AIndex) = 0;
    virtual void DeleteApp(const QString& AName) = 0;
    virtual void Load(const QString& AFolder, int32_t AMode) = 0;
    virtual void Save(const QString& AFolder) = 0;
};

class TPackageClass : public Tv8Object, public virtual IPackageClass {
    Q_GADGET
    QV_OBJECT(TPackageClass)
public:
    explicit TPackageClass(TPackage* APackage);
    ~TPackageClass() override;

    TObject* _obj() override { return this; }
    TRef<IDataClass> GetDataClass() override { return fDataClass; }
    void SetDataClass(IDataClass* AValue) override;
    TDataRecords* GetData() override { return fData.get(); }
    void SetData(TDataRecords* AValue) override;
    // The whole entry from a class folder: nothing without "class.xml"; else a new class record made
    // from it, with its layout code and script, then the records.
    void Load(const QString& AFolder) override;
    // Only the records: those of "data" read into a record set of the entry's class, as new
    // records that are not saved (a record that does not read is left out); no data without the
    // folder. Installing saves them.
    void LoadData(const QString& AFolder);
    // The definition, layout code and script, then the records into "data" (with the document files,
    // without details); an empty text deletes an earlier file, an earlier "data" always goes.
    void Save(const QString& AFolder) override;

    TPackage* Package() const { return fPackage; }
    // The name the entry was listed under when it was read; else its class's NAME.
    QString Name();
    void SetListedName(const QString& AName) { fListedName = AName; }
    // The set a class looked up in the system was read into, kept with it.
    void SetSource(TRecords* ASource) { fSource = ASource; }

private:
    TPackage* fPackage = nullptr; // not owned: the package holds the entry
    TRef<IDataClass> fDataClass;
    TRef<TDataRecords> fData;
    QString fListedName;
    TRef<TRecords> fSource;
};

class TPackageApp : public Tv8Object, public virtual IPackageApp {
    Q_GADGET
    QV_OBJECT(TPackageApp)
public:
    explicit TPackageApp(TPackage* APackage);
    ~TPackageApp() override;

    TObject* _obj() override { return this; }
    TRef<IApplication> GetApp() override { return fApp; }
    void SetApp(IApplication* AValue) override;
    // APath is the package folder's "apps/<name>": nothing unless both APath + ".json" and the folder
    // exist; else a new TPackageApplication read from the file, its staging folder emptied and the
    // folder's files added to its file list (kind "M": the folder as one unnamed compressed entry).
    void Load(const QString& APath) override;
    // Nothing without an app; else the folder emptied (kept), the record written to APath + ".json"
    // and the app's files and folders copied into the folder.
    void Save(const QString& APath) override;

    TPackage* Package() const { return fPackage; }
    // The name the entry was listed under when it was read; else its app's name.
    QString Name();
    void SetListedName(const QString& AName) { fListedName = AName; }
    // The set an app looked up in the system was read into, kept with it.
    void SetSource(TRecords* ASource) { fSource = ASource; }

private:
    TPackage* fPackage = nullptr; // not owned
    TRef<IApplication> fApp;
    QString fListedName;
    TRef<TRecords> fSource;
};

// The app record made when an app is read from a package folder: its files are staged in the
// system root's "node_modules/$installing/<package>/<app name, one folder per dotted part>/", apart
// from the apps of the system.
class TPackageApplication : public TApplication {
    Q_GADGET
    QV_OBJECT(TPackageApplication)
public:
    TPackageApplication(TSession* ASession, TPackage* APackage);
    ~TPackageApplication() override;

    // The staging folder, ending in "/"; empty when the package or app name names no folder.
    QString CacheDir() override;

private:
    TPackage* fPackage = nullptr; // not owned
};

class TPackage : public Tv8Object, public virtual IPackage {
    Q_GADGET
    QV_OBJECT(TPackage)
public:
    // Mode unset, no entries, version "0.0.1".
    explicit TPackage(TSession* ASession);
    ~TPackage() override;

    TObject* _obj() override { return this; }
    TSession* Session() const { return fSession; }

    // ----- IPackage -----
    QString GetName() override { return fInfo.Name; }
    // Moves the staging folder of the current name to the new name's (a different folder there is
    // deleted first, unless the two differ only in letter case), then stores the name.
    void SetName(const QString& AValue) override;
    QString GetDescription() override { return fInfo.Description; }
    void SetDescription(const QString& AValue) override { fInfo.Description = AValue; }
    QString GetUrl() override { return fInfo.Url; }
    void SetUrl(const QString& AValue) override { fInfo.Url = AValue; }
    int32_t GetMode() override { return fMode; }
    void SetMode(int32_t AValue) override { fMode = AValue; }
    QString GetVersion() override { return fInfo.Version; }
    void SetVersion(const QString& AValue) override { fInfo.Version = AValue; }
    TRef<IPackageClass> Class(int32_t AIndex) override;
    // The first entry of exactly that name, or none.
    TRef<IPackageClass> Class(const QString& AName) override;
    int32_t ClassCount() override { return int32_t(fClasses.size()); }
    TRef<IPackageClass> AddClass() override;
    // The entry's folder under the package path goes with it.
    void DeleteClass(int32_t AIndex) override;
    // The first entry of that name in any letter case; nothing when none matches.
    void DeleteClass(const QString& AName) override;
    // The records of the first entry of that name in any letter case, and its "data" folder.
    void DeleteClassData(const QString& AName) override;
    TRef<IPackageApp> App(int32_t AIndex) override;
    TRef<IPackageApp> App(const QString& AName) override;
    int32_t AppCount() override { return int32_t(fApps.size()); }
    TRef<IPackageApp> AddApp() override;
    // The entry's record file and folder under the package path go with it.
    void DeleteApp(int32_t AIndex) override;
    void DeleteApp(const QString& AName) override;
    // Mode -1 raises and changes nothing. Else the lists are emptied, the folder becomes the package
    // path, the description is read; a package without a name has no entries; the named classes
    // and apps are listed and read as the mode says.
    void Load(const QString& AFolder, int32_t AMode) override;
    // Only in create mode: "package.json", each entry, then the name lists (an empty list deletes
    // its file).
    void Save(const QString& AFolder) override;

    // ----- not in the interface -----
    QString GetSystemId() const { return fInfo.SystemId; }
    void SetSystemId(const QString& AValue) { fInfo.SystemId = AValue; }
    const TPackageInfo& Info() const { return fInfo; }
    // The folder last loaded; empty until Load.
    const QString& Path() const { return fPath; }
    // A position outside the list raises EListError.
    TPackageClass* ClassAt(int32_t AIndex) const;
    TPackageApp* AppAt(int32_t AIndex) const;
    // The system root's "node_modules/$installing/<name>" (no final "/"); empty for a name that is
    // no single folder name.
    QString StagingFolder(const QString& AName) const;

    // The description in the folder's "package.json": all texts empty without one; a file that is no
    // JSON object, or lacks "description" (or the "id"/"name" of "origin", the "npm" of "links"),
    // raises "Invalid package description: <reason>".
    static TPackageInfo ReadPackageInfo(const QString& AFolder);

    // The name lists of "classes.json" and "apps.json" (a JSON array of plain texts reads the same).
    static QString NameListText(const QStringList& ANames);
    static QStringList ReadNameList(const QString& AText);
    // The text of "package.json" for the description, with the origin given.
    static QString PackageText(const TPackageInfo& AInfo, const QString& AOriginName, const QString& AOriginId);
    // Raises EClientError "'<name>' cannot be used as a folder name" unless the name is one path
    // component.
    static void CheckFolderName(const QString& AName, const char* AMethod);

private:
    int32_t ClassIndexOf(const QString& AName, Qt::CaseSensitivity ACase);
    int32_t AppIndexOf(const QString& AName);
    // The data class NAME in the system: the session's list, else SYS$CLASS read without security.
    void LookUpClass(TPackageClass* AEntry, const QString& AName);
    // The app of a navigation node of that name, else SYS$APP read without security.
    void LookUpApp(TPackageApp* AEntry, const QString& AName);

    TSession* fSession = nullptr; // not owned
    int32_t fMode = PackageModes::Unset;
    std::vector<TRef<TPackageClass>> fClasses;
    std::vector<TRef<TPackageApp>> fApps;
    TPackageInfo fInfo;
    QString fPath;
};

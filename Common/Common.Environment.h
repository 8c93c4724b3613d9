// Where things live: the one environment object of the process with the program's own folder and
// name, the temporary, log, configuration, data, cache and driver folders, the console runner and
// the external code editor, the interface language and the machine facts.
#pragma once

#include <QString>
#include <QStringList>

// Folders always end in "/", except the fields whose names end in NoTrailingDelimiter.
//
// The folders of the user's data follow the XDG rules: the application-data folders lie in the
// data folder (~/.local/share/Quorvane/<program>/), the configuration folder is
// ~/.config/Quorvane/ and the cache root ~/.cache/Quorvane/. A program installed in a system
// folder (below /usr or /opt) writes its logs into its application-data folder; one started from
// anywhere else writes them next to itself.
class TYREnvironment {
public:
    TYREnvironment();
    TYREnvironment(const TYREnvironment&) = delete;
    TYREnvironment& operator=(const TYREnvironment&) = delete;

    QString fSystemUser;
    QString fComputer;
    QString fComputerUID;
    bool fComputerUIDInitialized = false;
    QString fAppDir;
    QString fConfigDir;
    QString fCommandPath;
    QString fTempDir;
    QString fLogDir;
    QString fCommonAppDataDir;
    QString fAppDataDir;
    QString fDebuggerDataDir;
    QString fMyDocuments;
    QString fApplicationFileName;
    QString fApplicationName;
    QString fAppsRootDir;
    QString fAppsRootDirNoTrailingDelimiter;
    QString fApplicationLanguage;
    QString fClassRootDir;
    QString fClassRootDirNoTrailingDelimiter;
    QString fCertificateRootDir;
    QString fCacheRootDir;
    QString fCacheRootDirDefault;
    QString fStorageDriverDir;
    QString fVSCodePath;
    bool fVSCodeChecked = false;
    QString fSystemRootDir;
    QString fSystemRootDirNoTrailingDelimiter;

    // The user's own state folder with "Quorvane/": $XDG_STATE_HOME when it is an absolute path,
    // else ~/.local/state. The desktop keeps its log there, one per user.
    static QString UserStateDir();

    // 32 upper-case hexadecimal digits kept in the desktop client's interface settings (made there
    // on the first call when those settings exist), or empty when they do not; computed once.
    QString GetComputerUID();

    // Where the computer identifier is kept. The settings unit, which is built on this one,
    // installs the store when the library loads, so the environment never includes the settings.
    class IComputerUIDStore {
    public:
        virtual ~IComputerUIDStore() = default;
        // The text stored under the value name of the program's node, stored first as made by
        // AMake when it is missing; empty when the program's settings do not exist.
        virtual QString ReadOrCreate(const char* AProgram, const char* ANode, const char* AValue,
                                     QString (*AMake)()) = 0;
    };
    static void SetComputerUIDStore(IComputerUIDStore* AStore);
    // "code" or else "codium" found on PATH, or empty; looked up once.
    QString GetVSCodePath();
    QString GetApplicationHelpPath() const { return fAppDir + QStringLiteral("help/"); }
    // A locale name such as "en-US": the locale of variant conversions and the default locale of
    // the process. The current language changes nothing.
    void SetApplicationLanguage(const QString& value);
    // Moves the system root and the app and class folders below it; the cache root and the
    // certificate folder stay.
    void SetSystemRootDir(const QString& value);
    // The value as given (with its trailing "/"); the folders below the cache root follow.
    void SetCacheRootDir(const QString& value);
    void SetCacheRootDirDefault(const QString& value);
    // A new name in the temporary folder (the file is not made): the prefix, a new GUID and the
    // extension (".~tmp" when empty; a "." is added unless it has one).
    QString TemporaryFile(const QString& prefix, const QString& ext) const;
    QString TemporaryFile(const QString& ext) const { return TemporaryFile(QString(), ext); }

    // The log folder of a program in appDir: commonAppDataDir when appDir lies in a system folder
    // of installed programs, else appDir.
    static QString LogDirFor(const QString& appDir, const QString& commonAppDataDir);
    // The first of the user's interface languages as a locale name ("de_DE" as "de-DE"); "en-US"
    // when there is none, or only the C locale.
    static QString FirstUILanguage(const QStringList& languages);

private:
    void Create();
    void CalcCacheDirs();
};

// The environment of the process, made on the first call.
TYREnvironment& Environment();

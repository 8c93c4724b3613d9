// A server of the benchmarks' own, started in the bench's process on one embedded Firebird system
// database made by the set-up: the classes a bench reads (a table of NAME and QTY per class, its
// rows made by the database itself), the root's password, a logged-in session and the socket and
// HTTP listeners on loopback.
#pragma once

#include "Common/Common.Crypto.h"
#include "Common/Common.Environment.h"
#include "Common/Common.Query.h"
#include "server/session/Server.Session.h"
#include "server/frontend/Server.SocketConnection.h"
#include "server/object/Server.h"
#include "Common/tests/TestPorts.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>
#include <stdexcept>

namespace ServerBench {

// Used twice, stored for root in the set-up and passed through CryptPassword at the login, so both
// have to read the same constant.
inline const QString SPassword = QStringLiteral("bench-root-pw");

// A class of the bench: its name, id, the letter its record ids start with, and its rows.
struct TBenchClass {
    // Goes into the SQL unquoted as the table's name and lower-cased as JSNAME, so it must be a
    // valid plain identifier.
    QString Name;
    QString ID;
    // Has to differ between the classes of one home: the rows of all of them also go into
    // SYS$DATA, and two classes sharing a letter would make the same ids there.
    QChar KeyPrefix;
    // Rows are numbered from 0 to Rows - 1; with 0 the table is made but stays empty.
    int32_t Rows;
};

// The folder with its subfolders (the set-up's "apps/").
inline void CopyFolder(const QString& AFrom, const QString& ATo) {
    QDir().mkpath(ATo);
    for (QDirIterator files(AFrom, QDir::Files); files.hasNext();) {
        const QString file = files.next();
        QFile::copy(file, ATo + u'/' + QFileInfo(file).fileName());
    }
    // Without NoDotAndDotDot the recursion would enter "." and ".." and not end.
    for (QDirIterator folders(AFrom, QDir::Dirs | QDir::NoDotAndDotDot); folders.hasNext();) {
        const QString folder = folders.next();
        CopyFolder(folder, ATo + u'/' + QFileInfo(folder).fileName());
    }
}

// Replaces the file's former content, writes UTF-8 and throws when the file cannot be opened.
inline void WriteText(const QString& APath, const QString& AText) {
    QFile file(APath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write a file");
    file.write(AText.toUtf8());
}

// The id of a class's row: its prefix, then the row number padded to 31 digits.
inline QString RowKey(const TBenchClass& AClass, int32_t ARow) {
    // Prefix 'A' and row 42 give "A", 29 zeros and "42": 32 characters, the full width of the ID
    // column. The lpad in ClassStatements builds the same key inside the database, so the two must
    // change together.
    return AClass.KeyPrefix + QString::number(ARow).rightJustified(31, u'0');
}

// The statements that make a class and its rows.
inline QStringList ClassStatements(const TBenchClass& AClass) {
    // The order counts: the table has to exist before the last statement fills it. That statement
    // loops inside the database, which saves a round trip per row. Row 1234 gets the NAME "Record
    // 1234" and the QTY 234, as QTY is the row number modulo 1000 and so repeats from row 1000 on.
    return {
        QStringLiteral("create table %1 (ID char(32) not null primary key, NAME varchar(40), QTY integer)")
            .arg(AClass.Name),
        QStringLiteral("insert into SYS$DATA (ID, CLS, STATUS) values ('%1', "
                       "'00000000000000000000000000000000', 0)")
            .arg(AClass.ID),
        QStringLiteral("insert into SYS$CLASS (ID, NAME, BASE, JSNAME, LABEL, FLAGS) values "
                       "('%1', '%2', 'SYS$DATA', '%3', '%2', 0)")
            .arg(AClass.ID, AClass.Name, AClass.Name.toLower()),
        QStringLiteral("insert into SYS$CLASS_STORAGE (CLS, STORAGE, ACTV) values ('%1', "
                       "'00000000000000000000000000000000', 'T')")
            .arg(AClass.ID),
        QStringLiteral("insert into SYS$BINARIES (ID, TYP, BIN) values ('%1', 0, '<object version=\"4.0\" "
                       "className=\"TClassDefinition\"><name>%2</name><fields><field0><name>NAME</name>"
                       "<type>VarString</type><size>40</size></field0><field1><name>QTY</name>"
                       "<type>Int</type></field1></fields></object>')")
            .arg(AClass.ID, AClass.Name),
        QStringLiteral("execute block as declare i integer = 0; declare k char(32); begin while (i < %1) do "
                       "begin k = '%2' || lpad(i, 31, '0'); insert into SYS$DATA (ID, CLS, STATUS) values "
                       "(:k, '%3', 0); insert into %3 values (:k, 'Record ' || :i, mod(:i, 1000)); "
                       "i = i + 1; end end")
            .arg(AClass.Rows)
            .arg(AClass.KeyPrefix)
            .arg(AClass.Name)};
}

struct TServerBenchHome {
    // Declared first so that it is destroyed last: the folder holds the database and the archive,
    // and goes only after the servers using them.
    QTemporaryDir Home;
    std::unique_ptr<TYRServer> Server;
    std::unique_ptr<TYRSocketServer> Sockets;
    TRef<IServerSession> Session;
    uint16_t HttpPort = 0;

    // Changes the environment variables and Environment() for the whole process, before the first
    // server object is made. Any step that fails throws std::runtime_error, so a bench never runs
    // on a half-made home.
    explicit TServerBenchHome(const std::vector<TBenchClass>& AClasses) {
        setenv("HOME", Home.path().toLocal8Bit().constData(), 1);
        setenv("XDG_DATA_HOME", (Home.path() + QStringLiteral("/data")).toLocal8Bit().constData(), 1);
        const QString program = Home.path() + QStringLiteral("/program/");
        Environment().fAppDir = program;
        Environment().fConfigDir = Home.path() + QStringLiteral("/config/");
        QDir().mkpath(Environment().fConfigDir);
        // The define names the driver file, while the setting takes its folder with a closing
        // slash: "/a/b/driver.so" gives "/a/b/".
        Environment().fStorageDriverDir =
            QFileInfo(QStringLiteral(QUORVANE_FIREBIRD_DRIVER)).absolutePath() + u'/';
        CopyFolder(QStringLiteral(QUORVANE_SERVER_DATA_DIR), program);
        CopyFolder(QStringLiteral(QUORVANE_DBINIT_DIR), program + QStringLiteral("dbinit"));
        // The one arg call fills both %1 markers, which keeps the database and the file archive
        // inside the temporary folder.
        WriteText(
            Environment().fConfigDir + QStringLiteral("server.qvc"),
            QStringLiteral(
                "[Server]\nName=Bench\nPort=0\nDataStorageDriver=quorvane.firebird\nDataStorageHost=localhost\n"
                "DataStorageName=%1/SYSTEM.fdb\nDataStorageUserName=SYSDBA\nFileStorageHost=%1/archive\n")
                .arg(Home.path()));
        {
            // This server lives only for the block, so it is gone before the serving one is made
            // on the same database. The braces matter too: with parentheses the line would declare
            // a function.
            TYRServer setup{QString()};
            QString written;
            // The console output is collected only for the error below, which quotes its last
            // 2,000 characters.
            setup.SetConsoleWriter([&written](const QString& AText) { written += AText + u'\n'; });
            if (!setup.InitDB(QStringLiteral("dbinit"), false))
                throw std::runtime_error("the set-up failed:\n" + written.right(2000).toStdString());
            if (setup.SetUserPassword(QStringLiteral("root"), SPassword, false) !=
                TYRServer::TPasswordSet::Stored)
                throw std::runtime_error("no root password");
            // One transaction takes the statements of all classes. It is declared after the set-up
            // server, so its reference is dropped first.
            const TRef<ITransaction> t = setup.GetSession()->AcquireTransaction();
            const TStorageArray system{setup.GetSystemStorage()};
            for (const TBenchClass& benchClass : AClasses)
                for (const QString& sql : ClassStatements(benchClass))
                    t->ExecuteSQL(system, sql, nullptr);
        }
        // Made only after the classes and rows are written, since Class() looks the bench classes
        // up in this server.
        Server = std::make_unique<TYRServer>(QString());
        Server->Start();
        Session = Server->AcquireSession(1, {}, {}, {});
        Session->SetEnableSecurity(true);
        // An empty result counts as a refused login.
        if (Session
                ->GranteeLogin(QStringLiteral("localhost"), QStringLiteral("root"), CryptPassword(SPassword),
                               QStringLiteral("bench"), QStringLiteral("uid-bench"), QStringLiteral("bench"))
                .empty())
            throw std::runtime_error("no login");
        // The socket port as the configuration gives it: 0, any free one.
        Sockets = std::make_unique<TYRSocketServer>(Server.get());
        // Picked here rather than left at 0, so that a bench can read from HttpPort where to
        // connect; it must be set before Start.
        HttpPort = TestPorts::FreeLoopbackPort();
        Sockets->SetHttpPort(HttpPort);
        Sockets->Start();
    }
    // Takes down in reverse order of making: the listeners hold a plain pointer to the server, and
    // the session is handed back to it, so both go while it still exists.
    ~TServerBenchHome() {
        Sockets.reset();
        if (Session) Server->ReleaseSession(Session.get());
        Session = nullptr;
        Server.reset();
    }

    // Throws instead of returning null, so callers can use the result unchecked.
    TRef<IDataClass> Class(const QString& AName) const {
        TRef<IDataClass> found = Server->GetDataClasses()->GetByName(AName);
        if (!found) throw std::runtime_error("a bench class is not loaded");
        return found;
    }

    // The query text of a select of every field the records service reads of the class.
    static QString SelectAllQuery(IDataClass* AClass) {
        // Built without a session or storages, because the query is only turned into text here and
        // not run.
        const TRef<TQuery> query = MakeRef<TQuery>(nullptr, TStorageArray{}, AClass, QString(), true);
        TQuerySelects columns;
        // SelectAll lists the columns; the loop copies the table, name and alias of each into the
        // query's own select fields, in the same order.
        SelectAll(columns, AClass, QString(), QString());
        for (const TQuerySelect& column : columns) {
            TQuerySelectField* field = query->SelectFields()->Add();
            field->SetTable(column.FieldSource);
            field->SetName(column.FieldName);
            field->SetAlias(column.FieldAlias);
        }
        return query->ToString();
    }
};

} // namespace ServerBench

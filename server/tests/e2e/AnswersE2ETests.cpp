// Answers that say what happened: field values in a form the server does not read are refused
// instead of dropped, a request without a login is asked for one before anything of it is looked
// up, a refused form login answers 401 as a refused Basic login does, and a date that does not
// convert names its field and its class over both protocols.
#include "server/tests/e2e/E2ESupport.h"

#include <QRegularExpression>

#include <map>

using namespace e2e;

namespace {

// Both tests that refuse changes write to this class, and they rely on its fields NAME and BORN.
const QString SContact = QStringLiteral("CONTACT");
// Searched for inside an answer, so the server may put other text around it.
const QString SNotAList = QStringLiteral("fields must be a list of name/value pairs");
// The quotes belong to the value: the answer's body is a JSON string and is compared as a whole.
const QString SNeedsLogin = QStringLiteral("\"This request needs a login\"");

class AnswersE2ETest : public TServerTest {
protected:
    // GoogleTest constructs the fixture before it calls SetUp, so the kind of set-up is chosen
    // before the server is prepared.
    AnswersE2ETest() { SetUpKind = TSetUp::Classes; }

    static QString Text(const THttpAnswer& AAnswer) { return QString::fromUtf8(AAnswer.Body); }
    // A contact named Anna, the record the refused changes must leave as it is.
    static THttpAnswer AddAnna(THttpClient& AHttp, const QString& AID) {
        // This is the form of "fields" the server accepts: a JSON array of objects, each with a
        // name and a value. Callers assert status 200, because their later checks mean nothing
        // without this record.
        return AHttp.Post("/record/add",
                          Form({{"CLS", SContact},
                                {"ID", AID},
                                {"fields", QStringLiteral(R"([{"name":"NAME","value":"Anna"}])")}}));
    }
    // The id goes into the query without percent encoding, so it must be plain letters and digits
    // such as F1. A record that does not exist gives an empty array, which the tests use as proof
    // that nothing was stored.
    QJsonArray Contact(THttpClient& AHttp, const QString& AID) const {
        return Records(AHttp.Get("/record/get?CLS=CONTACT&ID=" + AID.toUtf8()));
    }
};

// The parameters docs/API.md gives a path, each with whether it is required (also when it is only
// required without another).
std::vector<std::pair<QString, bool>> DocumentedParameters(const QString& APath) {
    // The path of the reference comes from a macro set by the build, and the text is read anew for
    // every path asked about.
    const QString text = QString::fromUtf8(ReadFile(QStringLiteral(QUORVANE_API_REFERENCE)));
    // The closing backtick and the space keep a path from matching the heading of a longer one
    // that begins the same way.
    const qsizetype at = text.indexOf(QStringLiteral("### `") + APath + QStringLiteral("` "));
    // A path without a heading gives an empty list, which the caller treats as a failure.
    if (at < 0) return {};
    // The section ends at the next heading of the same level. Searching from at + 1 skips the
    // heading just found, and for the last section, where nothing follows, the length -1 makes mid
    // take the rest of the text.
    const qsizetype end = text.indexOf(QStringLiteral("\n### "), at + 1);
    const QString section = text.mid(at, end < 0 ? -1 : end - at);
    std::vector<std::pair<QString, bool>> found;
    // Matches a table row of exactly three cells: the name in backticks, any text, and the
    // requirement. The multiline option lets ^ and $ match at line ends inside the section. A row
    // worded differently is passed over without an error, so a new wording in the third cell has
    // to be added here. For example, "| `ID` | text | without `CLS` |" gives ID and true.
    static const QRegularExpression row(
        QStringLiteral("^\\| `(\\w+)` \\| [^|]+ \\| (yes|no|without `\\w+`) \\|$"),
        QRegularExpression::MultilineOption);
    for (auto match = row.globalMatch(section); match.hasNext();) {
        const QRegularExpressionMatch next = match.next();
        // Required without another parameter is required of a request that never sends the other.
        found.emplace_back(next.captured(1), next.captured(2) != QLatin1String("no"));
    }
    return found;
}

} // namespace

// Compares the reference with the server in both directions. A parameter documented as required
// that the server does without fails the first check, as no refusal names it; one the server
// demands but the reference calls optional fails the second.
TEST_F(AnswersE2ETest, TheReferenceListsTheParametersTheServerRefusesToDoWithout) {
    // A value for each parameter the sample's requests read, so that only the one left out is missing.
    const std::map<QString, QString> values{
        {QStringLiteral("CLS"), SContact},
        {QStringLiteral("CLASS"), SContact},
        {QStringLiteral("ID"), QStringLiteral("P1")},
        {QStringLiteral("fields"), QStringLiteral(R"([{"name":"NAME","value":"Pia"}])")},
        {QStringLiteral("GRANTEE"), SClerkID},
        {QStringLiteral("ACL"), QStringLiteral("clerk:Read")},
        {QStringLiteral("VER"), QStringLiteral("V1")},
        {QStringLiteral("PWD"), QStringLiteral("Some-Pw-1")},
        {QStringLiteral("LANG"), QStringLiteral("en")},
        {QStringLiteral("locks"), QStringLiteral("[]")},
        {QStringLiteral("storage"), QStringLiteral("SYSTEM")},
    };
    // Root is logged in, so a request gets as far as its parameters instead of ending at the
    // login.
    const auto http = Http(RootCredentials());
    for (const char* path : {"/record/add", "/record/edit", "/record/get", "/record/delete", "/record/lock",
                             "/right/grant", "/right/revoke", "/right/read", "/dataclass/add",
                             "/document/files", "/grantee/password/reset", "/grantee/language/change"}) {
        SCOPED_TRACE(path);
        const auto documented = DocumentedParameters(QString::fromLatin1(path));
        // Empty when the heading is absent or no row of its table matches. The assertion ends the
        // whole test, not just this path.
        ASSERT_FALSE(documented.empty());
        QStringList required;
        for (const auto& [name, must] : documented)
            if (must) required << name;
        // Without this, a path with no required parameter would pass the loop below with nothing
        // checked.
        ASSERT_FALSE(required.isEmpty());
        // Builds the form from the required parameters except the named one. With CLS and ID
        // required and ID left out, the body is "CLS=CONTACT". An empty name equals no parameter,
        // so body({}) holds them all.
        const auto body = [&](const QString& AWithout) {
            QByteArray form;
            for (const QString& name : required) {
                if (name == AWithout) continue;
                // A parameter newly documented as required needs an entry in the map above. The
                // failure is recorded without stopping, since a fatal assertion cannot be used in
                // a lambda that returns a value.
                if (!values.count(name)) {
                    ADD_FAILURE() << "no value for " << name.toStdString();
                    continue;
                }
                // Names consist of word characters and need no encoding, but values hold JSON and
                // colons: "clerk:Read" goes out as "clerk%3ARead".
                form += (form.isEmpty() ? "" : "&") + name.toUtf8() + '=' +
                        values.at(name).toUtf8().toPercentEncoding();
            }
            return form;
        };
        // Each required parameter left out is refused by its name.
        for (const QString& name : required) {
            SCOPED_TRACE(name.toStdString());
            const THttpAnswer refused = http->Post(path, body(name));
            EXPECT_EQ(refused.Status, 500);
            EXPECT_TRUE(Text(refused).contains(QStringLiteral("Mandatory parameter %1 is missing").arg(name)))
                << Text(refused).toStdString();
        }
        // With the required ones alone, no parameter the reference calls optional is missed.
        const QString answer = Text(http->Post(path, body({})));
        EXPECT_FALSE(answer.contains(QStringLiteral("Mandatory parameter"))) << answer.toStdString();
    }
}

// Sends four wrong shapes to both add and edit, then reads the records back, so that an error
// answer which still changed something would be noticed.
TEST_F(AnswersE2ETest, FieldValuesThatAreNoListOfPairsAreRefusedAndNothingIsStored) {
    const auto http = Http(RootCredentials());
    ASSERT_EQ(AddAnna(*http, QStringLiteral("F1")).Status, 200);
    // Every form is well-formed JSON, so what is refused is its shape and not its syntax.
    const struct {
        const char* Name;
        QString Fields;
    } forms[] = {
        {"an object of names and values", R"({"NAME":"Bert"})"},
        {"a list of values without names", R"([{"value":"Bert"}])"},
        {"a list of texts", R"(["NAME","Bert"])"},
        {"a text", R"("Bert")"},
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.Name);
        // The add uses an id that does not exist yet and the edit an existing record, so a value
        // that slipped through shows either as a record F2 or as a changed name in F1.
        const THttpAnswer added = http->Post(
            "/record/add", Form({{"CLS", SContact}, {"ID", QStringLiteral("F2")}, {"fields", form.Fields}}));
        EXPECT_EQ(added.Status, 500);
        EXPECT_TRUE(Text(added).contains(SNotAList)) << Text(added).toStdString();
        const THttpAnswer edited = http->Post(
            "/record/edit", Form({{"CLS", SContact}, {"ID", QStringLiteral("F1")}, {"fields", form.Fields}}));
        EXPECT_EQ(edited.Status, 500);
        EXPECT_TRUE(Text(edited).contains(SNotAList)) << Text(edited).toStdString();
    }
    EXPECT_TRUE(Contact(*http, QStringLiteral("F2")).isEmpty());
    const QJsonArray kept = Contact(*http, QStringLiteral("F1"));
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept.at(0).toObject().value(QStringLiteral("NAME")).toString(), QStringLiteral("Anna"));

    // The socket protocol reads the same parameter the same way.
    const auto socket = LoggedIn(*Server, QStringLiteral("root"), Server->RootPassword);
    const TRef<TParameters> overSocket = socket->Call(
        QStringLiteral("/record/add"),
        {{"CLS", SContact}, {"ID", QStringLiteral("F3")}, {"fields", QStringLiteral(R"({"NAME":"Cleo"})")}});
    EXPECT_FALSE(Succeeded(*overSocket));
    EXPECT_TRUE(ErrorOf(*overSocket).contains(SNotAList)) << ErrorOf(*overSocket).toStdString();
    EXPECT_TRUE(Contact(*http, QStringLiteral("F3")).isEmpty());

    // A class record's attributes are field values too.
    const THttpAnswer classAdded = http->Post(
        "/dataclass/add",
        Form({{"ID", QStringLiteral("E2E0000000000000000000000000C0F1")},
              {"fields", QStringLiteral(R"({"NAME":"ODD","BASE":"SYS$DATA"})")},
              {"definition",
               ClassDefinition(QStringLiteral("ODD"), Field(0, QStringLiteral("NAME"), "VarString", 10))}}));
    EXPECT_EQ(classAdded.Status, 500);
    EXPECT_TRUE(Text(classAdded).contains(SNotAList)) << Text(classAdded).toStdString();
}

// The same request is made with a class that exists and one that does not. Equal answers show that
// a caller without a login cannot learn from them which classes there are.
TEST_F(AnswersE2ETest, ARequestWithoutALoginIsAskedForOneBeforeAnyClassIsLookedUp) {
    const auto anonymous = Http({});
    const struct {
        const char* Path;
        QByteArray Body;
    } requests[] = {
        {"/record/read", Form({{"CLS", SContact}})},
        {"/record/read", Form({{"CLS", QStringLiteral("NO_SUCH_CLASS")}})},
        {"/record/get", Form({{"CLS", SContact}, {"ID", QStringLiteral("X")}})},
        {"/right/read", Form({{"CLASS", QStringLiteral("NO_SUCH_CLASS")}, {"ID", SClassObjectID}})},
        {"/grantee/read", {}},
        {"/settings/update", Form({{"NAME", QStringLiteral("color")}, {"VAL", QStringLiteral("red")}})},
    };
    for (const auto& request : requests) {
        // The body is part of the trace because /record/read occurs twice and the path alone would
        // not tell which request failed.
        SCOPED_TRACE(request.Path + std::string(" ") + request.Body.toStdString());
        const THttpAnswer answer = anonymous->Post(request.Path, request.Body);
        EXPECT_EQ(answer.Status, 401);
        // Compares the whole body, so any extra detail about the class or record would fail the
        // test.
        EXPECT_EQ(Text(answer).toStdString(), SNeedsLogin.toStdString());
        EXPECT_TRUE(answer.Headers.contains("WWW-Authenticate: Basic")) << answer.Headers.toStdString();
    }
    // What anonymous callers may do stays open to them.
    EXPECT_EQ(anonymous->Get("/keepalive").Status, 200);
    const THttpAnswer page = anonymous->Get("/no-such-page.html");
    EXPECT_EQ(page.Status, 404) << Text(page).toStdString();
    // A logged-in user without the right still hears which right it lacks.
    const THttpAnswer clerk =
        Http((SClerk + u':' + SClerkPassword).toUtf8())->Post("/record/read", Form({{"CLS", SContact}}));
    // Status 500 instead of 401 separates a missing right from a missing login: logging in again
    // would not help this user.
    EXPECT_EQ(clerk.Status, 500);
    EXPECT_TRUE(Text(clerk).contains(QStringLiteral("'Access' right"))) << Text(clerk).toStdString();
    // The socket protocol asks for a login as it did.
    const auto socket = Server->Client();
    // This client has not logged in, and the socket protocol words its refusal differently from
    // HTTP.
    const TRef<TParameters> overSocket = socket->Call(QStringLiteral("/record/read"), {{"CLS", SContact}});
    EXPECT_TRUE(ErrorOf(*overSocket).contains(QStringLiteral("you must log in first")))
        << ErrorOf(*overSocket).toStdString();
}

TEST_F(AnswersE2ETest, ARefusedFormLoginAnswers401AsARefusedBasicLoginDoes) {
    // Here the credentials travel with the client's request as Basic login; the form login below
    // uses a client without any and puts them in the body.
    const THttpAnswer basic = Http((SClerk + QStringLiteral(":Wrong-Pw-1")).toUtf8())->Post("/login");
    const THttpAnswer form =
        Http({})->Post("/login", Form({{"username", SClerk}, {"password", QStringLiteral("Wrong-Pw-2")}}));
    EXPECT_EQ(basic.Status, 401);
    EXPECT_EQ(form.Status, 401);
    // The fixed text is checked first; the comparison after it then ties the Basic answer to the
    // same words.
    EXPECT_EQ(Text(form).toStdString(), "\"You entered the wrong password or user name!\"");
    EXPECT_EQ(Text(form).toStdString(), Text(basic).toStdString());
    // Only the Basic refusal asks for Basic again: a form's page shows the text itself.
    EXPECT_TRUE(basic.Headers.contains("WWW-Authenticate: Basic")) << basic.Headers.toStdString();
    EXPECT_FALSE(form.Headers.contains("WWW-Authenticate")) << form.Headers.toStdString();
    // The right password still logs in, on the same kind of request.
    const THttpAnswer right =
        Http({})->Post("/login", Form({{"username", SClerk}, {"password", SClerkPassword}}));
    EXPECT_EQ(right.Status, 200) << Text(right).toStdString();
    EXPECT_TRUE(right.Json().value(QStringLiteral("loginSuccess")).toBool()) << Text(right).toStdString();
}

// Runs five bad dates through add and edit over both protocols, twenty requests in all, and
// expects the same text naming field and class from each.
TEST_F(AnswersE2ETest, ADateThatDoesNotConvertNamesItsFieldAndClassOverBothProtocols) {
    const auto http = Http(RootCredentials());
    const auto socket = LoggedIn(*Server, QStringLiteral("root"), Server->RootPassword);
    ASSERT_EQ(AddAnna(*http, QStringLiteral("T1")).Status, 200);
    const QString where = QStringLiteral("Value of BORN in CONTACT is not a date");
    // Born is pasted into the JSON as it stands, so the quotes inside the raw strings are part of
    // the value sent.
    const struct {
        const char* Name;
        QString Born;
    } dates[] = {
        {"a local form", R"("01/05/1990")"},
        {"no date at all", R"("soon")"},
        {"a typed date that is none", R"({"type":"date","value":"soon"})"},
        {"a typed date out of the calendar", R"({"type":"date","value":"1990-13-45T00:00:00.000Z"})"},
        {"a number for a date", R"(true)"},
    };
    for (const auto& date : dates) {
        SCOPED_TRACE(date.Name);
        // For "soon" this gives [{"name":"NAME","value":"Bert"},{"name":"BORN","value":"soon"}].
        // The valid NAME comes first, so the checks at the end also show that a bad date keeps the
        // good field from being stored.
        const QString fields =
            QStringLiteral(R"([{"name":"NAME","value":"Bert"},{"name":"BORN","value":%1}])").arg(date.Born);
        for (const char* path : {"/record/add", "/record/edit"}) {
            SCOPED_TRACE(path);
            // Adding needs an id that is free, editing one that exists. As the add over HTTP must
            // be refused, T2 is still free when the socket repeats it.
            const QString id = QLatin1String(path) == QLatin1String("/record/add") ? QStringLiteral("T2")
                                                                                   : QStringLiteral("T1");
            const THttpAnswer overHttp =
                http->Post(path, Form({{"CLS", SContact}, {"ID", id}, {"fields", fields}}));
            EXPECT_EQ(overHttp.Status, 500);
            EXPECT_TRUE(Text(overHttp).contains(where)) << Text(overHttp).toStdString();
            const TRef<TParameters> overSocket =
                socket->Call(QString::fromLatin1(path), {{"CLS", SContact}, {"ID", id}, {"fields", fields}});
            EXPECT_FALSE(Succeeded(*overSocket));
            EXPECT_TRUE(ErrorOf(*overSocket).contains(where)) << ErrorOf(*overSocket).toStdString();
        }
    }
    EXPECT_TRUE(Contact(*http, QStringLiteral("T2")).isEmpty());
    // If T1 were gone, at(0) would give an undefined value and the name would be empty, so a lost
    // record fails here as well as a changed one.
    EXPECT_EQ(Contact(*http, QStringLiteral("T1")).at(0).toObject().value(QStringLiteral("NAME")).toString(),
              QStringLiteral("Anna"));
}

// The report of a missing translation on the real script engine: the warning reaches the context's
// error callback with the add-localization action, and the action, run, adds the text in every
// language over a script double of the translation class.
#include "Client/tests/ClientRecordingSession.h"
#include "Client/v8/v8.Objects.h"
#include "Client/tests/v8TestSupport.h"

#include "Client/model/Client.Localizations.h"
#include "Client/model/Client.Session.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ClientModelTests;

namespace {

// The translation class as far as the action uses it: distinct languages, a query of three
// conditions joined with "and", new records that save into one list; a save in the language "xx"
// fails.
const char* const SLocalizationDouble = R"js(
globalThis.WhereOperator = { Equal: 0 };
globalThis.logged = [];
Quorvane.logInfo = (text) => globalThis.logged.push(text);
class Query {
  constructor() { this.filters = []; }
  where(field, op, value) { this.filters.push([field, op, value]); return this; }
  get and() { return this; }
  select() {
    return Localization.rows.filter((r) => this.filters.every(([f, op, v]) => op === WhereOperator.Equal && r[f] === v));
  }
}
globalThis.Localization = class Localization {
  // The field objects, each standing for its member.
  static textObject = 'textObject';
  static textId = 'textId';
  static language = 'language';
  static rows = [];
  static selectDistinct(field) {
    const seen = [];
    for (const r of Localization.rows) if (!seen.some((s) => s[field] === r[field])) seen.push(r);
    return seen;
  }
  static where(field, op, value) { return new Query().where(field, op, value); }
  save() {
    if (this.language === 'xx') throw new Error('no such language');
    Localization.rows.push(this);
  }
};
function row(language, textObject, textId) {
  const r = new Localization();
  Object.assign(r, { language, textObject, textId, text: textId, valid: true });
  Localization.rows.push(r);
}
row('de-AT', 'OTHER', 'x');
row('fr-FR', 'OTHER', 'y');
row('xx', 'OTHER', 'z');
)js";

// Runs an engine with one context whose error callback collects what is reported. Reports and
// Actions grow together, one entry each per error, so Actions[0] belongs to Reports[0]. A test
// looks up a missing text to cause a report, calls the collected action and then reads the state
// of the script double back through Eval.
class LocalizationsV8Test : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder has to exist, since canonicalPath() below gives an empty string for a path
        // that does not.
        ASSERT_TRUE(fRootDir.isValid());
        fSession = std::make_unique<TSession>(fServer.get());
        fEngine = std::make_unique<Tv8Engine>(nullptr, [](Tv8Context*, const QString&, TClassTemplate*) {},
                                              fSession.get());
        fProduct.Publish(*fEngine, QDir(fRootDir.path()).canonicalPath());
        fEngine->ExportClasses();
        // Keeps the kind and the text as "kind|text", and the action as a counted reference so
        // that a test can call it after the callback has returned.
        fContext = fEngine->NewContext(false, [this](TErrorData* AError) {
            Reports << QStringLiteral("%1|%2").arg(AError->_kind).arg(QString::fromUtf16(AError->_error));
            Actions.push_back(TTypeHelper::VariantAsInterface<ICallable>(VarDataToVariant(AError->_action_handler)));
        });
        // The context and the flag together switch the reporting on; with either one absent a
        // missing text stays silent.
        fSession->_js_context = fContext;
        fSession->fLogLocalizations = true;
        // Evaluated once the context is complete, because the script assigns Quorvane.logInfo and
        // needs that object to be there already.
        fContext->Eval<TVoid>(QStringLiteral("double.js"), QString::fromUtf8(SLocalizationDouble));
        fSet = TRef<TLocalizations>(new TLocalizations(fSession.get(), nullptr));
    }
    // The order matters. The collected actions belong to the script and are dropped before their
    // context is released, the session lets go of its context pointer, and the engine is destroyed
    // before the session it was given.
    void TearDown() override {
        Actions.clear();
        fSet = nullptr;
        fSession->_js_context = nullptr;
        for (const auto& context : fEngine->Contexts()) context->ReleaseContext();
        fProduct.Release();
        fEngine->Destroy();
        fEngine.reset();
        fSession.reset();
    }
    // Lists the CONTACT rows as language:id:text:valid in the order they were saved. The rows
    // under OTHER only make languages known and are filtered out.
    QString Rows() {
        return fContext->Eval<QString>(
            QStringLiteral("rows.js"),
            QStringLiteral("Localization.rows.filter((r) => r.textObject === 'CONTACT')"
                           ".map((r) => [r.language, r.textId, r.text, r.valid].join(':')).join(',')"));
    }

    QTemporaryDir fRootDir;
    TRef<TRecordingSession> fServer{new TRecordingSession()};
    std::unique_ptr<TSession> fSession;
    TProductDouble fProduct;
    std::unique_ptr<Tv8Engine> fEngine;
    // A bare pointer: the context is among those the engine lists, and TearDown releases it there.
    Tv8Context* fContext = nullptr;
    TRef<TLocalizations> fSet;
    QStringList Reports;
    std::vector<TRef<ICallable>> Actions;
};

// The expected languages follow from the double's rows: de-AT, fr-FR and xx are found there, and
// en-US is added although no row has it.
TEST_F(LocalizationsV8Test, TheReportCarriesAnActionThatAddsTheTextInEveryLanguage) {
    TObjectLocalization* contact = fSet->ForObject(QStringLiteral("CONTACT"));
    EXPECT_EQ(contact->Get(QStringLiteral("Street")), QStringLiteral("Street"));
    EXPECT_EQ(contact->Get(QStringLiteral("Street")), QStringLiteral("Street"));
    ASSERT_EQ(Reports.size(), 1) << "once per text and object";
    EXPECT_EQ(Reports[0], QStringLiteral("1|CONTACT resource string 'Street' does not have translation. Double-click "
                                         "to add localization. Use Localization app to translate it."));
    ASSERT_TRUE(Actions[0]) << "the warning's action is the script's";
    // True although the save for "xx" threw: a single failing language is caught within the loop
    // and does not fail the run.
    EXPECT_TRUE(Actions[0]->Call0().AsBoolean());
    // Each known language and en-US, the text as its own translation, not valid; the failing
    // language is logged and the others go on.
    EXPECT_EQ(Rows(), QStringLiteral("de-AT:Street:Street:false,fr-FR:Street:Street:false,en-US:Street:Street:false"));
    // The log holds exactly one line, so the other three saves went through without a message.
    EXPECT_EQ(fContext->Eval<QString>(QStringLiteral("logged.js"), QStringLiteral("logged.join('|')")),
              QStringLiteral("Cannot add the xx translation of 'Street' (CONTACT): Error: no such language"));
    // With an en-US entry present, running it again adds nothing.
    EXPECT_TRUE(Actions[0]->Call0().AsBoolean());
    EXPECT_EQ(Rows(), QStringLiteral("de-AT:Street:Street:false,fr-FR:Street:Street:false,en-US:Street:Street:false"));
}

TEST_F(LocalizationsV8Test, AFailureOutsideTheLoopIsLogged) {
    // Replaces the method after the double is loaded, so the action meets the error when it asks
    // for the languages, before it has tried to save in one.
    fContext->Eval<TVoid>(QStringLiteral("break.js"),
                          QStringLiteral("Localization.selectDistinct = () => { throw new Error('offline'); };"));
    // Called only to cause the report; the returned text is of no interest here.
    fSet->ForObject(QStringLiteral("CONTACT"))->Get(QStringLiteral("City"));
    ASSERT_EQ(Actions.size(), 1u);
    ASSERT_TRUE(Actions[0]);
    // With the list of languages out of reach the whole run fails and the answer is false. The
    // script error is caught and logged instead of reaching the caller, and the message speaks of
    // the translations as a whole, without naming a language.
    EXPECT_FALSE(Actions[0]->Call0().AsBoolean());
    EXPECT_EQ(fContext->Eval<QString>(QStringLiteral("logged.js"), QStringLiteral("logged.join('|')")),
              QStringLiteral("Cannot add the translations of 'City' (CONTACT): Error: offline"));
}

} // namespace

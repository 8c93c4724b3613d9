// The script binding of the model's tests: installed while it lives, it journals what the model
// asks of it ("Eval <name>", "Call <member>", "MakeStrong <object>", "MakeWeak <object>") into a
// list of its own or one the test gives (a recording session's, so that script steps and requests
// stand in one order), keeps each evaluated text and each error report, and answers evaluations
// and calls as the test says (Null unless told; a refusal text makes evaluations raise).
#pragma once

#include "Common/Common.Classes.h"
#include "Common/Common.Exception.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <map>

namespace ClientModelTests {

class TTestScriptBinding final : public IScriptBinding {
    QStringList fOwnJournal; // before Calls, which may name it

public:
    explicit TTestScriptBinding(QStringList* AJournal = nullptr) : Calls(AJournal ? *AJournal : fOwnJournal) {
        SetScriptBinding(this);
    }
    ~TTestScriptBinding() override { SetScriptBinding(nullptr); }
    TTestScriptBinding(const TTestScriptBinding&) = delete;
    TTestScriptBinding& operator=(const TTestScriptBinding&) = delete;

    QStringList& Calls;
    // The evaluated texts, in order.
    QStringList Texts;
    // Each report as "<kind>|<text>|<type of the action>".
    QStringList Reports;
    // When set, every evaluation raises this text (after being journalled).
    QString EvalRefusal;
    // The answers of an evaluation and of a call; Null without them.
    std::function<TVariant(const QString& AName, const QString& AText)> OnEval;
    std::function<TVariant(const QString& AMember)> OnCall;
    // The names the journal gives objects made strong or weak ("?" for others).
    std::map<Tv8Object*, QString> Names;

    bool FunctionExists(Tv8Object*, const QString&) override { return false; }
    TVariant Get(Tv8Object*, const QString&) override { return TVariant::Null(); }
    void Set(Tv8Object*, const QString&, const TVariant&) override {}
    TVariant Call(Tv8Object*, const QString& AName, const TVariantArray&, TSuccessCallback<TVariant>,
                  TErrorCallback) override {
        Calls << QStringLiteral("Call ") + AName;
        return OnCall ? OnCall(AName) : TVariant::Null();
    }
    void MakeStrong(Tv8Object* AObject) override { Calls << QStringLiteral("MakeStrong ") + Name(AObject); }
    void MakeWeak(Tv8Object* AObject) override { Calls << QStringLiteral("MakeWeak ") + Name(AObject); }
    void Seal(Tv8Object*) override {}
    TVariant Eval(TObject*, const QString& AName, const QString& AText, TSuccessCallback<TVariant>,
                  TErrorCallback) override {
        Calls << QStringLiteral("Eval ") + AName;
        Texts << AText;
        if (!EvalRefusal.isEmpty()) throw Exception(EvalRefusal);
        return OnEval ? OnEval(AName, AText) : TVariant::Null();
    }
    void ReportError(TObject*, TErrorData* AError) override {
        Reports << QStringLiteral("%1|%2|%3")
                       .arg(AError->_kind)
                       .arg(QString::fromUtf16(AError->_error))
                       .arg(AError->_action_handler.VType);
    }
    // The evaluations journalled so far.
    qsizetype Evaluations() const {
        return std::count_if(Calls.begin(), Calls.end(),
                             [](const QString& ALine) { return ALine.startsWith(u"Eval "); });
    }

private:
    QString Name(Tv8Object* AObject) const {
        const auto found = Names.find(AObject);
        return found == Names.end() ? QStringLiteral("?") : found->second;
    }
};

} // namespace ClientModelTests

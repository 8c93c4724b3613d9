// Tests of the server messages: the text form and its reading, damaged texts that keep the message,
// delivery to each subscriber once.
#include "Common/Common.ServerMessage.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

// Writes server messages to JSON and reads them back, checks that a text that cannot be read
// leaves the message as it was, and sends messages through a dispatcher to listeners that log
// them. The listeners share one log, which so shows who was reached and in which order. PrintTo
// gives QString values readable output in a failed check; Google Test finds it through the type of
// the argument, which is why it stands in the global namespace beside QString.
static void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

TEST(ServerMessage, TextLeavesOutEmptyMembersAndReadsBack) {
    const TRef<TServerMessage> text(new TServerMessage(ServerMessageText, QStringLiteral("x")));
    EXPECT_EQ(text->ToString(), QStringLiteral(R"({"_type":100002,"_message":"x"})"));
    const TRef<TServerMessage> back(new TServerMessage);
    back->FromString(text->ToString());
    EXPECT_EQ(back->Type(), ServerMessageText);
    EXPECT_EQ(back->Message(), QStringLiteral("x"));
    EXPECT_EQ(back->Params()->Count(), 0);

    const TRef<TServerMessage> empty(new TServerMessage);
    EXPECT_EQ(empty->ToString(), QStringLiteral("{}"));

    const TRef<TServerMessage> withParams(new TServerMessage(ServerMessageSessionEnded, QString()));
    withParams->Params()->Add(QStringLiteral("from"), TVariant(QStringLiteral("ann")));
    withParams->Params()->Add(QStringLiteral("n"), TVariant(int32_t(7)));
    // The same name again replaces the value but keeps the place: the text has "from" with "bob"
    // first, and two parameters instead of three.
    withParams->Params()->Add(QStringLiteral("from"), TVariant(QStringLiteral("bob")));
    const QString s = withParams->ToString();
    EXPECT_EQ(s, QStringLiteral(R"({"_type":100001,"_params":[{"name":"from","value":"bob"},)"
                                R"({"name":"n","value":7}]})"));
    // The target still holds type 100002 and the message "x" from the first read, so this read
    // must also clear the message that the text leaves out.
    back->FromString(s);
    EXPECT_EQ(back->Type(), ServerMessageSessionEnded);
    EXPECT_EQ(back->Message(), QString());
    ASSERT_EQ(back->Params()->Count(), 2);
    EXPECT_EQ(back->Params()->Value(QStringLiteral("FROM")).AsString(), QStringLiteral("bob"));
    EXPECT_EQ(back->Params()->Value(QStringLiteral("n")).AsInteger(), 7);
}

TEST(ServerMessage, MissingMembersResetAndTheListStaysTheSameObject) {
    const TRef<TServerMessage> msg(new TServerMessage(ServerMessageText, QStringLiteral("hello")));
    msg->Params()->Add(QStringLiteral("a"), TVariant(int32_t(1)));
    // Held across the reads: whoever keeps the list must see the new contents, so reading has to
    // refill this object and not put another in its place.
    const TRef<IParameters> held = msg->Params();

    // Unknown members are ignored, missing ones reset.
    msg->FromString(QStringLiteral(R"({"other":1,"_message":"m"})"));
    EXPECT_EQ(msg->Type(), 0u);
    EXPECT_EQ(msg->Message(), QStringLiteral("m"));
    EXPECT_EQ(held->Count(), 0);
    EXPECT_EQ(msg->Params().get(), held.get());

    msg->FromString(QStringLiteral(R"({"_params":[{"name":"b","value":"2"}]})"));
    EXPECT_EQ(msg->Message(), QString());
    ASSERT_EQ(held->Count(), 1);
    EXPECT_EQ(held->Value(QStringLiteral("b")).AsString(), QStringLiteral("2"));
}

TEST(ServerMessage, DamagedTextRaisesAndKeepsTheMessage) {
    const TRef<TServerMessage> msg(new TServerMessage(ServerMessageText, QStringLiteral("keep")));
    msg->Params()->Add(QStringLiteral("a"), TVariant(int32_t(1)));
    // Not JSON, cut off after a member, an array instead of an object, a type that is no number,
    // and nothing at all. The cut one names type 5 before it ends, so the type check below fails
    // if values are taken over before the whole text has been read.
    for (const char* bad : {"not json", R"({"_type":5,)", "[1,2]", R"({"_type":"five"})", ""}) {
        EXPECT_THROW(msg->FromString(QString::fromLatin1(bad)), Exception) << bad;
        EXPECT_EQ(msg->Type(), ServerMessageText) << bad;
        EXPECT_EQ(msg->Message(), QStringLiteral("keep")) << bad;
        EXPECT_EQ(msg->Params()->Count(), 1) << bad;
    }
}

// A subscriber that records what reaches it, and may act from its handler.
class TListener : public TInterfacedObject, public virtual IOnServerMessage {
public:
    TListener(std::vector<QString>& log, QString name) : fLog(log), fName(std::move(name)) {}
    void OnServerMessage(ISession*, IServerMessage* AMsg) override {
        fLog.push_back(fName + u':' + AMsg->Message());
        if (fOnMessage) fOnMessage();
    }
    std::vector<QString>& fLog;
    QString fName;
    std::function<void()> fOnMessage;
};

// Subscribes to the dispatcher without wanting server messages.
class TOtherSubscriber : public TInterfacedObject {};

TEST(SessionEventDispatcher, DeliversOnceToEachSubscriberInOrder) {
    std::vector<QString> log;
    const TRef<TSessionEventDispatcher> dispatcher(new TSessionEventDispatcher);
    const TRef<TListener> a(new TListener(log, QStringLiteral("a")));
    const TRef<TListener> b(new TListener(log, QStringLiteral("b")));
    const TRef<TOtherSubscriber> other(new TOtherSubscriber);

    dispatcher->Subscribe(b.get());
    dispatcher->Subscribe(other.get());
    dispatcher->Subscribe(a.get());
    dispatcher->Subscribe(b.get());
    dispatcher->Subscribe(nullptr);
    // The repeated subscriber counts once and null not at all; the one that takes no messages
    // still counts.
    EXPECT_EQ(dispatcher->Count(), 3);

    const TRef<TServerMessage> msg(new TServerMessage(ServerMessageText, QStringLiteral("1")));
    dispatcher->DoServerMessage(msg.get());
    EXPECT_EQ(log, (std::vector<QString>{QStringLiteral("b:1"), QStringLiteral("a:1")}));

    // A handler that unsubscribes itself and another: the message still reaches everyone it was
    // sent to; the next one reaches only who is left.
    log.clear();
    // This listener comes first in the list, so it removes itself and another while the last one
    // is still waiting for the message; the delivery must not lose its place when the list
    // shrinks.
    b->fOnMessage = [&] {
        dispatcher->Unsubscribe(b.get());
        dispatcher->Unsubscribe(other.get());
    };
    dispatcher->DoServerMessage(msg.get());
    EXPECT_EQ(log, (std::vector<QString>{QStringLiteral("b:1"), QStringLiteral("a:1")}));
    log.clear();
    dispatcher->DoServerMessage(msg.get());
    EXPECT_EQ(log, (std::vector<QString>{QStringLiteral("a:1")}));
    EXPECT_EQ(dispatcher->Count(), 1);

    // The subscriber list holds its references: a subscriber lives while it is subscribed.
    EXPECT_EQ(a->RefCount(), 2);
    // Of the two references one is the local variable's and the other the dispatcher's; ending the
    // subscription must give back exactly that one.
    dispatcher->Unsubscribe(a.get());
    EXPECT_EQ(a->RefCount(), 1);
}

} // namespace

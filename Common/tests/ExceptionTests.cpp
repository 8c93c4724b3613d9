// Tests of the error classes' text form: the data lines, registered classes raised again with their
// data, plain and malformed texts.
#include "Common/Common.Exception.h"
#include "Common/Common.Parameters.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <iterator>

#include <functional>
#include <ostream>

static void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

// The transfer error of the wire protocol as its unit declares it.
QV_BASE_ERROR(ETestTransferError, EBaseError)

namespace {

const QString Sep = QStringLiteral("###\r\n");

// Runs the call and hands the error it raised (of exactly type E) to the check.
template <class E>
void ExpectRaised(const std::function<void()>& call, const std::function<void(const E&)>& check) {
    try {
        call();
        ADD_FAILURE() << "nothing raised";
    } catch (const E& e) {
        EXPECT_STREQ(e.ClassName(), E().ClassName());
        check(e);
    } catch (const std::exception& e) {
        ADD_FAILURE() << "raised " << e.what();
    }
}

EServerError SampleError() {
    return EServerError(QStringLiteral("TStorage"), QStringLiteral("Commit"), 17, esError,
                        QStringLiteral("Commit failed"));
}

TEST(BaseError, DataTextHasTheSevenLines) {
    const EServerError e = SampleError();
    EXPECT_EQ(e.Message(), QStringLiteral("Commit failed"));
    const QString module = e.Module();
    EXPECT_TRUE(QFileInfo(module).isAbsolute()) << module.toStdString();
    EXPECT_TRUE(QFileInfo::exists(module)) << module.toStdString();
    EXPECT_EQ(e.DataText(), QStringLiteral("ExceptionClass=EServerError") + Sep + QStringLiteral("Module=") +
                                module + Sep + QStringLiteral("Class=TStorage") + Sep +
                                QStringLiteral("Method=Commit") + Sep + QStringLiteral("ErrorCode=17") + Sep +
                                QStringLiteral("Severity=esError") + Sep +
                                QStringLiteral("Description=Commit failed") + Sep);
    EXPECT_EQ(e.Class_(), QStringLiteral("TStorage"));
    EXPECT_EQ(e.Description(), QStringLiteral("Commit failed"));
}

TEST(BaseError, ClassLineNamesTheMostDerivedClassAndArgumentsAreFormatted) {
    const EExclusivelyLockError e(QStringLiteral("TRecord"), QStringLiteral("Edit"), -5, esWarning,
                                  QStringLiteral("Record %s is locked by %s (%d)"), QStringLiteral("42"),
                                  QStringLiteral("anna"), 3);
    EXPECT_EQ(e.Message(), QStringLiteral("Record 42 is locked by anna (3)"));
    ASSERT_NE(e.Data(), nullptr);
    EXPECT_EQ((*e.Data())[0], QStringLiteral("ExceptionClass=EExclusivelyLockError"));
    EXPECT_EQ(e.ErrorCode(), QStringLiteral("-5"));
    EXPECT_EQ(e.Severity(), esWarning);

    const EBaseError base(QString(), QString(), 0, esInfo, QString());
    EXPECT_EQ((*base.Data())[0], QStringLiteral("ExceptionClass=EBaseError"));
}

TEST(BaseError, PlainMessagesHaveNoDataLines) {
    const EClientError e = EClientError::CreateFmt(QStringLiteral("%d rows"), 3);
    EXPECT_EQ(e.Message(), QStringLiteral("3 rows"));
    EXPECT_EQ(e.Data(), nullptr);
    EXPECT_EQ(e.DataText(), QString());
    EXPECT_EQ(e.Module(), QString());
    EXPECT_EQ(e.Severity(), TErrorSeverity(-1));

    const ExceptionWithCode coded(QStringLiteral("Not found"), 404);
    EXPECT_EQ(coded.Message(), QStringLiteral("Not found"));
    EXPECT_EQ(coded.Code, 404);
}

TEST(RaiseException, RegisteredClassComesBackWithItsData) {
    const QString text = SampleError().DataText();
    ExpectRaised<EServerError>([&] { EBaseError::RaiseException(text); },
                               [](const EServerError& e) {
                                   EXPECT_EQ(e.Message(), QStringLiteral("Commit failed"));
                                   EXPECT_EQ(e.Method(), QStringLiteral("Commit"));
                                   EXPECT_EQ(e.ErrorCode(), QStringLiteral("17"));
                                   EXPECT_EQ(e.Severity(), esError);
                                   ASSERT_NE(e.Data(), nullptr);
                                   EXPECT_EQ(e.Data()->Count(), 7);
                                   EXPECT_EQ(e.DataText(), SampleError().DataText());
                               });
    // The name of the line and the class name may be written in any case.
    QString other = text;
    other.replace(QStringLiteral("ExceptionClass=EServerError"),
                  QStringLiteral("exceptionCLASS=eservererror"));
    ExpectRaised<EServerError>(
        [&] { EBaseError::RaiseException(other); },
        [](const EServerError& e) { EXPECT_EQ(e.Method(), QStringLiteral("Commit")); });
}

TEST(RaiseException, UnregisteredOrPlainTextsBecomePlainErrors) {
    const EExclusivelyLockError locked(QStringLiteral("TRecord"), QStringLiteral("Edit"), 1, esInfo,
                                       QStringLiteral("Locked"));
    QString expected = locked.DataText();
    expected.replace(Sep, QStringLiteral("\r\n"));
    const struct {
        QString text;
        QString message;
    } cases[] = {
        {locked.DataText(), expected},
        {QStringLiteral("Disk full"), QStringLiteral("Disk full\r\n")},
        {QString(), QString()},
        {QStringLiteral("ExceptionClass=") + Sep + QStringLiteral("Description=x") + Sep,
         QStringLiteral("ExceptionClass=\r\nDescription=x\r\n")},
        {QStringLiteral("a\r\nb"), QStringLiteral("a\r\nb\r\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "row " << (&c - &*std::begin(cases)));
        ExpectRaised<Exception>([&] { EBaseError::RaiseException(c.text); },
                                [&](const Exception& e) { EXPECT_EQ(e.Message(), c.message); });
    }
}

TEST(RaiseException, MalformedDataOfARegisteredClassKeepsItsText) {
    // Names a registered class, but its lines are not an error's seven.
    const QString text =
        QStringLiteral("ExceptionClass=EClientError") + Sep + QStringLiteral("no such line") + Sep;
    ExpectRaised<EClientError>(
        [&] { EBaseError::RaiseException(text); },
        [](const EClientError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("ExceptionClass=EClientError\r\nno such line\r\n"));
            EXPECT_EQ(e.Severity(), TErrorSeverity(-1));
            EXPECT_EQ(e.ErrorCode(), QString());
        });
    // An unknown severity name reads as -1, not as an error.
    QString badSeverity = SampleError().DataText();
    badSeverity.replace(QStringLiteral("Severity=esError"), QStringLiteral("Severity=esFatal"));
    ExpectRaised<EServerError>([&] { EBaseError::RaiseException(badSeverity); },
                               [](const EServerError& e) { EXPECT_EQ(e.Severity(), TErrorSeverity(-1)); });
}

TEST(RaiseException, ClassesRegisteredLaterAreFoundAndTwiceIsHarmless) {
    const ETestTransferError transfer(QStringLiteral("TRequest"), QStringLiteral("Read"), 3, esCritical,
                                      QStringLiteral("Broken frame"));
    ExpectRaised<Exception>([&] { EBaseError::RaiseException(transfer.DataText()); },
                            [](const Exception&) {});

    EBaseError::RegisterException<ETestTransferError>();
    EBaseError::RegisterException<ETestTransferError>();
    EBaseError::RegisterException<EServerError>();
    ExpectRaised<ETestTransferError>([&] { EBaseError::RaiseException(transfer.DataText()); },
                                     [](const ETestTransferError& e) {
                                         EXPECT_EQ(e.Message(), QStringLiteral("Broken frame"));
                                         EXPECT_EQ(e.Severity(), esCritical);
                                     });
    ExpectRaised<EServerError>([] { EBaseError::RaiseException(SampleError().DataText()); },
                               [](const EServerError&) {});
}

TEST(RequestErrorPath, ServerSendsOnlyTheMessageAndClientRaisesItPlain) {
    TParameters results;
    SetRequestError(results, SampleError());
    EXPECT_FALSE(results.Value(QStringLiteral("success")).AsBoolean());
    EXPECT_EQ(results.Value(QStringLiteral("error")).AsString(), QStringLiteral("Commit failed"));

    // As the response travels.
    TParameters received;
    received.FromString(results.ToString(SerializeWriteOptions));
    ExpectRaised<Exception>(
        [&] { CheckRequestResults(received); },
        [](const Exception& e) { EXPECT_EQ(e.Message(), QStringLiteral("Commit failed\r\n")); });

    TParameters fine;
    EXPECT_NO_THROW(CheckRequestResults(fine));
    fine.Add(QStringLiteral("success"), TVariant(true));
    EXPECT_NO_THROW(CheckRequestResults(fine));

    TParameters noText;
    noText.Add(QStringLiteral("success"), TVariant(false));
    ExpectRaised<Exception>([&] { CheckRequestResults(noText); },
                            [](const Exception& e) {
                                EXPECT_EQ(e.Message(),
                                          QStringLiteral("Mandatory parameter error is missing"));
                            });
}

TEST(RequestErrorPath, ARightTheServerRefusesComesBackAsAccessDeniedWithTheServersText) {
    const struct {
        const char* error;
        bool refused;
    } rows[] = {
        {"You do not have 'Access' right granted on Contacts", true},
        {"You do not have 'Change Secrets, Delete' right granted on secret: Vault", true},
        {"Right 'fa' is not defined for Letters", true},
        {"Commit failed", false},
        {"Someone said: You do not have 'Access' right granted on Contacts", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.error);
        TParameters results;
        SetRequestError(results, Exception(QLatin1String(row.error)));
        TParameters received;
        received.FromString(results.ToString(SerializeWriteOptions));
        try {
            CheckRequestResults(received);
            ADD_FAILURE() << "nothing raised";
        } catch (const EAccessDenied& e) {
            EXPECT_TRUE(row.refused);
            EXPECT_EQ(e.Message(), QLatin1String(row.error));
        } catch (const Exception& e) {
            EXPECT_FALSE(row.refused) << e.ClassName();
            EXPECT_EQ(e.Message(), QLatin1String(row.error) + QStringLiteral("\r\n"));
        }
    }
}

TEST(DataLines, TextAndNameLookup) {
    TDataLines lines(Sep);
    lines.SetText(QStringLiteral("A=1###\r\nb=2=3###\r\n###\r\nlast"));
    ASSERT_EQ(lines.Count(), 4);
    EXPECT_EQ(lines[2], QString());
    EXPECT_EQ(lines.Values(u"B"), QStringLiteral("2=3"));
    EXPECT_EQ(lines.Values(u"c"), QString());
    EXPECT_EQ(lines.Text(), QStringLiteral("A=1###\r\nb=2=3###\r\n###\r\nlast###\r\n"));
}

} // namespace

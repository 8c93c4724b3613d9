// A document file signed by the signer of its extension, or converted into another format by a
// converter: both fetch the content first and report their end through the callbacks.
#include "Client.Files.h"

#include "Client.Certificate.h"
#include "Client.Converter.h"
#include "Client.DataRecord.h"
#include "Client.Session.h"

#include "Common.Exception.h"
#include "Common.Utils.h"

#include <QFileInfo>

namespace {

// A format or extension without its leading dots.
QString Bare(const QString& AFormat) {
    // Every leading dot goes: "..pdf" gives "pdf", and a text of dots alone gives an empty one.
    qsizetype i = 0;
    while (i < AFormat.size() && AFormat[i] == u'.') ++i;
    return AFormat.mid(i);
}

bool SameFormat(const QString& A, const QString& B) {
    // ".PDF" and "pdf" count as the same format.
    return Bare(A).compare(Bare(B), Qt::CaseInsensitive) == 0;
}

} // namespace

TSigner* TDocumentFile::GetSigner() const {
    TSigners* signers = fClientSession ? fClientSession->GetSigners() : nullptr;
    // Null covers a missing session, a missing signer list and an extension without a signer;
    // CanSign then answers false and Sign raises.
    return signers ? signers->GetByFileType(GetExt()) : nullptr;
}

bool TDocumentFile::CanSign() const {
    return !ReadOnly() && !IsLink() && GetSigner();
}

void TDocumentFile::Sign(TCertificate* ACertificate, TSuccessCallback<> AOnSuccess, TErrorCallback AOnError) {
    if (IsLink())
        throw EClientError(ClassName(), QStringLiteral("Sign"), -1, esError, QStringLiteral("Cannot sign link to a file!"));
    auto* document = dynamic_cast<TDataRecord*>(fOwner);
    // A new document can be signed without a check-out. An owner that is not a data record fails
    // both tests and raises.
    if (!(document && document->IsNew()) && !(document && document->IsCheckedOutByMe()))
        throw EClientError(ClassName(), QStringLiteral("Sign"), -1, esError,
                           QStringLiteral("Check out the document before signing!"));
    TSigner* signer = GetSigner();
    if (!signer)
        throw EClientError(ClassName(), QStringLiteral("Sign"), -1, esError,
                           Format(QStringLiteral("Signing module %s does not exist in the system"), Bare(GetExt())));
    Retrieve();
    const QString path = Path();
    // The entry stays alive until the signer has answered.
    TRef<TDocumentFile> self(this);
    // The path is both input and output, so the local copy is signed in place, which is why
    // Retrieve comes first.
    signer->Sign(path, path, ACertificate,
                 [self, onSuccess = std::move(AOnSuccess)] {
                     // Flag, signing time and modified mark are set before the caller's callback,
                     // which therefore sees the finished entry. These changes belong to the
                     // success callback alone.
                     self->SetFlags(self->GetFlags() | TDocumentFileFlagBit::ffSigned);
                     const int32_t signTime = self->Field("SDAT");
                     // A negative position means the record has no such field, and the time is
                     // then left out.
                     if (signTime >= 0) self->SetValueByIndex(signTime, TVariant(self->PathLastWriteTime()));
                     self->SetModified(true);
                     if (onSuccess) onSuccess();
                 },
                 std::move(AOnError));
}

void TDocumentFile::Convert(const QString& AFormat, const QString& AOutputPath, TSuccessCallback<> AOnSuccess,
                            TErrorCallback AOnError) {
    if (SameFormat(GetExt(), AFormat)) {
        // The absolute paths are compared without regard to case, so "/a/X.pdf" and "/a/x.pdf"
        // count as one file: nothing is fetched or copied, and success is reported at once.
        if (QFileInfo(AOutputPath).absoluteFilePath().compare(QFileInfo(Path()).absoluteFilePath(),
                                                              Qt::CaseInsensitive) != 0) {
            Retrieve();
            PathCopy(Path(), AOutputPath);
        }
        if (AOnSuccess) AOnSuccess();
        return;
    }
    TConverters* converters = fClientSession ? fClientSession->GetConverters() : nullptr;
    // Without a session or converters the loop runs over an empty list and ends in the exception
    // below.
    for (TConverter* converter : converters ? converters->GetByInFormat(GetExt()) : std::vector<TConverter*>())
        for (const TConverter::TFormat& format : converter->OutFormats()) {
            if (!SameFormat(format.Format, AFormat)) continue;
            // The content is fetched only once a converter offers the format, so an unsupported
            // one costs no transfer.
            Retrieve();
            converter->Convert(Path(), AOutputPath, Bare(AFormat), std::move(AOnSuccess), std::move(AOnError));
            // The first match wins. Leaving here also matters because the callbacks have been
            // moved away and cannot be passed on again.
            return;
        }
    throw Exception(Format(QStringLiteral("No matching converter found to convert %s to %s."), Bare(GetExt()),
                           Bare(AFormat)));
}

// Signing and converting document files through the system's signer and converter apps.
#include "Client/model/Client.Files.h"

#include "Client/model/Client.Certificate.h"
#include "Client/model/Client.Converter.h"
#include "Client/model/Client.Session.h"

#include "Common/Common.Exception.h"
#include "Common/Common.Utils.h"

namespace {

// Strips every dot at the front and no others, so ".pdf" and "..pdf" both give "pdf" and "tar.gz"
// stays as it is; a format of dots alone gives an empty string.
QString WithoutLeadingDots(const QString& AFormat) {
    qsizetype at = 0;
    while (at < AFormat.size() && AFormat[at] == u'.')
        ++at;
    return AFormat.mid(at);
}

} // namespace

TSigner* TDocumentFile::GetSigner() const {
    return fClientSession ? fClientSession->GetSigners()->GetByFileType(GetExt()) : nullptr;
}

// Tells only whether the entry's place and type allow signing. The check-out state is not part of
// it, so Sign can still raise after this returned true.
bool TDocumentFile::CanSign() const {
    const TRecords* list = Records();
    if (ReadOnly() || (list && list->ReadOnly()) || IsLink()) return false;
    return GetSigner() != nullptr;
}

void TDocumentFile::Sign(TCertificate* ACertificate, TSuccessCallback<> AOnSuccess, TErrorCallback AOnError) {
    if (IsLink()) Raise("Sign", QStringLiteral("Cannot sign link to a file!"));
    // Both tests go through the document as direct owner, so entries of a version or a history
    // answer false twice and are refused here too.
    if (!IsDocumentNew() && !IsDocumentCheckedOutByMe())
        Raise("Sign", QStringLiteral("Check out the document before signing!"));
    TSigner* signer = GetSigner();
    if (!signer) Raise("Sign", Format("Signing module %s does not exist in the system", GetExt()));
    // The signer works on the local copy in place, with the same path as input and output, so
    // current content has to be there first.
    Retrieve();
    const QString path = Path();
    // The entry stays alive until the signer reports its end.
    const TRef<TDocumentFile> self(this);
    signer->Sign(
        path, path, ACertificate,
        [self, onSuccess = std::move(AOnSuccess)] {
            self->Quietly("FLAG", TVariant(int32_t(self->GetFlags().setFlag(TDocumentFileFlagBit::ffSigned).toInt())));
            const TDateTime written = self->PathLastWriteTime();
            // The signing time is the write time the signed file ended up with. BeginFilesUpdate
            // compares the two: while they are equal the entry keeps its signed flag and its hash
            // is taken as the signed hash; a later edit moves the file time and drops the flag.
            self->Quietly("SDAT", IsNoDate(written) ? TVariant::Null() : TVariant::FromDate(written));
            self->SetModified(true);
            if (onSuccess) onSuccess();
        },
        std::move(AOnError));
}

std::vector<TConverter*> TDocumentFile::GetConvereters() const {
    return fClientSession ? fClientSession->GetConverters()->GetByInFormat(GetExt()) : std::vector<TConverter*>{};
}

bool TDocumentFile::CanConvert(const QString& AFormat) const {
    for (TConverter* converter : GetConvereters())
        for (const TConverter::TFormat& format : converter->OutFormats())
            if (ClientPlugins::SameFormat(format.Format, AFormat)) return true;
    return false;
}

void TDocumentFile::Convert(const QString& AFormat, const QString& AOutputPath, TSuccessCallback<> AOnSuccess,
                            TErrorCallback AOnError) {
    // The file's own format needs no converter: the content is copied, or nothing is done when the
    // output path is the local copy itself, and success is reported before the call returns.
    if (ClientPlugins::SameFormat(GetExt(), AFormat)) {
        if (AOutputPath.compare(Path(), Qt::CaseInsensitive) != 0) {
            Retrieve();
            PathCopy(Path(), AOutputPath);
        }
        if (AOnSuccess) AOnSuccess();
        return;
    }
    for (TConverter* converter : GetConvereters())
        for (const TConverter::TFormat& format : converter->OutFormats()) {
            if (!ClientPlugins::SameFormat(format.Format, AFormat)) continue;
            Retrieve();
            // The first converter that offers the format gets the job. Both callbacks are moved
            // into this call, so the loop must end here.
            converter->Convert(Path(), AOutputPath, WithoutLeadingDots(AFormat), std::move(AOnSuccess),
                               std::move(AOnError));
            return;
        }
    // Having no converter is raised as an exception to the caller and does not go through
    // AOnError.
    throw Exception(Format("No matching converter found to convert %s to %s.", WithoutLeadingDots(GetExt()),
                           WithoutLeadingDots(AFormat)));
}

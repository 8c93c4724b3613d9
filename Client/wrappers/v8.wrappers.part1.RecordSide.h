// The host work of the record-side script classes: the refusing constructors of classes whose
// objects come from records and lists, the change-log constructor, the built-in grantees of a
// session, the grantee and file-list operations that check their arguments, and the promises of
// signing and converting document files. Each works with the session of the calling context.
// Script thread only.
#pragma once

#include "Client/wrappers/v8.wrappers.classes.h"

#include "Client/model/Client.Files.h"
#include "Client/model/Client.Grantees.h"
#include "Client/model/Client.LogChanges.h"
#include "Client/model/Client.Remarks.h"

#include <QString>

namespace TRemarkJS {
[[noreturn]] TRemark* _new();
} // namespace TRemarkJS

namespace TRemarksJS {
[[noreturn]] TRemarks* _new();
} // namespace TRemarksJS

namespace TLogChangeJS {
// A saved entry of LOG$DEFAULT; RATTRS holds the JSON text of the attributes unless they are null,
// undefined or empty.
TLogChange* _new(Tv8Context* AContext, const QString& AAction, const QString& ALabel, const QString& ARecordClass,
                 const QString& ARecordId, const TVariant& AAttributes);
} // namespace TLogChangeJS

namespace TLogChangesJS {
[[noreturn]] TLogChanges* _new(const QString& AClassName);
} // namespace TLogChangesJS

namespace TGranteeJS {
[[noreturn]] TGrantee* _new();
// The built-in grantees of the calling session, made on first use and kept by the session until
// logout: records of SYS$GRANTEE that are never stored.
TGrantee* _get_admin(Tv8Context* AContext);
TGrantee* _get_everyone(Tv8Context* AContext);
TGrantee* _get_dev(Tv8Context* AContext);
// A group name or a grantee object; anything else is refused.
bool _is_member_of(TGrantee* AGrantee, const TVariant& AGroup);
// Administrators only; nothing for a group; refused for a domain user.
void _reset_password(Tv8Context* AContext, TGrantee* AGrantee, const QString& ANewPassword);
// The grantee record behind a user or group interface; none for anything else.
TGrantee* Of(IGrantee* AGrantee);
} // namespace TGranteeJS

namespace TGranteesJS {
[[noreturn]] TGrantees* _new();
TGrantees* _clone(Tv8Context* AContext, TGrantees* AGrantees);
// A text adds an unsaved grantee of that name, a grantee object a saved copy of it.
TGrantee* _add(TGrantees* AGrantees, const TVariant& ANameOrGrantee, const QString& ALabel);
[[noreturn]] void _delete();
} // namespace TGranteesJS

namespace TDocumentFileJS {
// A file of no document; the path scripts pass is not used.
TDocumentFile* _new(Tv8Context* AContext);
// "folder" for a folder, else "file" and the lower-case extension with its dot.
QString _icon(TDocumentFile* AFile);
// Promises that settle when the signer or converter ends; a failure to start rejects them.
TVariant _sign(Tv8Context* AContext, TDocumentFile* AFile, const TVariant& ACertificate);
TVariant _convert(Tv8Context* AContext, TDocumentFile* AFile, const QString& AFormat, const QString& AOutputPath);
} // namespace TDocumentFileJS

namespace TDocumentFilesJS {
TDocumentFiles* _new(Tv8Context* AContext);
TDocumentFiles* _clone(Tv8Context* AContext, TDocumentFiles* AFiles);
// Another file object, or a path: an absolute path of an existing file adds its content under the
// file's name, any other text adds an entry of that name without content.
TDocumentFile* _add(TDocumentFiles* AFiles, const TVariant& AFileOrPath);
} // namespace TDocumentFilesJS

// The IDE's breakpoints and the contract of a script editor.
#include "desktop/ui/ide/UI.js.ide.breakpoints.h"

TBreakPoint::TBreakPoint(const QString& AId, const QString& AScriptUrl, int32_t AScriptId, int32_t ALineNumber,
                         int32_t AColumnNumber, bool AVerified)
    : id(AId), scriptUrl(AScriptUrl), scriptId(AScriptId), lineNumber(ALineNumber), columnNumber(AColumnNumber),
      verified(AVerified) {}

namespace {

// The wildcard works in one direction: -1 in the lookup takes whatever column is stored, while a
// stored -1 is matched only by a lookup for -1. So a lookup for column 4 passes over it.
bool SameColumn(int32_t AWanted, int32_t AColumn) {
    return AWanted == -1 || AWanted == AColumn;
}

} // namespace

// Breakpoints the debugger has not accepted share the empty id, so an empty AId answers the first
// of those, not none.
TBreakPoint* TBreakPoints::GetById(const QString& AId) const {
    return Find([&](TBreakPoint* ABreakPoint) { return ABreakPoint->id.compare(AId, Qt::CaseInsensitive) == 0; });
}

TBreakPoint* TBreakPoints::Get(const QString& AScriptUrl, int32_t ALineNumber, int32_t AColumnNumber) const {
    return Find([&](TBreakPoint* ABreakPoint) {
        return ABreakPoint->scriptUrl.compare(AScriptUrl, Qt::CaseInsensitive) == 0 &&
               ABreakPoint->lineNumber == ALineNumber && SameColumn(AColumnNumber, ABreakPoint->columnNumber);
    });
}

// Script id -1 is compared like any other number, so it can match an unparsed script's breakpoint
// whatever its URL.
TBreakPoint* TBreakPoints::Get(int32_t AScriptId, int32_t ALineNumber, int32_t AColumnNumber) const {
    return Find([&](TBreakPoint* ABreakPoint) {
        return ABreakPoint->scriptId == AScriptId && ABreakPoint->lineNumber == ALineNumber &&
               SameColumn(AColumnNumber, ABreakPoint->columnNumber);
    });
}

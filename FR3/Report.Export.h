// Prepared pages written to files: PDF (fonts embedded, compressed), one multi-page black-and-white
// TIFF, OpenDocument text (the pages' texts and pictures in reading order with a page break
// between pages: the writer has no positioned layout) and the prepared-report file itself. Each
// raises with the path when the file cannot be written; a report without pages is written as one
// empty A4 page.
#pragma once

#include "FR3/Report.Pages.h"

namespace QuorvaneReports {

void ExportPdf(const TPreparedReport& AReport, const QString& APath);
// One page a directory, 1 bit a pixel, CCITT group 4, at that resolution.
void ExportTiff(const TPreparedReport& AReport, const QString& APath, int ADotsPerInch = 300);
void ExportOdt(const TPreparedReport& AReport, const QString& APath);
void ExportPrepared(const TPreparedReport& AReport, const QString& APath);

} // namespace QuorvaneReports

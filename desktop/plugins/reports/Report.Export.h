// Prepared pages written to files: PDF (fonts embedded, compressed), one multi-page black-and-white
// TIFF, Rich Text (each page a section of its size, its texts and pictures in frames and its lines
// and rectangles in shapes placed where the report placed them) and the prepared-report file
// itself; the office documents are in Report.Office. Each raises with the path when the file
// cannot be written; a report without pages is written as one empty A4 page.
#pragma once

#include "desktop/plugins/reports/Report.Office.h"
#include "desktop/plugins/reports/Report.Pages.h"

namespace QuorvaneReports {

void ExportPdf(const TPreparedReport& AReport, const QString& APath);
// One page a directory, 1 bit a pixel, CCITT group 4, at that resolution.
void ExportTiff(const TPreparedReport& AReport, const QString& APath, int ADotsPerInch = 300);
void ExportRtf(const TPreparedReport& AReport, const QString& APath);
void ExportPrepared(const TPreparedReport& AReport, const QString& APath);

} // namespace QuorvaneReports

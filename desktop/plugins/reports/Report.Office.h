// Prepared pages written as office documents: OpenDocument text with every item in a frame of its
// own, placed on its page where the report placed it; spreadsheets (OpenDocument, the XML
// spreadsheet of 2003, and the binary workbook made from the OpenDocument one by the office suite
// run headless) with the page's texts in a grid of cells whose columns and rows follow the items'
// edges, a page break before each later page, and the pictures over the cells (not in the XML
// spreadsheet, which holds none). Each raises with the path when the file cannot be
// written; a report without pages is written as one empty A4 page.
#pragma once

#include "desktop/plugins/reports/Report.Pages.h"

#include <QStringList>

namespace QuorvaneReports {

void ExportOdt(const TPreparedReport& AReport, const QString& APath);
void ExportOds(const TPreparedReport& AReport, const QString& APath);
void ExportSpreadsheetXml(const TPreparedReport& AReport, const QString& APath);
// Needs soffice on the PATH; without it fails with "Open Office is not installed".
void ExportXls(const TPreparedReport& AReport, const QString& APath);

// A cell of the grid: where an item's top left corner falls, spanning the rows and columns its
// box covers.
struct TSheetCell {
    int Row = 0, Column = 0, RowSpan = 1, ColumnSpan = 1;
    const TPageItem* Item = nullptr;
    // The item's text, with the texts of items whose corner fell into this cell after it.
    QString Text;
};

// A picture over the grid: the cell of its top left corner and where it stands from that cell's
// corner, its size (millimetres, kept in proportion) and its image as PNG.
struct TSheetPicture {
    int Row = 0, Column = 0;
    QRectF Box;
    QByteArray Png;
};

// The pages' texts laid out in one grid: the columns' widths and rows' heights in millimetres,
// the first row of each page, the cells in the order of their rows and columns, and the pictures.
struct TSheetGrid {
    std::vector<double> Columns, Rows;
    std::vector<int> PageRows;
    std::vector<TSheetCell> Cells;
    std::vector<TSheetPicture> Pictures;
};
TSheetGrid SheetGrid(const std::vector<TPreparedPage>& APages);

// The pages to write: the report's, or one empty A4 page when it has none.
std::vector<TPreparedPage> PagesOf(const TPreparedReport& AReport);
// Raises "Cannot write the file <path>" with the reason, if any.
[[noreturn]] void CannotWrite(const QString& APath, const QString& AReason = {});

// Converts the file with soffice, headless and with a profile of its own, into the folder; the
// converted file's path. Raises "Open Office is not installed" without soffice and with the
// suite's failure when it writes nothing.
QString ConvertWithOffice(const QString& ASource, const QString& AFormat, const QString& AFolder);

} // namespace QuorvaneReports

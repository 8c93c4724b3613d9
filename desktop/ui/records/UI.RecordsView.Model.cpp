// The records view's item model over the records in place: its group rows, sorting, filter and
// summaries.
#include "desktop/ui/records/UI.RecordsView.h"

#include "desktop/ui/framework/UI.Editors.h"
#include "desktop/ui/records/UI.RecordsView.Records.h"

#include "Client/model/Client.UISize.h"

#include "Common/Common.Condition.h"
#include "Common/Common.Exception.h"
#include "Common/Common.SysUtils.h"
#include "Common/Common.Utils.h"

#include <QFont>
#include <QItemSelectionModel>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

namespace {

// Model ids: the kind in the low two bits, the group (+1) above them; a detail row (the one child
// of a record row whose level has details) holds its master's record (+1) there.
enum TRowKind : quintptr { rkRecord = 0, rkGroup = 1, rkGroupFooter = 2, rkDetail = 3 };

// Adding 1 lets -1 (no group) be stored as 0, so a record outside groups has id 0. Group 2 as a
// group row gives (3 << 2) | 1 = 13.
quintptr IdOf(TRowKind AKind, int32_t AGroup) {
    return (quintptr(AGroup + 1) << 2) | AKind;
}
TRowKind KindOf(const QModelIndex& AIndex) {
    return TRowKind(AIndex.internalId() & 3);
}
// Undoes IdOf: 13 >> 2 is 3, less 1 is group 2. For a detail row the same number is its master's
// record, not a group.
int32_t GroupOf(const QModelIndex& AIndex) {
    return int32_t(AIndex.internalId() >> 2) - 1;
}

// Numbers and dates compare by value.
bool IsNumber(const TVariant& AValue) {
    return IsNumberVariant(AValue) || AValue.VType() == varDate;
}

// An empty text and the no-date value count as blank just as null does; the filter, the summaries
// and the sort keys rely on this one test.
bool IsBlank(const TVariant& AValue) {
    return VarIsNullOrEmptyOrClear(AValue) || (AValue.IsString() && AValue.AsString().isEmpty()) ||
           (VarIsDate(AValue) && IsNoDate(AValue.RawDouble()));
}

// -1, 0 or 1: numbers (and dates) by value, everything else by text without regard to case.
int Compare(const TVariant& AValue, const QString& AText, const TVariant& AOther) {
    // Both sides must be numbers to compare by value, which puts 9 before 10. If either is a text,
    // the texts decide, and "10" comes before "9".
    if (IsNumber(AValue) && IsNumber(AOther)) {
        const double a = V2Float(AValue), b = V2Float(AOther);
        return a < b ? -1 : (a > b ? 1 : 0);
    }
    // AText is the caller's display text for AValue, so a column with a fixed list is compared by
    // its label and not by the stored value.
    const int c = AText.compare(V2Str(AOther), Qt::CaseInsensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// "%" any run, "_" any one character; the rest as it stands.
QRegularExpression LikePattern(const QString& APattern) {
    // "a_c%" becomes "a.c.*", while a "." in the pattern is escaped and matches only itself.
    QString expression;
    for (const QChar c : APattern) {
        if (c == u'%')
            expression += QStringLiteral(".*");
        else if (c == u'_')
            expression += u'.';
        else
            expression += QRegularExpression::escape(QString(c));
    }
    // Anchoring makes the pattern cover the whole text: "a_c%" matches "abcde" but not "xabc". The
    // dot option lets "%" run across line breaks.
    return QRegularExpression(QRegularExpression::anchoredPattern(expression),
                              QRegularExpression::CaseInsensitiveOption |
                                  QRegularExpression::DotMatchesEverythingOption);
}

// The relative ranges a date falls in, nearest first; their captions name the groups.
constexpr TConditionOperator SRelativeRanges[] = {coToday,     coYesterday,  coTomorrow,  coThisWeek,
                                                  coLastWeek,  coNextWeek,   coThisMonth, coLastMonth,
                                                  coNextMonth, coThisYear,   coLastYear,  coNextYear,
                                                  coUntilToday, coFromToday};

bool InRange(TConditionOperator AOperator, TDateTime ALocal) {
    try {
        // The low end belongs to the range and the high end does not, so a time exactly on the
        // boundary between two adjoining ranges falls in the later one.
        return ALocal >= GetDateTimeLow(AOperator, 0) && ALocal < GetDateTimeHi(AOperator, 0);
    } catch (const std::exception&) {
        // Bounds that cannot be worked out count as "not in range", so neither the filter nor the
        // grouping is stopped by the error.
        return false;
    }
}

// A stored date-time (UTC) as the local calendar sees it; the no-date value for what is none.
TDateTime LocalDate(const TVariant& AValue, bool AConvert) {
    if (IsBlank(AValue) || AValue.IsInterface() || AValue.IsArray()) return NoDate;
    try {
        const TDateTime date = AValue.AsDateTime();
        // Callers ask for the conversion only for dtDateTime columns. Shifting a plain date, which
        // is midnight, by a negative zone offset would move it to the day before.
        return AConvert ? UniversalTimeToLocal(date) : date;
    } catch (const std::exception&) {
        return NoDate;
    }
}

bool IsDateType(TDataClassField::DataType AType) {
    return AType == dtDate || AType == dtDateTime || AType == dtTime;
}

// What one record is ordered by in one column: blanks first, then numbers (and dates) by value,
// then texts without regard to case.
struct TArrangeKey {
    // Grouping compares this text even when Number decides the order, so it is filled for every
    // record that is sorted.
    QString Text;
    double Number = 0;
    // The order of these names is the sort order, as CompareKeys compares ranks first. akText is
    // what remains when SetNumber is not called or finds no number; Number has a meaning only with
    // akNumber.
    enum TRank : uint8_t { akBlank, akNumber, akText } Rank = akText;
};

bool IsNumericType(TDataClassField::DataType AType) {
    // Relies on the declaration order of the data types: whatever is declared between dtInteger
    // and dtFMTBcd counts as numeric.
    return AType >= dtInteger && AType <= dtFMTBcd;
}

// A number or date is ordered by value; so is a numeric column's text that reads as a number.
void SetNumber(TArrangeKey& AKey, const TVariant& AValue, TDataClassField::DataType AType) {
    if (IsBlank(AValue)) {
        AKey.Rank = TArrangeKey::akBlank;
        return;
    }
    if (IsNumber(AValue)) {
        AKey.Number = V2Float(AValue);
        AKey.Rank = TArrangeKey::akNumber;
        return;
    }
    // In a numeric column " 12 " is trimmed and ordered as 12, while "n/a" keeps the text rank and
    // so comes after the numbers.
    if (AValue.IsString() && IsNumericType(AType)) {
        bool ok = false;
        const double number = AValue.AsString().trimmed().toDouble(&ok);
        if (ok) {
            AKey.Number = number;
            AKey.Rank = TArrangeKey::akNumber;
        }
    }
}

int CompareKeys(const TArrangeKey& AKey, const TArrangeKey& AOther) {
    // A different rank settles it before any value is looked at: a blank precedes -5, and -5
    // precedes a text. Two blanks go on to the text comparison below.
    if (AKey.Rank != AOther.Rank) return AKey.Rank < AOther.Rank ? -1 : 1;
    if (AKey.Rank == TArrangeKey::akNumber)
        return AKey.Number < AOther.Number ? -1 : (AKey.Number > AOther.Number ? 1 : 0);
    return AKey.Text.compare(AOther.Text, Qt::CaseInsensitive);
}

} // namespace

TRecordsViewModel::TRecordsViewModel(TDataRecordsView_DataView* ADataView) : fDataView(ADataView) {}

TcxGridTableViewEx* TRecordsViewModel::View() const {
    return fDataView->GridView();
}

// Null when there is no structure or the section is out of range; the callers that take a section
// from outside test for it.
TRecordsView_Column* TRecordsViewModel::Column(int ASection) const {
    TRecordsViewStructure* structure = fDataView->GetViewStructure();
    if (!structure || ASection < 0 || ASection >= int(structure->Columns.size())) return nullptr;
    return structure->Columns[size_t(ASection)].get();
}

QModelIndex TRecordsViewModel::index(int ARow, int AColumn, const QModelIndex& AParent) const {
    if (ARow < 0 || AColumn < 0 || AColumn >= columnCount()) return {};
    // A record row can have one child, row 0 below its column 0. The child's id holds the record
    // number instead of a group, which is how parent() finds the way back.
    if (AParent.isValid() && KindOf(AParent) == rkRecord) {
        const int32_t record = RecordOf(AParent);
        if (ARow != 0 || record < 0 || AParent.column() != 0 || !fDataView->HasDetails()) return {};
        return createIndex(0, AColumn, IdOf(rkDetail, record));
    }
    // Without an arrangement a row number is the record number, and only rows already fetched have
    // an index.
    if (!fArranged) {
        if (AParent.isValid() || ARow >= fFetched) return {};
        return createIndex(ARow, AColumn, IdOf(rkRecord, -1));
    }
    if (!AParent.isValid()) {
        if (!fTopGroups.empty())
            return ARow < int(fTopGroups.size()) ? createIndex(ARow, AColumn, IdOf(rkGroup, fTopGroups[size_t(ARow)]))
                                                 : QModelIndex();
        return ARow < int(fRows.size()) ? createIndex(ARow, AColumn, IdOf(rkRecord, -1)) : QModelIndex();
    }
    if (KindOf(AParent) != rkGroup) return {};
    const int32_t g = GroupOf(AParent);
    const TGroup& group = fGroups[size_t(g)];
    const int groups = int(group.Groups.size()), records = int(group.Records.size());
    // Below a group come its sub-groups, then its records, then the footer. With no sub-groups, 3
    // records and a footer, rows 0 to 2 are records, row 3 is the footer and row 4 is invalid.
    // rowCount() must add up the same parts.
    if (ARow < groups) return createIndex(ARow, AColumn, IdOf(rkGroup, group.Groups[size_t(ARow)]));
    if (ARow < groups + records) return createIndex(ARow, AColumn, IdOf(rkRecord, g));
    if (ARow == groups + records && HasGroupFooter(g)) return createIndex(ARow, AColumn, IdOf(rkGroupFooter, g));
    return {};
}

QModelIndex TRecordsViewModel::parent(const QModelIndex& AIndex) const {
    if (!AIndex.isValid()) return {};
    if (KindOf(AIndex) == rkDetail) {
        const int32_t record = GroupOf(AIndex);
        if (!fArranged) return createIndex(record, 0, IdOf(rkRecord, -1));
        // A record that the filter left out has row -1, so a detail row below it has no parent to
        // name.
        if (size_t(record) >= fRowOf.size() || fRowOf[size_t(record)] < 0) return {};
        return createIndex(fRowOf[size_t(record)], 0, IdOf(rkRecord, fGroupOf[size_t(record)]));
    }
    if (!fArranged) return {};
    int32_t g = GroupOf(AIndex);
    // A group row's id names the group itself, so its parent has to be looked up. A record or
    // footer row's id already names the group it lies in.
    if (KindOf(AIndex) == rkGroup) g = g >= 0 ? fGroups[size_t(g)].Parent : -1;
    if (g < 0) return {};
    return createIndex(fGroups[size_t(g)].Row, 0, IdOf(rkGroup, g));
}

int TRecordsViewModel::rowCount(const QModelIndex& AParent) const {
    // The one detail row is announced for each record when the level has details, whether or not
    // the detail records exist; index() accepts the same row.
    if (AParent.isValid() && KindOf(AParent) == rkRecord)
        return AParent.column() == 0 && fDataView->HasDetails() ? 1 : 0;
    if (AParent.isValid() && KindOf(AParent) == rkDetail) return 0;
    if (!fArranged) return AParent.isValid() ? 0 : fFetched;
    if (!AParent.isValid()) return fTopGroups.empty() ? int(fRows.size()) : int(fTopGroups.size());
    if (AParent.column() != 0 || KindOf(AParent) != rkGroup) return 0;
    const int32_t g = GroupOf(AParent);
    const TGroup& group = fGroups[size_t(g)];
    return int(group.Groups.size() + group.Records.size()) + (HasGroupFooter(g) ? 1 : 0);
}

int TRecordsViewModel::columnCount(const QModelIndex&) const {
    TRecordsViewStructure* structure = fDataView->GetViewStructure();
    return structure ? int(structure->Columns.size()) : 0;
}

Qt::ItemFlags TRecordsViewModel::flags(const QModelIndex& AIndex) const {
    if (!AIndex.isValid()) return Qt::NoItemFlags;
    // Footer and detail rows are enabled but can't be selected, so they don't get into the
    // selected records.
    if (KindOf(AIndex) == rkGroupFooter || KindOf(AIndex) == rkDetail) return Qt::ItemIsEnabled;
    // Only a record row can be edited. A group row gives -1 from RecordOf and takes the selectable
    // flags below.
    if (RecordOf(AIndex) >= 0 && !fDataView->Panel()->Options().ReadOnly())
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

bool TRecordsViewModel::canFetchMore(const QModelIndex& AParent) const {
    // Paging exists only for the flat list: sorting, grouping and filtering need all records at
    // once, and Arrange then sets fFetched to fTotal.
    return !fArranged && !AParent.isValid() && fFetched < fTotal;
}

void TRecordsViewModel::fetchMore(const QModelIndex& AParent) {
    if (fArranged || AParent.isValid() || fFetched >= fTotal) return;
    const int32_t count = std::min(PageSize, fTotal - fFetched);
    // The last row is inclusive, hence the -1. fFetched, which rowCount() reports, must change
    // between the begin and end calls.
    beginInsertRows(QModelIndex(), fFetched, fFetched + count - 1);
    fFetched += count;
    endInsertRows();
}

void TRecordsViewModel::FetchTo(int32_t AIndex) {
    if (fArranged || AIndex < fFetched || fFetched >= fTotal) return;
    // Fetches through the end of the page that holds AIndex in one insertion. If PageSize were
    // 100, record 250 of 350 would give min(349, 299) = 299, and of 280 it would give 279.
    const int32_t last = std::min(fTotal - 1, (AIndex / PageSize + 1) * PageSize - 1);
    beginInsertRows(QModelIndex(), fFetched, last);
    fFetched = last + 1;
    endInsertRows();
}

void TRecordsViewModel::Reset(int32_t ACount) {
    fTotal = std::max(0, ACount);
    fFetched = std::min(PageSize, fTotal);
    // Cached getter values are keyed by row number, and after a reset a number may stand for
    // another record. The Arrange call that follows does the model reset the view sees.
    fGetterValues.clear();
    Arrange();
}

void TRecordsViewModel::RowChanged(int32_t ARow) {
    if (ARow < 0 || ARow >= fTotal) return;
    // The upper bits of the key are the row and the low 16 the column, so the shift finds the
    // values of this row in whatever column.
    for (auto it = fGetterValues.begin(); it != fGetterValues.end();)
        it = (it->first >> 16) == ARow ? fGetterValues.erase(it) : std::next(it);
    if (fArranged) {
        // A changed value may move the record to another group or place.
        Arrange();
        return;
    }
    // A row not yet fetched has no index to report; its values are read when it comes in.
    if (ARow >= fFetched) return;
    emit dataChanged(index(ARow, 0), index(ARow, std::max(0, columnCount() - 1)));
}

void TRecordsViewModel::CellChanged(int32_t ARow, int32_t AColumn) {
    if (ARow < 0 || ARow >= fTotal) return;
    // Must build the key exactly as GetterValue does, or the old value would go on being shown.
    fGetterValues.erase((int64_t(ARow) << 16) | int64_t(AColumn & 0xFFFF));
    if (fArranged) {
        Arrange();
        return;
    }
    if (ARow >= fFetched) return;
    emit dataChanged(index(ARow, AColumn), index(ARow, AColumn));
}

void TRecordsViewModel::RowInserted(int32_t ARow) {
    // The whole cache goes, not just one row, because the records after the new one all move up by
    // one number.
    fGetterValues.clear();
    // The detail rows name their masters by record.
    fDataView->DropDetails();
    if (fArranged) {
        ++fTotal;
        Arrange();
        return;
    }
    // Beyond the fetched rows only the total grows, and the record comes in with a later page.
    // ARow equal to fFetched still goes on below, as a new last row.
    if (ARow < 0 || ARow > fFetched) {
        ++fTotal;
        return;
    }
    beginInsertRows(QModelIndex(), ARow, ARow);
    ++fTotal;
    ++fFetched;
    endInsertRows();
}

void TRecordsViewModel::RowRemoved(int32_t ARow) {
    // Every later record changes its number, so values cached by row and detail rows named by
    // record can't be kept.
    fGetterValues.clear();
    fDataView->DropDetails();
    if (ARow < 0 || ARow >= fTotal) return;
    if (fArranged) {
        --fTotal;
        Arrange();
        return;
    }
    // The view was never told of this row, so there is no removal to announce, only a smaller
    // total.
    if (ARow >= fFetched) {
        --fTotal;
        return;
    }
    beginRemoveRows(QModelIndex(), ARow, ARow);
    --fTotal;
    --fFetched;
    endRemoveRows();
}

TVariant TRecordsViewModel::GetterValue(int32_t ARow, TRecordsView_Column* AColumn, const TVariant& AElement) const {
    // Row 3, column 2 gives 3 * 65536 + 2 = 196610. AElement is not part of the key, so a value
    // found here is returned whatever element is passed, until one of the row notifications drops
    // it.
    const int64_t key = (int64_t(ARow) << 16) | int64_t(AColumn->ColumnIndex & 0xFFFF);
    const auto found = fGetterValues.find(key);
    if (found != fGetterValues.end()) return found->second;
    TVariant value = TUIAttribute::CallGetter(AColumn->ValueGetter(), AElement);
    // An empty result is stored too, so a getter that gives nothing is not called again at each
    // repaint.
    fGetterValues.emplace(key, value);
    return value;
}

QString TRecordsViewModel::DisplayText(int32_t ARow, TRecordsView_Column* AColumn) const {
    const TVariant value = fDataView->CellValue(ARow, AColumn);
    if (VarIsNullOrEmptyOrClear(value)) return {};
    if (VarIsDate(value) && IsNoDate(value.RawDouble())) return {};
    // Date-times go through the column's own formatting, unlike the plain conversion to text at
    // the end.
    if (AColumn->DataType() == dtDateTime) return AColumn->ValueToStr(value);
    if (value.IsInterface() || value.IsArray()) return {};
    // Money as the editor shows it; a Yes/No is its check alone.
    if (AColumn->DataType() == dtCurrency) return CurrencyText(value, CurrencyDecimalPlaces(AColumn->FormatDisplay()));
    // The tick comes from data() under CheckStateRole. The text is therefore empty wherever
    // DisplayText is used, in filters and group captions too.
    if (AColumn->DataType() == dtBoolean) return {};
    // A fixed list shows the label of the value's entry, when it has one.
    if (AColumn->IsStaticLookup())
        if (const TRef<IUIAttributeValues> values = AColumn->PossibleValues(fDataView->Record(ARow)))
            for (int32_t i = 0; i < values->Count(); ++i)
                if (const TRef<IUIAttributeValue> entry = values->Get(i);
                    entry && RecordsViewValuesEqual(entry->GetValue(), value)) {
                    // Only the first entry equal to the value counts. If its label is empty, the
                    // loop ends and the value's own text is shown.
                    if (QString label = entry->GetLabel(); !label.isEmpty()) return label;
                    break;
                }
    return V2Str(value);
}

Qt::Alignment TRecordsViewModel::ColumnAlignment(int AColumn) const {
    TRecordsView_Column* column = Column(AColumn);
    return column ? column->Alignment() : Qt::AlignLeft;
}

QVariant TRecordsViewModel::data(const QModelIndex& AIndex, int ARole) const {
    if (!AIndex.isValid()) return {};
    TRecordsView_Column* column = Column(AIndex.column());
    if (!column) return {};
    const TRowKind kind = KindOf(AIndex);
    // Answered before the kinds part ways, so a caller gets -1, and not an empty value, for group,
    // footer and detail rows.
    if (ARole == RecordIndexRole) return kind == rkRecord ? RecordOf(AIndex) : -1;
    if (kind == rkDetail) return {};
    if (kind == rkGroup) {
        const TGroup& group = fGroups[size_t(GroupOf(AIndex))];
        if (ARole == Qt::FontRole) {
            QFont font = fDataView->Panel()->font();
            font.setBold(true);
            return font;
        }
        // The caption is given in column 0 alone; Arrange makes that column span the whole group
        // row.
        if (ARole != Qt::DisplayRole || AIndex.column() != 0) return {};
        TRecordsView_Column* grouped = Column(group.Column);
        QString text = (grouped ? grouped->Caption() : QString()) + QStringLiteral(" : ") + group.Text;
        // The group-row summaries follow the caption.
        if (TcxGridTableViewEx* view = View()) {
            std::vector<int32_t> records;
            // Takes in the records of nested groups too, so an outer group's summary covers
            // everything below it.
            CollectRecords(GroupOf(AIndex), records);
            QStringList parts;
            for (int c = 0; c < int(view->AllColumnSettings().size()); ++c)
                if (view->AllColumnSettings()[size_t(c)].GroupSummary.Kind != TcxSummaryKind::None)
                    parts << SummaryText(records, c, view->AllColumnSettings()[size_t(c)].GroupSummary);
            // With the caption "City", the group text "Rome" and two summaries giving "3" and
            // "120", the row reads "City : Rome (3, 120)".
            if (!parts.isEmpty()) text += QStringLiteral(" (") + parts.join(QStringLiteral(", ")) + u')';
        }
        return text;
    }
    if (kind == rkGroupFooter) {
        if (ARole == Qt::TextAlignmentRole) return QVariant::fromValue(column->Alignment() | Qt::AlignVCenter);
        if (ARole == Qt::BackgroundRole) return fDataView->Panel()->palette().color(QPalette::Button);
        if (ARole != Qt::DisplayRole) return {};
        TcxGridTableViewEx* view = View();
        if (!view || AIndex.column() >= int(view->AllColumnSettings().size())) return {};
        std::vector<int32_t> records;
        // The footer's id names the group it closes. A column without a footer summary of its own
        // gets an empty text from SummaryText.
        CollectRecords(GroupOf(AIndex), records);
        return SummaryText(records, AIndex.column(), view->AllColumnSettings()[size_t(AIndex.column())].GroupFooterSummary);
    }
    const int32_t record = RecordOf(AIndex);
    if (record < 0) return {};
    switch (ARole) {
    case Qt::ToolTipRole:
        // A row whose save was refused tells why on every cell.
        if (const QString refusal = fDataView->RowSaveError(record); !refusal.isEmpty()) return refusal;
        // The tooltip repeats the cell's text, which helps where the column is too narrow to show
        // it.
        return DisplayText(record, column);
    case Qt::DisplayRole:
        return DisplayText(record, column);
    case Qt::CheckStateRole: {
        if (column->DataType() != dtBoolean) return {};
        const TVariant value = fDataView->CellValue(record, column);
        // A missing value gets no check box at all, which sets it apart from an unticked one.
        if (VarIsNullOrEmptyOrClear(value)) return {};
        bool ticked = false;
        try {
            ticked = value.IsString() ? V2Bool(value) : value.AsBoolean();
        } catch (const Exception&) {
            // A value that can't be read as a yes or no is shown unticked, so that no error
            // escapes into the view's painting.
            ticked = false;
        }
        return ticked ? Qt::Checked : Qt::Unchecked;
    }
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(column->Alignment() | Qt::AlignVCenter);
    case Qt::FontRole:
    case Qt::ForegroundRole:
    case Qt::BackgroundRole:
        return fDataView->CellStyle(record, column, AIndex.row(), ARole);
    default:
        return {};
    }
}

// Gives a record cell the same answers as data(), but finds the column and record once for all the
// roles asked for. A change to one of these roles in data() has to be made here too.
void TRecordsViewModel::multiData(const QModelIndex& AIndex, QModelRoleDataSpan ARoleDataSpan) const {
    TRecordsView_Column* column = AIndex.isValid() ? Column(AIndex.column()) : nullptr;
    const int32_t record = column ? RecordOf(AIndex) : -1;
    // Group, footer, detail and invalid indexes have no record and are answered role by role
    // through data().
    if (record < 0) {
        for (QModelRoleData& roleData : ARoleDataSpan)
            roleData.setData(data(AIndex, roleData.role()));
        return;
    }
    std::optional<std::array<QVariant, 3>> styles;
    for (QModelRoleData& roleData : ARoleDataSpan) {
        const int role = roleData.role();
        switch (role) {
        case Qt::DisplayRole:
            roleData.setData(DisplayText(record, column));
            break;
        case Qt::TextAlignmentRole:
            roleData.setData(QVariant::fromValue(column->Alignment() | Qt::AlignVCenter));
            break;
        case RecordIndexRole:
            roleData.setData(record);
            break;
        case Qt::FontRole:
        case Qt::ForegroundRole:
        case Qt::BackgroundRole:
            // The three style roles come from one call, made when the first of them is asked for.
            // The array's order is font, foreground, background, as the index below expects.
            if (!styles) styles = fDataView->CellStyles(record, column, AIndex.row());
            roleData.setData((*styles)[role == Qt::FontRole ? 0 : role == Qt::ForegroundRole ? 1 : 2]);
            break;
        default:
            roleData.setData(data(AIndex, role));
            break;
        }
    }
}

QVariant TRecordsViewModel::headerData(int ASection, Qt::Orientation AOrientation, int ARole) const {
    if (AOrientation != Qt::Horizontal) return {};
    TRecordsView_Column* column = Column(ASection);
    if (!column) return {};
    if (ARole == Qt::DisplayRole) return column->Caption();
    if (ARole == Qt::TextAlignmentRole) return QVariant::fromValue(column->Alignment() | Qt::AlignVCenter);
    return {};
}

// ----- arrangement -----

int32_t TRecordsViewModel::RecordOf(const QModelIndex& AIndex) const {
    if (!AIndex.isValid() || KindOf(AIndex) != rkRecord) return -1;
    if (!fArranged) return AIndex.row();
    const int32_t g = GroupOf(AIndex);
    if (g < 0) return AIndex.row() < int(fRows.size()) ? fRows[size_t(AIndex.row())] : -1;
    const TGroup& group = fGroups[size_t(g)];
    // Record rows lie after the sub-groups. A smaller row would wrap to a huge unsigned number and
    // fail the range check, giving -1.
    const size_t at = size_t(AIndex.row()) - group.Groups.size();
    return at < group.Records.size() ? group.Records[at] : -1;
}

QModelIndex TRecordsViewModel::IndexOfRecord(int32_t ARecord, int AColumn) {
    if (ARecord < 0 || ARecord >= fTotal) return {};
    if (!fArranged) {
        // In the flat list the row may not be fetched yet, so asking for an index can insert rows
        // into the model.
        FetchTo(ARecord);
        return index(ARecord, AColumn);
    }
    // A record the filter left out has no row and gets an invalid index, which callers must test
    // for.
    if (size_t(ARecord) >= fRowOf.size() || fRowOf[size_t(ARecord)] < 0) return {};
    const int32_t g = fGroupOf[size_t(ARecord)];
    return createIndex(fRowOf[size_t(ARecord)], AColumn, IdOf(rkRecord, g));
}

std::vector<int32_t> TRecordsViewModel::VisibleRecords() const {
    std::vector<int32_t> records;
    if (!fArranged) {
        // Counts records not yet fetched as well, so a footer summary does not depend on how far
        // the user has scrolled.
        records.resize(size_t(fTotal));
        for (int32_t i = 0; i < fTotal; ++i)
            records[size_t(i)] = i;
        return records;
    }
    // Also the way out when grouping is on but no record passed the filter: there are no groups
    // then, and fRows is empty.
    if (fTopGroups.empty()) return fRows;
    for (int32_t g : fTopGroups)
        CollectRecords(g, records);
    return records;
}

std::vector<int32_t> TRecordsViewModel::GroupRecords(const QModelIndex& AIndex) const {
    std::vector<int32_t> records;
    if (AIndex.isValid() && KindOf(AIndex) == rkGroup) CollectRecords(GroupOf(AIndex), records);
    return records;
}

void TRecordsViewModel::CollectRecords(int32_t AGroup, std::vector<int32_t>& ARecords) const {
    const TGroup& group = fGroups[size_t(AGroup)];
    // Going down the sub-groups in their order yields the records as they stand on screen. The
    // list is added to, not cleared, so VisibleRecords can gather several groups in one.
    for (int32_t child : group.Groups)
        CollectRecords(child, ARecords);
    ARecords.insert(ARecords.end(), group.Records.begin(), group.Records.end());
}

bool TRecordsViewModel::HasGroupFooter(int32_t AGroup) const {
    TcxGridTableViewEx* view = View();
    if (!view || !view->GroupFootersVisible() || AGroup < 0) return false;
    // One column with a footer summary is enough to give each group its footer row.
    for (const TcxGridColumnSettings& settings : view->AllColumnSettings())
        if (settings.GroupFooterSummary.Kind != TcxSummaryKind::None) return true;
    return false;
}

QString TRecordsViewModel::GroupText(int32_t ARecord, int AColumn) const {
    TRecordsView_Column* column = Column(AColumn);
    if (!column) return {};
    if (IsDateType(column->DataType())) {
        const TcxGridTableViewEx* view = View();
        const bool byDay = view && AColumn < int(view->AllColumnSettings().size()) &&
                           view->AllColumnSettings()[size_t(AColumn)].DateTimeGrouping == TcxDateTimeGrouping::ByDay;
        const TVariant value = fDataView->CellValue(ARecord, column);
        const TDateTime date = LocalDate(value, column->DataType() == dtDateTime);
        if (IsNoDate(date)) return {};
        // floor drops the time, so 45000.25 and 45000.75 share a group. Date groups are ordered by
        // caption, and year-month-day texts sort in date order.
        if (byDay) return DateTimeToQDateTime(std::floor(date), Qt::UTC).date().toString(Qt::ISODate);
        // The first range that holds the date names it, so yesterday's date is "yesterday" even if
        // it also lies in this week. The table's order therefore matters.
        for (TConditionOperator range : SRelativeRanges)
            if (InRange(range, date)) return ConditionOperatorToStr(TVariant(int32_t(range)));
        return {};
    }
    return DisplayText(ARecord, column);
}

QString TRecordsViewModel::SummaryText(const std::vector<int32_t>& ARecords, int AColumn,
                                       const TcxSummarySetting& ASetting) const {
    TRecordsView_Column* column = Column(AColumn);
    if (!column || ASetting.Kind == TcxSummaryKind::None) return {};
    double result = 0;
    int32_t counted = 0;
    TVariant best;
    QString bestText;
    for (int32_t record : ARecords) {
        const TVariant value = fDataView->CellValue(record, column);
        // Blanks take no part, not even in the count: for 10, blank and 20 the count is 2 and the
        // average is 15.
        if (IsBlank(value)) continue;
        ++counted;
        if (ASetting.Kind == TcxSummaryKind::Sum || ASetting.Kind == TcxSummaryKind::Average) {
            result += V2Float(value);
            continue;
        }
        if (ASetting.Kind == TcxSummaryKind::Min || ASetting.Kind == TcxSummaryKind::Max) {
            const QString text = DisplayText(record, column);
            // The first value that isn't blank is taken as it is; later ones replace it only when
            // strictly better, so among equals the earliest one's text is shown.
            const int c = best.IsEmpty() ? 0 : Compare(value, text, best);
            if (best.IsEmpty() || (ASetting.Kind == TcxSummaryKind::Min ? c < 0 : c > 0)) {
                best = value;
                bestText = text;
            }
        }
    }
    QString text;
    switch (ASetting.Kind) {
    case TcxSummaryKind::Count:
        text = QString::number(counted);
        break;
    case TcxSummaryKind::Sum:
        // 15 digits hide the rounding noise of binary fractions: 0.1 + 0.2 shows as 0.3.
        text = QString::number(result, 'g', 15);
        break;
    case TcxSummaryKind::Average:
        // With nothing counted the average is empty, which avoids dividing by zero; a sum shows 0
        // in that case.
        text = counted > 0 ? QString::number(result / counted, 'g', 15) : QString();
        break;
    default:
        text = bestText;
        break;
    }
    // A format names where the value goes with "%s"; without one the value stands alone.
    if (!ASetting.Format.isEmpty())
        return ASetting.Format.contains(QLatin1String("%s")) ? QString(ASetting.Format).replace(QLatin1String("%s"), text)
                                                            : ASetting.Format + text;
    // Reached with an empty format. Otherwise "%s pcs" turns "3" into "3 pcs", and a format
    // without "%s" is put in front of the value.
    return text;
}

QString TRecordsViewModel::FooterText(int AColumn) const {
    TcxGridTableViewEx* view = View();
    if (!view || !view->FooterVisible() || AColumn < 0 || AColumn >= int(view->AllColumnSettings().size())) return {};
    const TcxSummarySetting& setting = view->AllColumnSettings()[size_t(AColumn)].FooterSummary;
    if (setting.Kind == TcxSummaryKind::None) return {};
    // Works over what the filter lets through, in all groups, collapsed ones included.
    return SummaryText(VisibleRecords(), AColumn, setting);
}

bool TRecordsViewModel::Passes(int32_t ARecord) const {
    TcxGridTableViewEx* view = View();
    if (!view || !view->FilterActive() || !view->Filter()) return true;
    const TcxFilterCriterion& criterion = *view->Filter();
    TRecordsView_Column* column = Column(criterion.Column);
    // A criterion for a column the structure doesn't have filters nothing out.
    if (!column) return true;
    const TVariant value = fDataView->CellValue(ARecord, column);
    const QString text = DisplayText(ARecord, column);
    const TVariant& wanted = criterion.Value;
    // Settled before the operators, so that a blank is not compared as an empty text. It passes
    // only as "not equal" to something that isn't blank; Less, InList and the rest turn it away.
    if (IsBlank(value)) return criterion.Operator == TcxFilterOperator::NotEqual && !IsBlank(wanted);
    switch (criterion.Operator) {
    case TcxFilterOperator::Equal:
        return Compare(value, text, wanted) == 0;
    case TcxFilterOperator::NotEqual:
        return Compare(value, text, wanted) != 0;
    case TcxFilterOperator::Greater:
        return Compare(value, text, wanted) > 0;
    case TcxFilterOperator::Less:
        return Compare(value, text, wanted) < 0;
    case TcxFilterOperator::GreaterEqual:
        return Compare(value, text, wanted) >= 0;
    case TcxFilterOperator::LessEqual:
        return Compare(value, text, wanted) <= 0;
    case TcxFilterOperator::InList:
        // A single value in place of a list is treated as a list of one.
        if (!wanted.IsArray()) return Compare(value, text, wanted) == 0;
        for (int32_t i = wanted.ArrayLowBound(); i <= wanted.ArrayHighBound(); ++i)
            if (Compare(value, text, wanted.GetElement(i)) == 0) return true;
        return false;
    case TcxFilterOperator::Between:
        if (!wanted.IsArray() || wanted.ArrayCount() < 2) return false;
        // Both ends belong to the range, and only the first two elements are read. They must come
        // low end first, as they are not swapped.
        return Compare(value, text, wanted.GetElement(wanted.ArrayLowBound())) >= 0 &&
               Compare(value, text, wanted.GetElement(wanted.ArrayLowBound() + 1)) <= 0;
    case TcxFilterOperator::Contains:
        return text.contains(V2Str(wanted), Qt::CaseInsensitive);
    case TcxFilterOperator::Like:
        return LikePattern(V2Str(wanted)).match(text).hasMatch();
    case TcxFilterOperator::DayRange: {
        // The same conversion as in GroupText, so a date filter and the date groups agree on which
        // day a record falls.
        const TDateTime date = LocalDate(value, column->DataType() == dtDateTime);
        return !IsNoDate(date) && InRange(criterion.DayOperator, date);
    }
    }
    return false;
}

// Rebuilds everything from the view's column settings and filter: the records that pass get sort
// keys, are sorted, and are laid out in fRows or in fGroups. fGroupOf and fRowOf lead back from a
// record to its row. With no grouping, sorting or filter the model stays a flat, paged list.
void TRecordsViewModel::Arrange() {
    // The focused and selected records stay so across the new rows.
    TcxGridTableViewEx* shown = View();
    QItemSelectionModel* selection = shown ? shown->selectionModel() : nullptr;
    // Kept as record numbers, because the reset makes the indexes invalid. They must be read here,
    // while the old tables that RecordOf uses are still filled.
    const int32_t current = selection ? RecordOf(selection->currentIndex()) : -1;
    std::vector<int32_t> selected;
    if (selection)
        for (const QModelIndex& index : selection->selectedRows())
            if (const int32_t record = RecordOf(index); record >= 0) selected.push_back(record);
    fDataView->SetDataLock(true);
    // Releases the lock on every way out, the early return and an exception included.
    const TScopeGuard unlock([view = fDataView] { view->SetDataLock(false); });
    // Detail areas sit on rows that are about to go.
    fDataView->DropDetails();
    beginResetModel();
    fRows.clear();
    fGroups.clear();
    fTopGroups.clear();
    fGroupOf.clear();
    fRowOf.clear();
    TcxGridTableViewEx* view = View();
    std::vector<std::pair<int32_t, int>> groupColumns; // (group index, column)
    std::vector<std::pair<int32_t, int>> sortColumns;  // (sort index, column)
    if (view) {
        const std::vector<TcxGridColumnSettings>& settings = view->AllColumnSettings();
        for (int c = 0; c < int(settings.size()) && c < columnCount(); ++c) {
            if (settings[size_t(c)].GroupIndex >= 0) groupColumns.emplace_back(settings[size_t(c)].GroupIndex, c);
            if (settings[size_t(c)].SortIndex >= 0 && settings[size_t(c)].SortOrder != TcxSortOrder::None)
                sortColumns.emplace_back(settings[size_t(c)].SortIndex, c);
        }
    }
    // Pairs compare by their first member, so the group or sort index decides, and columns with
    // the same index go by column number.
    std::sort(groupColumns.begin(), groupColumns.end());
    std::sort(sortColumns.begin(), sortColumns.end());
    const bool filtered = view && view->FilterActive() && view->Filter();
    fArranged = !groupColumns.empty() || !sortColumns.empty() || filtered;
    if (!fArranged) {
        endResetModel();
        // fFetched is left alone here, so a list that was arranged before stays wholly fetched.
        if (view) view->UpdateBranchArea(false);
        Restore(current, selected);
        return;
    }
    // All records take part from here on, so there is nothing left for fetchMore to bring in.
    fFetched = fTotal;
    std::vector<int32_t> records;
    records.reserve(size_t(fTotal));
    for (int32_t r = 0; r < fTotal; ++r)
        if (Passes(r)) records.push_back(r);
    // Group columns come first in the order, each ascending unless it is itself sorted down.
    std::vector<std::pair<int, bool>> keys; // (column, descending)
    keys.reserve(groupColumns.size() + sortColumns.size());
    for (const auto& g : groupColumns)
        keys.emplace_back(g.second, view->AllColumnSettings()[size_t(g.second)].SortOrder == TcxSortOrder::Descending);
    // A column that is both grouped and sorted appears twice. For a date that is useful: the group
    // key orders by caption, and this later key orders the records inside a range such as "this
    // week" by value.
    for (const auto& s : sortColumns)
        keys.emplace_back(s.second, view->AllColumnSettings()[size_t(s.second)].SortOrder == TcxSortOrder::Descending);
    // Keys are worked out once per record, since the sort compares each record many times. The
    // slots go by record number, and those of records that were filtered out stay unused.
    std::vector<std::vector<TArrangeKey>> arrangeKeys(keys.size());
    for (size_t k = 0; k < keys.size(); ++k) {
        arrangeKeys[k].resize(size_t(fTotal));
        const bool isGroup = k < groupColumns.size();
        TRecordsView_Column* column = Column(keys[k].first);
        // Numbers and dates go by value; a date group goes by its caption (its day or its range),
        // a fixed list by the labels it shows.
        const bool byText = column->IsStaticLookup() || (isGroup && IsDateType(column->DataType()));
        for (int32_t r : records) {
            TArrangeKey& key = arrangeKeys[k][size_t(r)];
            key.Text = isGroup ? GroupText(r, keys[k].first) : DisplayText(r, column);
            if (!byText) SetNumber(key, fDataView->CellValue(r, column), column->DataType());
        }
    }
    // Records were gathered in ascending number, and the stable sort keeps that order among
    // records with equal keys.
    std::stable_sort(records.begin(), records.end(), [&](int32_t a, int32_t b) {
        for (size_t k = 0; k < keys.size(); ++k) {
            const int c = CompareKeys(arrangeKeys[k][size_t(a)], arrangeKeys[k][size_t(b)]);
            // Descending turns the whole comparison round, ranks included, so blanks come last
            // there.
            if (c != 0) return keys[k].second ? c > 0 : c < 0;
        }
        return false;
    });
    // -1 stays for the records the filter left out, which is how parent() and IndexOfRecord know
    // they have no row.
    fGroupOf.assign(size_t(fTotal), -1);
    fRowOf.assign(size_t(fTotal), -1);
    if (groupColumns.empty()) {
        fRows = records;
        for (size_t i = 0; i < fRows.size(); ++i)
            fRowOf[size_t(fRows[i])] = int32_t(i);
    } else {
        // Consecutive equal texts (ignoring case) share a group at each depth.
        std::vector<int32_t> path(groupColumns.size(), -1);
        // path[d] is the group now open at depth d. Sorted records (Oslo, 1), (Rome, 1), (Rome, 2)
        // open groups 0 and 1, then 2 and 3; the third record reuses group 2 and opens group 4 as
        // its row 1.
        for (int32_t r : records) {
            int32_t parent = -1;
            bool changed = false;
            for (size_t d = 0; d < groupColumns.size(); ++d) {
                const QString& text = arrangeKeys[d][size_t(r)].Text;
                if (!changed && path[d] >= 0 && fGroups[size_t(path[d])].Text.compare(text, Qt::CaseInsensitive) == 0) {
                    parent = path[d];
                    continue;
                }
                // Once one depth opens a new group, the deeper ones must as well, even with equal
                // texts: the "1" below Oslo is not the "1" below Rome.
                changed = true;
                TGroup group;
                group.Parent = parent;
                group.Column = groupColumns[d].second;
                group.Text = text;
                const int32_t id = int32_t(fGroups.size());
                // This may refer into fGroups, so it has to be used up before fGroups.push_back
                // below, which can move the elements and leave the reference dangling.
                std::vector<int32_t>& siblings = parent < 0 ? fTopGroups : fGroups[size_t(parent)].Groups;
                group.Row = int32_t(siblings.size());
                siblings.push_back(id);
                fGroups.push_back(std::move(group));
                path[d] = id;
                parent = id;
            }
            TGroup& leaf = fGroups[size_t(parent)];
            fGroupOf[size_t(r)] = parent;
            // Records hang only on the deepest groups, which have no sub-groups, so the position
            // in Records is also the row below the group.
            fRowOf[size_t(r)] = int32_t(leaf.Records.size());
            leaf.Records.push_back(r);
        }
    }
    endResetModel();
    // There is a view here: group columns, sort columns and a filter are all read from it, so
    // without one the early return was taken.
    view->UpdateBranchArea(!groupColumns.empty());
    if (!groupColumns.empty()) {
        // A model reset leaves the tree collapsed, so groups are opened again after it, also those
        // the user had closed.
        view->expandAll();
        for (size_t g = 0; g < fGroups.size(); ++g) {
            // Spans are set anew because the reset drops them too. They are given by row and
            // parent, so each group's own index is built first to ask for its parent.
            const QModelIndex parentIndex = parent(createIndex(fGroups[g].Row, 0, IdOf(rkGroup, int32_t(g))));
            view->setFirstColumnSpanned(fGroups[g].Row, parentIndex, true);
        }
    }
    // The footer's summaries depend on which records pass the filter, and the footer is repainted
    // apart from the rows.
    if (view->Footer()) view->Footer()->update();
    Restore(current, selected);
}

// Records that no longer have a row, and a current record of -1, give an invalid index and are
// passed over. In the flat list this may fetch pages down to the remembered records.
void TRecordsViewModel::Restore(int32_t ACurrent, const std::vector<int32_t>& ASelected) {
    TcxGridTableViewEx* view = View();
    QItemSelectionModel* selection = view ? view->selectionModel() : nullptr;
    if (!selection) return;
    for (int32_t record : ASelected)
        if (const QModelIndex index = IndexOfRecord(record); index.isValid())
            selection->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    if (const QModelIndex index = IndexOfRecord(ACurrent); index.isValid())
        selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
}

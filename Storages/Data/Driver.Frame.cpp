// The frame that the SQL drivers over the database-access layer share.
#include "Storages/Data/Driver.Frame.h"

#include "Storages/Data/Driver.Exports.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <exception>
#include <new>

namespace DriverFrame {

// Runs a prepared command for a driver and hands its rows, outputs and errors back through plain
// records. Run types the parameters, prepares, binds the values, then opens or executes; what it
// returns becomes the handle from which ReadResultRow takes one row per call through
// ReadSQLResult. The result object holds the column list, text buffers and row position, so
// addresses given to the caller depend on it staying alive. Failures travel as exceptions inside
// and become cleaned text at the outer edge, here in ReadResultRow.
QString CleanErrorText(QString message) {
    message.remove(QStringLiteral("[FireDAC][Phys]"), Qt::CaseSensitive);
    return message;
}

// Rethrows the exception in flight to sort it by type, so it may only be called from within a
// catch block; with no exception being handled, the bare throw ends the process.
QString CurrentErrorText() {
    try {
        throw;
    } catch (const EDAError& e) {
        return e.Message();
    } catch (const std::bad_alloc&) {
        // This handler has to stand before the one for std::exception, its base class, which would
        // otherwise take it and return what() instead.
        return QStringLiteral("Out of memory");
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

namespace {

// The name as the caller holds it, without a copy (the pointer read out of the packed record
// first: a view binds no reference to the member itself).
QStringView ParameterNameView(const TDriverParameter& parameter) {
    // A null name gives an empty view; any other name must be zero-terminated, because the view
    // finds its length by scanning.
    const char16_t* name = parameter.Name;
    return name ? QStringView(name) : QStringView();
}

bool IsProcedureClass(TDACommandKind kind) {
    return kind == TDACommandKind::skStoredProc || kind == TDACommandKind::skStoredProcWithCrs ||
           kind == TDACommandKind::skStoredProcNoCrs;
}

bool IsOutput(TDAParamType type) {
    return type == TDAParamType::ptOutput || type == TDAParamType::ptInputOutput;
}

void ClearInfo(TDriverResult* info) {
    if (!info) return;
    info->FieldCount = 0;
    info->Fields = nullptr;
    info->Fetched = 0;
}

// The output values of an executed procedure into the caller's entries of the same names.
void CopyOutputs(TDriverResultSet& result, TDriverParameter* parameters, int32_t count) {
    auto& params = result.Command->Params();
    // Each caller entry gets its own buffer, sized before the loop, so converting one output
    // cannot overwrite the text of another.
    result.ParamText.resize(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        const QStringView name = ParameterNameView(parameters[i]);
        for (size_t k = 0; k < params.size(); ++k) {
            // Names match without regard to letter case, and input-only parameters are passed
            // over. The first match ends the search, even when no cell could be read and the
            // caller's value stays as it was.
            if (!IsOutput(params[k].ParamType) || params[k].Name.compare(name, Qt::CaseInsensitive) != 0)
                continue;
            TDACell cell;
            if (result.Command->ReadParamCell(int(k), cell)) {
                TValue value{};
                DriverValues::ValueFromDBParam(cell, value, result.ParamText[size_t(i)]);
                // The value is built in an aligned local and copied bytewise, since the member of
                // the packed record may lie at an unaligned address.
                std::memcpy(&parameters[i].Value, &value, sizeof value);
            }
            break;
        }
    }
}

} // namespace

// Must run before Prepare, and before InitParamValues, which reads the ParamType set here to
// decide what to bind. Entries whose name the command does not know are skipped.
void InitParamTypes(TDACommand& command, const TDriverParameter* parameters, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        // The parameters come in the order of the text's markers as a rule.
        TDAParam* param = command.FindParam(ParameterNameView(parameters[i]), size_t(i));
        if (!param) continue;
        const TValue value = parameters[i].Value;
        param->ParamType = DriverValues::ParamTypeToDBParamType(parameters[i].Kind);
        param->FieldType = DriverValues::ValueTypeToDataType(value.Type, TDAFieldType::ftString);
    }
}

void InitParamValues(TDACommand& command, const TDriverParameter* parameters, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        TDAParam* param = command.FindParam(ParameterNameView(parameters[i]), size_t(i));
        // Output-only parameters get no value; an input-output one is bound here and read back
        // later by CopyOutputs.
        if (!param ||
            (param->ParamType != TDAParamType::ptInput && param->ParamType != TDAParamType::ptInputOutput))
            continue;
        const TValue value = parameters[i].Value;
        DriverValues::ValueToVariant(value, param->Value);
    }
}

// Takes ownership of result: on a nil return or an exception the command is destroyed with it,
// while a returned pointer belongs to the caller and has to be freed.
TDriverResultSet* Run(std::unique_ptr<TDriverResultSet> result, TDriverParameter* parameters, int32_t count,
                      TDriverResult* info, bool procedure) {
    TDACommand& command = *result->Command;
    const bool withParameters = parameters && count > 0;
    if (withParameters) InitParamTypes(command, parameters, count);
    command.Prepare();
    if (withParameters) InitParamValues(command, parameters, count);
    // The kind is taken after Prepare and kept in the result, because ReadSQLResult later uses it
    // to tell whether there is anything to read.
    result->Kind = command.Kind();

    if (result->Kind == TDACommandKind::skSelect) {
        command.Open();
        result->Opened = true;
        if (info) {
            result->RecordIndex = 0;
            result->Row = 0;
            const int columns = command.ColumnCount();
            // Sized once before data() is taken below; a later resize could move the array and
            // leave info->Fields dangling.
            result->FieldInfos.resize(size_t(columns));
            for (int i = 0; i < columns; ++i) {
                result->FieldInfos[size_t(i)].Name = command.ColumnName(i).c_str();
                result->FieldInfos[size_t(i)].Type =
                    DriverValues::DataTypeToValueType(command.ColumnFieldType(i));
            }
            info->FieldCount = columns;
            info->Fields = columns > 0 ? result->FieldInfos.data() : nullptr;
            // The extra one only signals that more rows follow: 1024 held rows with more to come
            // are reported as 1025.
            info->Fetched = command.RecordCount() + (command.HasMore() ? 1 : 0);
        }
        return result.release();
    }
    if (procedure) {
        if (!IsProcedureClass(result->Kind)) return nullptr;
        command.Execute();
        // Fetched is 0 here because outputs are not rows; they reach the caller through its own
        // parameters array.
        ClearInfo(info);
        if (withParameters) CopyOutputs(*result, parameters, count);
        return result.release();
    }
    command.Execute();
    ClearInfo(info);
    return nullptr;
}

// Moves at most one row per call and fetches the next window when the held one is used up. With
// windows of 1024 and 2500 rows, fetched starts at 1025, becomes 2049 on call 1025 and 2500 on
// call 2049.
void ReadSQLResult(TDriverResultSet* result, TValue* data, int32_t* fetched) {
    if (result->Kind != TDACommandKind::skSelect && !IsProcedureClass(result->Kind)) return;
    TDACommand& command = *result->Command;
    int count = result->Opened ? command.RecordCount() : 0;
    // The first call must not advance, as Row already stands on row 0; RecordIndex is raised only
    // after the read.
    if (result->RecordIndex > 0) {
        if (result->Row + 1 < count) {
            ++result->Row;
        } else if (result->Opened && command.FetchMore()) {
            // Base grows by the size of the window just left, so count must still hold the old
            // value here and is refreshed afterwards.
            result->Base += count;
            result->Row = 0;
            count = command.RecordCount();
        }
    }
    if (result->Row < count && data)
        DriverValues::ReadRecord(command, result->Row, data, result->Cells, result->RowText);
    ++result->RecordIndex;
    const int64_t known = result->Base + count + (result->Opened && command.HasMore() ? 1 : 0);
    // The sum is kept in 64 bits and capped, so a very long result cannot wrap into a negative
    // number, which callers read as failure.
    if (fetched) *fetched = int32_t(std::min<int64_t>(known, INT32_MAX));
}

// The comparison is exact, including letter case, so "cascade" gives 0 just as "NO ACTION" does.
uint8_t ReferentialRule(const QString& rule) {
    if (rule == QLatin1String("CASCADE")) return 1;
    if (rule == QLatin1String("SET NULL")) return 2;
    if (rule == QLatin1String("SET DEFAULT")) return 3;
    if (rule == QLatin1String("RESTRICT")) return 4;
    return 0;
}

void ReadResultRow(TSQLResultHandle result, TValue* data, int32_t* fetched) noexcept {
    if (!result) return;
    auto* rows = static_cast<TDriverResultSet*>(result);
    try {
        ReadSQLResult(rows, data, fetched);
    } catch (...) {
        // A window that fails to arrive ends the read as failed, never as a shorter result: the
        // count goes negative and the transaction's error tells why.
        if (rows->ErrorText) {
            // Building the text can itself throw, for instance when memory is short; in a noexcept
            // function that would end the process, so the second failure is swallowed and only the
            // negative count remains.
            try {
                *rows->ErrorText = CleanErrorText(CurrentErrorText());
            } catch (...) {
            }
        }
        if (fetched) *fetched = -1;
    }
}

// capacity counts UTF-16 units, not bytes, and must be at least 1. With capacity 8, "ABC" copies 3
// units and zeroes the other 5, while a text of 10 units keeps its first 7 and one zero.
void CopyText(void* target, size_t capacity, const QString& text) {
    const size_t units = std::min(size_t(text.size()), capacity - 1);
    auto* bytes = static_cast<unsigned char*>(target);
    std::memcpy(bytes, text.utf16(), units * sizeof(char16_t));
    std::memset(bytes + units * sizeof(char16_t), 0, (capacity - units) * sizeof(char16_t));
}

// The addresses point into the vectors, so they hold only until the vectors change or this object
// is freed. Each output may be null when the caller does not want it.
void TSchemaArrays::Publish(TDriverTableField** fields, int32_t* fieldsCount, TDriverTableIndex** indices,
                            int32_t* indicesCount, TDriverTableConstraint** constraints,
                            int32_t* constraintsCount) {
    if (fieldsCount) *fieldsCount = int32_t(Fields.size());
    if (indicesCount) *indicesCount = int32_t(Indices.size());
    if (constraintsCount) *constraintsCount = int32_t(Constraints.size());
    if (fields && !Fields.empty()) *fields = Fields.data();
    if (indices && !Indices.empty()) *indices = Indices.data();
    if (constraints && !Constraints.empty()) *constraints = Constraints.data();
}

} // namespace DriverFrame

// A database driver library for the tests: no database behind it, every answer scripted by its
// ".ini" file (the Config path of the create parameters), every call it gets appended to a journal
// file that the tests read. Built three times: whole, without ExecuteDDL and NextSequenceValue
// (FAKE_NO_DDL_SEQUENCE), and without GetSchema (FAKE_NO_GET_SCHEMA).
//
// Keys, one "key=value" per line ("#" starts a comment):
//   Journal        the journal file; no journal without it
//   Kind, Flags    the driver's kind text (cut to 20 units) and flags
//   Valid, Error   "0" and a text make the instance one that could not connect
//   CreateTransactionError, StartError, Phase1Error, Phase2Error, RollbackError, SQLError, DDLError
//                  make that call fail with the text
//   Columns        comma-separated column names of every statement's result (none: no result set)
//   Row            one line per row: cells separated by "|", each "type:value" (below)
//   Fetched, FetchedAfterFirstRead
//                  the row count before the first read and the one the driver reports after it
//   Out.<name>     the cell a procedure writes into the parameter record of that name
//   Sequence       the cell NextSequenceValue returns (an integer), or "error"
//   Syntax         "1" gives the instance a dialect; Quote, SequenceCreate, SequenceAlterStart,
//                  SequenceAlterIncrement, SequenceDrop, SequenceGrant fill its sequence part;
//                  SelectLimit, SelectOffset, WhereLimit, WhereOffset, Merge ("1"), and
//                  Table.<template>, Types.<type>, Formats.<kind>, Operators.<operator> the rest
//   JournalThread  "1" ends every journal line with " thread=" and the hash of the calling thread's id
//   DDLErrorIf     fails (with the DDLError text, or "rejected") each DDL statement that holds one
//                  of the "|"-separated texts
// Line breaks in journalled statements are written as "\r" and "\n".
// Cells: "null", "i32:5", "i64:5", "f:1.5", "bool:1", "s:text", "a:utf-8 text", "x:00ff" (bytes),
// "g:<32 hex digits>" (a GUID in memory order), "dt:2020-03-29 01:30:00.000",
// "d:2020-03-29", "t:01:30:00.000".
#include "server/Server.Storage.DataDriver.Interface.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <list>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace DriverIntf;

namespace {

// Encodes UTF-16 as UTF-8 with one to four bytes a character, for the journal and for the script
// path. The length is explicit, so zero units inside the text are kept.
std::string ToUtf8(const char16_t* text, size_t length) {
    std::string out;
    for (size_t i = 0; i < length; ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < length) {
            // Joins a surrogate pair into one code point: D83D DE00 gives 0x10000 + (0x3D << 10) +
            // 0x200 = 0x1F600. The extra step of i keeps the second half from being encoded again.
            c = 0x10000 + ((c - 0xD800) << 10) + (uint32_t(text[i + 1]) - 0xDC00);
            ++i;
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            // Three bytes carry 4, 6 and 6 bits: 0x20AC becomes E2 82 AC.
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// For text that ends with a zero unit. Null gives an empty string, so optional fields such as Host
// or User can be journalled without a check.
std::string ToUtf8(const char16_t* text) {
    if (!text) return {};
    size_t length = 0;
    while (text[length])
        ++length;
    return ToUtf8(text, length);
}

// ASCII and two-byte sequences are all the scripts use.
std::u16string FromUtf8(const std::string& text) {
    std::u16string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0xC0 && c < 0xE0 && i + 1 < text.size()) {
            // The lead byte gives five bits and the next byte six: C3 BC becomes (3 << 6) | 0x3C =
            // 0xFC.
            out += char16_t(((c & 0x1F) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3F));
            ++i;
        } else {
            out += char16_t(c);
        }
    }
    return out;
}

// The parsed script, filled once in CreateDriver and read from then on. Row lines go to Rows in
// file order and aren't visible through Has or Get.
struct TScript {
    std::map<std::string, std::string> Keys;
    std::vector<std::string> Rows;

    // The fallback stands in for a missing key, not for an empty value: "Kind=" gives an empty
    // text.
    std::string Get(const std::string& key, const std::string& fallback = {}) const {
        const auto it = Keys.find(key);
        return it == Keys.end() ? fallback : it->second;
    }
    bool Has(const std::string& key) const { return Keys.count(key) != 0; }
    // A value that isn't a number reads as 0, not as the fallback, because the fallback is tied to
    // the key being absent.
    int Int(const std::string& key, int fallback) const {
        return Has(key) ? std::atoi(Get(key).c_str()) : fallback;
    }

    // A missing file leaves the script empty, and the driver then works with its defaults. Nothing
    // is trimmed, so a space before "=" becomes part of the key.
    void Load(const std::string& path) {
        std::ifstream in(path);
        std::string line;
        while (std::getline(in, line)) {
            // Scripts with Windows line ends would otherwise carry the "\r" into each value, the
            // journal path included.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.empty() || line[0] == '#' || line[0] == '[') continue;
            const size_t eq = line.find('=');
            if (eq == std::string::npos) continue;
            // Cuts at the first "=", so values may hold further ones, as in "SQLError=a=b".
            const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
            // Rows may repeat and are collected; for the other keys a later line replaces an
            // earlier one.
            if (key == "Row")
                Rows.push_back(value);
            else
                Keys[key] = value;
        }
    }
};

// One cell with the storage its payload points at.
struct TCell {
    // Text, byte and GUID values point into Wide or Bytes of this same object. A parsed cell must
    // therefore stay where it is: moving or copying it can leave Value pointing at the old
    // storage.
    TValue Value{};
    std::u16string Wide;
    std::string Bytes;

    // Reads "type:value" and sets both the type and the payload. Bytes are appended to, so a cell
    // is meant to be parsed once, as Execute does with its new cells.
    void Parse(const std::string& text) {
        // Splits at the first colon, which leaves those of a time intact: "t:01:30:00.000" has the
        // value "01:30:00.000". Without a colon the whole text is the type, as with "null".
        const size_t colon = text.find(':');
        const std::string type = text.substr(0, colon);
        const std::string value = colon == std::string::npos ? std::string() : text.substr(colon + 1);
        Value = TValue{};
        unsigned y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
        if (type == "i32") {
            Value.Type = vtInt32;
            Value.AsInt32 = std::atoi(value.c_str());
        } else if (type == "i64") {
            Value.Type = vtInt64;
            Value.AsInt64 = std::atoll(value.c_str());
        } else if (type == "f") {
            Value.Type = vtDouble;
            Value.AsDouble = std::atof(value.c_str());
        } else if (type == "bool") {
            Value.Type = vtBool;
            Value.AsBool = uint16_t(std::atoi(value.c_str()));
        } else if (type == "s") {
            // Wide is assigned before its address is taken, as the assignment may allocate a new
            // buffer.
            Wide = FromUtf8(value);
            Value.Type = vtWideString;
            Value.AsWideString.Size = uint32_t(Wide.size());
            Value.AsWideString.Data = Wide.data();
        } else if (type == "a") {
            Bytes = value;
            Value.Type = vtAnsiString;
            Value.AsAnsiString.Size = uint32_t(Bytes.size());
            Value.AsAnsiString.Data = Bytes.data();
        } else if (type == "x" || type == "g") {
            // Takes two digits at a time: "00ff" gives the bytes 00 and FF, and a single digit
            // left at the end is ignored.
            for (size_t i = 0; i + 1 < value.size(); i += 2)
                Bytes += char(std::strtoul(value.substr(i, 2).c_str(), nullptr, 16));
            if (type == "x") {
                Value.Type = vtBytes;
                Value.AsBytes.Size = uint32_t(Bytes.size());
                Value.AsBytes.Data = reinterpret_cast<const uint8_t*>(Bytes.data());
            } else {
                Value.Type = vtGuid;
                // The value carries a bare pointer without a size, so the script has to supply all
                // 32 digits for the 16 bytes of a GUID.
                Value.AsGuid = reinterpret_cast<const uint8_t*>(Bytes.data());
            }
        } else if (type == "dt") {
            // Parts that are missing stay 0. The fraction is read as a whole number of
            // milliseconds, so it needs three digits: ".050" is 50 and ".5" is 5, not 500.
            std::sscanf(value.c_str(), "%u-%u-%u %u:%u:%u.%u", &y, &mo, &d, &h, &mi, &s, &ms);
            Value.Type = vtDateTime;
            Value.AsDateTime = TDateTimeStamp{uint16_t(y),  uint16_t(mo), uint16_t(d), uint16_t(h),
                                              uint16_t(mi), uint16_t(s),  uint16_t(ms)};
        } else if (type == "d") {
            std::sscanf(value.c_str(), "%u-%u-%u", &y, &mo, &d);
            Value.Type = vtDate;
            Value.AsDate = TDateStamp{uint16_t(y), uint16_t(mo), uint16_t(d)};
        } else if (type == "t") {
            std::sscanf(value.c_str(), "%u:%u:%u.%u", &h, &mi, &s, &ms);
            Value.Type = vtTime;
            Value.AsTime = TTimeStamp{uint16_t(h), uint16_t(mi), uint16_t(s), uint16_t(ms)};
        } else {
            // "null" ends here, and so does an empty cell or an unknown type.
            Value.Type = vtNull;
        }
    }
};

// The journal's form of a value, close to the cell notation of the scripts so that tests can
// compare the two.
std::string ValueText(const TValue& v) {
    char buffer[96];
    switch (v.Type) {
    case vtEmpty:
        return "empty";
    case vtNull:
        return "null";
    case vtInt8:
        // std::to_string promotes the 8-bit value to int, so it is written as a number and not as
        // a character.
        return "i8:" + std::to_string(v.AsInt8);
    case vtInt16:
        return "i16:" + std::to_string(v.AsInt16);
    case vtInt32:
        return "i32:" + std::to_string(v.AsInt32);
    case vtInt64:
        return "i64:" + std::to_string(v.AsInt64);
    case vtUInt8:
        return "u8:" + std::to_string(v.AsUInt8);
    case vtUInt16:
        return "u16:" + std::to_string(v.AsUInt16);
    case vtUInt32:
        return "u32:" + std::to_string(v.AsUInt32);
    case vtUInt64:
        return "u64:" + std::to_string(v.AsUInt64);
    case vtCurrency:
        return "cur:" + std::to_string(v.AsCurrency);
    case vtBool:
        return "bool:" + std::to_string(v.AsBool);
    case vtFloat:
        std::snprintf(buffer, sizeof buffer, "f32:%g", double(v.AsFloat));
        return buffer;
    case vtDouble:
        // %g keeps six significant digits: 1.5 is written "1.5", but 1234567 becomes
        // "1.23457e+06".
        std::snprintf(buffer, sizeof buffer, "f:%g", v.AsDouble);
        return buffer;
    case vtDateTime:
        std::snprintf(buffer, sizeof buffer, "dt:%04u-%02u-%02u %02u:%02u:%02u.%03u", v.AsDateTime.Year,
                      v.AsDateTime.Month, v.AsDateTime.Day, v.AsDateTime.Hour, v.AsDateTime.Minute,
                      v.AsDateTime.Second, v.AsDateTime.Milliseconds);
        return buffer;
    case vtWideString:
        return "s:" + ToUtf8(v.AsWideString.Data, v.AsWideString.Size);
    case vtAnsiString:
        return "a:" + std::string(v.AsAnsiString.Data, v.AsAnsiString.Size);
    case vtBytes: {
        std::string out = "x:";
        for (uint32_t i = 0; i < v.AsBytes.Size; ++i) {
            // Two digits for each byte, leading zero included, so the output reads back as an "x:"
            // cell.
            std::snprintf(buffer, sizeof buffer, "%02x", v.AsBytes.Data[i]);
            out += buffer;
        }
        return out;
    }
    default:
        // Types without a case of their own, such as vtDate, vtTime and vtGuid, are journalled by
        // their type number without the value.
        return "type:" + std::to_string(v.Type);
    }
}

// One driver instance. It owns the texts that TDriverInfo and the dialect point at, and its
// transactions and results borrow it to journal their calls, so it must be freed after them.
struct TFakeDriver {
    TScript Script;
    std::string Journal;
    std::u16string Kind, Error;
    TDriverSyntax Syntax{};
    // A list whose elements never move, since the dialect points into them.
    std::list<std::u16string> SyntaxTexts;

    // Opens, appends and closes for each line, so a test can read the journal right after a call
    // returns. If the file can't be opened the line is dropped and the call goes on.
    void Write(const std::string& line) const {
        if (Journal.empty()) return;
        std::string text = line;
        // The key's presence is tested, not its value. Equal hashes on two lines let a test see
        // that the calls came from the same thread.
        if (Script.Has("JournalThread"))
            text += " thread=" + std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id()));
        if (FILE* f = std::fopen(Journal.c_str(), "a")) {
            std::fputs((text + "\n").c_str(), f);
            std::fclose(f);
        }
    }
    // Fills the dialect's clauses, templates, formats and operators from the script.
    void KeepSyntax();
    // Stores the text and returns a pointer that holds as long as the driver. A missing key gives
    // null, while a key with an empty value gives an empty text, so a script can express both.
    PDriverWideStr Keep(const std::string& key) {
        if (!Script.Has(key)) return nullptr;
        SyntaxTexts.push_back(FromUtf8(Script.Get(key)));
        return SyntaxTexts.back().c_str();
    }
};

// The scripted templates of the dialect beyond the sequence part, by key.
struct TSyntaxKey {
    const char* Key;
    PDriverWideStr TDriverSyntax::*Text;
};
// Pairs a script key with the member it fills, for the dialect's nested groups. The group type is
// a parameter because a member pointer belongs to one struct.
template <class G> struct TGroupKey {
    const char* Key;
    PDriverWideStr G::*Text;
};

// Walks tables of key and member pointer instead of one assignment per template. A new template
// needs one more row in its table; the group's prefix is added in the loop, so "Create" is looked
// up as "Table.Create".
void TFakeDriver::KeepSyntax() {
    static const TSyntaxKey clauses[] = {{"SelectLimit", &TDriverSyntax::SelectLimit},
                                         {"SelectOffset", &TDriverSyntax::SelectOffset},
                                         {"WhereLimit", &TDriverSyntax::WhereLimit},
                                         {"WhereOffset", &TDriverSyntax::WhereOffset}};
    for (const TSyntaxKey& c : clauses)
        Syntax.*c.Text = Keep(c.Key);
    static const TGroupKey<TDriverTable> table[] = {
        {"Grant", &TDriverTable::Grant},
        {"Create", &TDriverTable::Create},
        {"Drop", &TDriverTable::Drop},
        {"AddColumn", &TDriverTable::AddColumn},
        {"DropColumn", &TDriverTable::DropColumn},
        {"AddPrimaryKeyConstraint", &TDriverTable::AddPrimaryKeyConstraint},
        {"AddForeignKeyConstraint", &TDriverTable::AddForeignKeyConstraint},
        {"AddUniqueConstraint", &TDriverTable::AddUniqueConstraint},
        {"DropConstraint", &TDriverTable::DropConstraint},
        {"CreateUniqueIndex", &TDriverTable::CreateUniqueIndex},
        {"CreateIndex", &TDriverTable::CreateIndex},
        {"DropIndex", &TDriverTable::DropIndex},
        {"SetDefault", &TDriverTable::SetDefault},
        {"DropDefault", &TDriverTable::DropDefault},
        {"SetNullable", &TDriverTable::SetNullable},
        {"DropNullable", &TDriverTable::DropNullable}};
    for (const auto& t : table)
        Syntax.Table.*t.Text = Keep(std::string("Table.") + t.Key);
    static const TGroupKey<TDriverTypes> types[] = {
        {"FixString", &TDriverTypes::FixString}, {"VarString", &TDriverTypes::VarString},
        {"Integer", &TDriverTypes::Integer},     {"Largeint", &TDriverTypes::Largeint},
        {"Numeric", &TDriverTypes::Numeric},     {"Currency", &TDriverTypes::Currency},
        {"Float", &TDriverTypes::Float},         {"Double", &TDriverTypes::Double},
        {"Date", &TDriverTypes::Date},           {"Time", &TDriverTypes::Time},
        {"DateTime", &TDriverTypes::DateTime},   {"Boolean", &TDriverTypes::Boolean},
        {"Clob", &TDriverTypes::Clob},           {"Blob", &TDriverTypes::Blob}};
    for (const auto& t : types)
        Syntax.Types.*t.Text = Keep(std::string("Types.") + t.Key);
    static const TGroupKey<TDriverFormats> formats[] = {
        {"Date", &TDriverFormats::Date}, {"Time", &TDriverFormats::Time}, {"DateTime", &TDriverFormats::DateTime}};
    for (const auto& f : formats)
        Syntax.Formats.*f.Text = Keep(std::string("Formats.") + f.Key);
    static const TGroupKey<TDriverOperators> operators[] = {
        {"Containing", &TDriverOperators::Containing},
        {"ContainingCaseInsensitive", &TDriverOperators::ContainingCaseInsensitive},
        {"StartsWith", &TDriverOperators::StartsWith},
        {"StartsWithCaseInsensitive", &TDriverOperators::StartsWithCaseInsensitive},
        {"EndsWith", &TDriverOperators::EndsWith},
        {"EndsWithCaseInsensitive", &TDriverOperators::EndsWithCaseInsensitive}};
    for (const auto& o : operators)
        Syntax.Operators.*o.Text = Keep(std::string("Operators.") + o.Key);
    // Merge is a switch, not a text: any nonzero number turns it on, and a missing key leaves it
    // off.
    Syntax.MergeSupport = Script.Int("Merge", 0) != 0;
}

struct TFakeTransaction {
    TFakeDriver* Driver;
    std::u16string Error;
    // The output values of the latest procedure call, valid until the next one.
    std::vector<std::unique_ptr<TCell>> Outs;

    // Clears the error text and tells whether the script fails this call; the text is set when it does.
    bool Fails(const std::string& key) {
        // Clearing first makes the error text belong to the latest call: a success after a failure
        // leaves it empty. A key that is present with an empty value still counts as a failure.
        Error.clear();
        if (!Driver->Script.Has(key)) return false;
        Error = FromUtf8(Driver->Script.Get(key));
        return true;
    }
};

// Fields point into Names, and the values handed to the caller point into the cells of Rows, so
// all of them stay unchanged until FreeSQLResult. Next is the index of the row to read next.
struct TFakeResult {
    TFakeDriver* Driver;
    std::vector<std::u16string> Names;
    std::vector<TFieldInfo> Fields;
    std::vector<std::vector<TCell>> Rows;
    size_t Next = 0;
};

// An empty part after a closing separator isn't reported: "a|b|" gives two parts. Execute fills
// the cells a row lacks with null, so the result is the same for rows.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, separator))
        parts.push_back(part);
    return parts;
}

// One journal line per call: the statement's line breaks escaped.
std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

// Writes a blank, the name, the kind and the value for each parameter: ID of kind 1 holding the
// integer 5 gives " ID/1=i32:5". A null array is marked, to differ from one that is present with a
// count of 0.
std::string ParamsText(const TDriverParameter* parameters, int32_t count) {
    std::string out = parameters ? "" : " params=none";
    for (int32_t i = 0; i < count; ++i)
        out += " " + ToUtf8(parameters[i].Name) + "/" + std::to_string(parameters[i].Kind) + "=" +
               ValueText(parameters[i].Value);
    return out;
}

// Shared by ExecuteSQL and ExecuteProcedure: journals the call, applies a scripted error, fills
// the output parameters of a procedure and builds the result. The SQL text doesn't influence the
// answer.
TSQLResultHandle Execute(const char* what, TTransactionHandle transaction, PDriverWideStr sql,
                         TDriverParameter* parameters, int32_t count, TDriverResult* info, bool procedure) {
    auto* t = static_cast<TFakeTransaction*>(transaction);
    TFakeDriver& driver = *t->Driver;
    // Journalled before anything else, so a call that fails is recorded too and the parameters
    // show what the server sent, not the outputs written below.
    driver.Write(std::string(what) + " " + Escaped(ToUtf8(sql)) + " count=" + std::to_string(count) +
                 ParamsText(parameters, count));
    // A failing call returns here with the parameters untouched and the outputs of the previous
    // procedure still in place.
    if (t->Fails("SQLError")) {
        info->Error = t->Error.c_str();
        return nullptr;
    }
    if (procedure) {
        // The cells of the previous call end here, and with them the storage its output texts
        // point at.
        t->Outs.clear();
        for (int32_t i = 0; i < count; ++i) {
            const std::string key = "Out." + ToUtf8(parameters[i].Name);
            // Written whatever the kind: the server copies back only the output ones.
            if (!driver.Script.Has(key)) continue;
            // Each cell has its own heap block because the parameter gets a copy of Value that
            // points into the cell. Stored directly in the vector, the cells could move when it
            // grows.
            TCell& out = *t->Outs.emplace_back(std::make_unique<TCell>());
            out.Parse(driver.Script.Get(key));
            parameters[i].Value = out.Value;
        }
    }
    // Made even without Columns: a result with no fields means success without a result set, while
    // null is kept for failure.
    auto* result = new TFakeResult{&driver, {}, {}, {}, 0};
    if (driver.Script.Has("Columns")) {
        for (const std::string& name : Split(driver.Script.Get("Columns"), ','))
            result->Names.push_back(FromUtf8(name));
        // A second loop, because the pointers into Names hold once no more names are added.
        for (const std::u16string& name : result->Names)
            result->Fields.push_back(TFieldInfo{name.c_str(), vtNull});
        for (const std::string& row : driver.Script.Rows) {
            // The row gets its full width before any cell is parsed, so the cells don't move
            // afterwards. When Rows itself grows, the inner vectors hand over their buffers and
            // the cells keep their addresses.
            std::vector<TCell>& cells = result->Rows.emplace_back(result->Names.size());
            const std::vector<std::string> texts = Split(row, '|');
            // The columns decide the width: with three columns, "i32:1|s:x" gets a null third
            // cell, and a fourth cell in the script is ignored.
            for (size_t c = 0; c < cells.size(); ++c)
                cells[c].Parse(c < texts.size() ? texts[c] : "null");
        }
        info->FieldCount = int32_t(result->Fields.size());
        info->Fields = result->Fields.data();
        // The script can announce another count than the rows it holds, to try how the caller
        // copes with it. By default it is the real number of rows.
        info->Fetched = driver.Script.Int("Fetched", int32_t(result->Rows.size()));
    }
    return result;
}

// Stops exceptions at the C interface and returns the fallback in their place. Functions without a
// result pass 0 and return 0 from the body, just to give the template a type.
template <class R, class F> R Guarded(R fallback, F&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return fallback;
    }
}

} // namespace

extern "C" {

QV_DRIVER_EXPORT TDriverHandle CreateDriver(PDriverWideStr name, TDriverCreateParameters* parameters,
                                            TDriverInfo* info) {
    return Guarded<TDriverHandle>(nullptr, [&]() -> TDriverHandle {
        auto* driver = new TFakeDriver();
        const std::string config = ToUtf8(parameters->Config);
        // The order matters: the script names the journal, so it has to be loaded and Journal set
        // before the first Write, or the CreateDriver line would be lost.
        if (!config.empty()) driver->Script.Load(config);
        driver->Journal = driver->Script.Get("Journal");
        driver->Write("CreateDriver " + ToUtf8(name) + " host=" + ToUtf8(parameters->Host) +
                      " user=" + ToUtf8(parameters->User) + " password=" + ToUtf8(parameters->Password) +
                      " charset=" + ToUtf8(parameters->Charset) +
                      " licenses=" + std::to_string(parameters->LicenseCount) + " config=" + config);
        driver->Kind = FromUtf8(driver->Script.Get("Kind", "Fake"));
        driver->Error = FromUtf8(driver->Script.Get("Error"));
        // Zeroed first, since the copy below brings no terminator. A kind longer than MAX_KIND_LEN
        // is cut.
        std::memset(info->Kind, 0, sizeof info->Kind);
        std::memcpy(info->Kind, driver->Kind.data(),
                    std::min<size_t>(driver->Kind.size(), MAX_KIND_LEN) * sizeof(char16_t));
        info->Flags = uint32_t(driver->Script.Int("Flags", 0));
        // With "Valid=0" the handle is still returned, so the error text, which the driver owns,
        // can be read and the driver freed as usual.
        info->Valid = driver->Script.Int("Valid", 1) != 0;
        info->Error = driver->Error.c_str();
        // Without this switch the dialect keys have no effect and info->Syntax is left as the
        // caller set it.
        if (driver->Script.Int("Syntax", 0)) {
            const std::string quote = driver->Script.Get("Quote", "\"");
            // Just the first byte counts: "Quote=[" gives "[". An empty "Quote=" gives the zero
            // character, while a missing key gives the double quote.
            driver->Syntax.QuotedChar = quote.empty() ? u'\0' : char16_t(quote[0]);
            driver->Syntax.Sequence.Create = driver->Keep("SequenceCreate");
            driver->Syntax.Sequence.AlterStart = driver->Keep("SequenceAlterStart");
            driver->Syntax.Sequence.AlterIncrement = driver->Keep("SequenceAlterIncrement");
            driver->Syntax.Sequence.Drop = driver->Keep("SequenceDrop");
            driver->Syntax.Sequence.Grant = driver->Keep("SequenceGrant");
            driver->KeepSyntax();
            // Points into the driver, so the dialect and its texts end with FreeDriver.
            info->Syntax = &driver->Syntax;
        }
        return driver;
    });
}

QV_DRIVER_EXPORT void FreeDriver(TDriverHandle driver) {
    Guarded(0, [&] {
        auto* d = static_cast<TFakeDriver*>(driver);
        // Journalled while the object still exists, since the journal path is part of it. A null
        // handle is accepted and leaves no line.
        if (d) d->Write("FreeDriver");
        delete d;
        return 0;
    });
}

QV_DRIVER_EXPORT TTransactionHandle CreateTransaction(TDriverHandle driver) {
    return Guarded<TTransactionHandle>(nullptr, [&]() -> TTransactionHandle {
        auto* d = static_cast<TFakeDriver*>(driver);
        d->Write("CreateTransaction");
        // A nonzero "NullTransaction" makes the call return no handle at all, in contrast to
        // CreateTransactionError below.
        if (d->Script.Int("NullTransaction", 0)) return nullptr;
        auto* t = new TFakeTransaction{d, {}, {}};
        // The return value isn't used: the transaction is handed out either way, and the caller
        // learns of the failure from TransactionError.
        t->Fails("CreateTransactionError");
        return t;
    });
}

QV_DRIVER_EXPORT void FreeTransaction(TTransactionHandle transaction) {
    Guarded(0, [&] {
        auto* t = static_cast<TFakeTransaction*>(transaction);
        // Reaches the journal through the driver, so the driver must still exist when its
        // transactions are freed.
        if (t) t->Driver->Write("FreeTransaction");
        delete t;
        return 0;
    });
}

QV_DRIVER_EXPORT int32_t StartTransaction(TTransactionHandle transaction) {
    return Guarded<int32_t>(0, [&] {
        auto* t = static_cast<TFakeTransaction*>(transaction);
        t->Driver->Write("StartTransaction");
        // 0 reports failure, with the text left for TransactionError; a success returns the same
        // nonzero number each time.
        return t->Fails("StartError") ? 0 : 7;
    });
}

// Shares the StartError key with StartTransaction, so a script fails both alike. The journal line
// tells which of the two was called.
QV_DRIVER_EXPORT int32_t StartReadOnlyTransaction(TTransactionHandle transaction) {
    return Guarded<int32_t>(0, [&] {
        auto* t = static_cast<TFakeTransaction*>(transaction);
        t->Driver->Write("StartReadOnlyTransaction");
        return t->Fails("StartError") ? 0 : 7;
    });
}

QV_DRIVER_EXPORT TDriverBool CommitTransactionPhase1(TTransactionHandle transaction) {
    return Guarded<TDriverBool>(0, [&] {
        auto* t = static_cast<TFakeTransaction*>(transaction);
        t->Driver->Write("CommitTransactionPhase1");
        // Fails returns true on failure and the caller expects true on success, hence the
        // negation; the two commit phases and the rollback have separate keys, so each can fail
        // alone.
        return TDriverBool(!t->Fails("Phase1Error"));
    });
}

QV_DRIVER_EXPORT TDriverBool CommitTransactionPhase2(TTransactionHandle transaction) {
    return Guarded<TDriverBool>(0, [&] {
        auto* t = static_cast<TFakeTransaction*>(transaction);
        t->Driver->Write("CommitTransactionPhase2");
        return TDriverBool(!t->Fails("Phase2Error"));
    });
}

QV_DRIVER_EXPORT TDriverBool RollbackTransaction(TTransactionHandle transaction) {
    return Guarded<TDriverBool>(0, [&] {
        auto* t = static_cast<TFakeTransaction*>(transaction);
        t->Driver->Write("RollbackTransaction");
        return TDriverBool(!t->Fails("RollbackError"));
    });
}

// Gives the text of the transaction's latest call, empty after a success. The pointer holds until
// the next call on the transaction; a null handle gives an empty text.
QV_DRIVER_EXPORT PDriverWideStr TransactionError(TTransactionHandle transaction) {
    auto* t = static_cast<TFakeTransaction*>(transaction);
    return t ? t->Error.c_str() : u"";
}

QV_DRIVER_EXPORT TSQLResultHandle ExecuteSQL(TTransactionHandle transaction, PDriverWideStr sql,
                                             TDriverParameter* parameters, int32_t parameters_count,
                                             TDriverResult* info) {
    return Guarded<TSQLResultHandle>(nullptr, [&] {
        return Execute("ExecuteSQL", transaction, sql, parameters, parameters_count, info, false);
    });
}

QV_DRIVER_EXPORT TSQLResultHandle ExecuteProcedure(TTransactionHandle transaction, PDriverWideStr proc,
                                                   TDriverParameter* parameters, int32_t parameters_count,
                                                   TDriverResult* info) {
    return Guarded<TSQLResultHandle>(nullptr, [&] {
        return Execute("ExecuteProcedure", transaction, proc, parameters, parameters_count, info, true);
    });
}

#ifndef FAKE_NO_DDL_SEQUENCE
// Has no return value, so the outcome shows in the transaction's error text alone, empty for
// success.
QV_DRIVER_EXPORT void ExecuteDDL(TTransactionHandle transaction, PDriverWideStr sql,
                                 TDriverParameter* parameters, int32_t parameters_count) {
    Guarded(0, [&] {
        auto* t = static_cast<TFakeTransaction*>(transaction);
        const std::string text = ToUtf8(sql);
        t->Driver->Write("ExecuteDDL " + Escaped(text) + " count=" + std::to_string(parameters_count) +
                         ParamsText(parameters, parameters_count));
        // Without DDLErrorIf the DDLError key fails each statement, as the other error keys do.
        // With it, DDLError merely supplies the wording for the statements that match.
        if (!t->Driver->Script.Has("DDLErrorIf")) {
            t->Fails("DDLError");
            return 0;
        }
        t->Error.clear();
        // With "DDLErrorIf=DROP|ALTER" the statement "DROP TABLE T1" leaves "rejected: DROP TABLE
        // T1". The search respects case and runs on the text before line breaks are escaped; empty
        // parts are skipped because they would match everything.
        for (const std::string& part : Split(t->Driver->Script.Get("DDLErrorIf"), '|'))
            if (!part.empty() && text.find(part) != std::string::npos) {
                t->Error = FromUtf8(t->Driver->Script.Get("DDLError", "rejected") + ": " + text.substr(0, 40));
                break;
            }
        return 0;
    });
}

QV_DRIVER_EXPORT TVarData* NextSequenceValue(TVarData* result, TDriverHandle driver, PDriverWideStr name) {
    // Done outside Guarded, so the caller gets a zeroed record even if the body throws. The record
    // also stays that way when the script has no Sequence.
    std::memset(result, 0, sizeof *result);
    Guarded(0, [&] {
        auto* d = static_cast<TFakeDriver*>(driver);
        // Works on the driver and not on a transaction, so there is no error text to set and a
        // failure has to be told through the record's type.
        d->Write("NextSequenceValue " + ToUtf8(name));
        const std::string value = d->Script.Get("Sequence");
        if (value == "error") {
            result->VType = 10; // the error kind
        } else if (!value.empty()) {
            result->VType = 20; // 64-bit integer
            // "Sequence=42" returns 42 at each call: the value isn't advanced.
            result->VInt64 = std::atoll(value.c_str());
        }
        return 0;
    });
    return result;
}
#endif

// Hands out one row and steps on; data needs room for as many values as the result has fields.
// Texts and bytes keep pointing into the result's cells, so they hold until FreeSQLResult.
QV_DRIVER_EXPORT void ReadSQLResult(TSQLResultHandle sql_result, TValue* data, int32_t* fetched) {
    Guarded(0, [&] {
        auto* r = static_cast<TFakeResult*>(sql_result);
        // The number is the index of the row about to be read, counted from 0, so a test can see
        // how far the caller went, also past the end.
        r->Driver->Write("ReadSQLResult " + std::to_string(r->Next));
        // Reading past the last row isn't an error: each column then gets a default value.
        for (size_t c = 0; c < r->Fields.size(); ++c)
            data[c] = r->Next < r->Rows.size() ? r->Rows[r->Next][c].Value : TValue{};
        ++r->Next;
        // Next has already been advanced, so 1 means the first read. Later reads leave the
        // caller's count alone, as does a script without the key.
        if (r->Next == 1 && r->Driver->Script.Has("FetchedAfterFirstRead"))
            *fetched = r->Driver->Script.Int("FetchedAfterFirstRead", *fetched);
        return 0;
    });
}

QV_DRIVER_EXPORT void FreeSQLResult(TSQLResultHandle sql_result) {
    Guarded(0, [&] {
        auto* r = static_cast<TFakeResult*>(sql_result);
        // Uses the driver behind the result, so results have to be freed before their driver.
        if (r) r->Driver->Write("FreeSQLResult");
        delete r;
        return 0;
    });
}

#ifndef FAKE_NO_GET_SCHEMA
QV_DRIVER_EXPORT TSchemaHandle GetSchema(TTransactionHandle transaction, PDriverWideStr table,
                                         TDriverTableField** fields, int32_t* fields_count,
                                         TDriverTableIndex** indices, int32_t* indices_count,
                                         TDriverTableConstraint** constraints, int32_t* constraints_count) {
    return Guarded<TSchemaHandle>(nullptr, [&]() -> TSchemaHandle {
        // The call is journalled and then answered with null; the output pointers and counts keep
        // what the caller put there.
        static_cast<TFakeTransaction*>(transaction)->Driver->Write("GetSchema " + ToUtf8(table));
        return nullptr;
    });
}
#endif

// GetSchema hands out no schema object, so there is nothing to release, and the call isn't
// journalled.
QV_DRIVER_EXPORT void FreeSchema(TSchemaHandle schema) {}

} // extern "C"

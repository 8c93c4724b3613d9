// Value codes, the value slot and the conversions between script values and host variables.
#include "jsbridge/v8dll.Internal.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace v8_text {

size_t Length(const char16_t* text) {
    size_t n = 0;
    if (text)
        while (text[n]) ++n;
    return n;
}

char16_t* Copy(const char16_t* text, size_t length) {
    auto* copy = static_cast<char16_t*>(std::malloc((length + 1) * sizeof(char16_t)));
    if (!copy) return nullptr;
    if (length) std::memcpy(copy, text, length * sizeof(char16_t));
    copy[length] = 0;
    return copy;
}

char16_t* Copy(const std::u16string& text) { return Copy(text.data(), text.size()); }

std::u16string Value(v8::Isolate* isolate, v8::Local<v8::Value> value) {
    if (value.IsEmpty()) return {};
    v8::Local<v8::String> text;
    if (value->IsString()) {
        text = value.As<v8::String>();
    } else {
        v8::TryCatch tryCatch(isolate);
        if (!value->ToString(isolate->GetCurrentContext()).ToLocal(&text)) return {};
    }
    std::u16string result(static_cast<size_t>(text->Length()), u'\0');
    if (!result.empty()) text->Write(isolate, reinterpret_cast<uint16_t*>(result.data()), 0, text->Length(), v8::String::NO_NULL_TERMINATION);
    return result;
}

v8::Local<v8::String> New(v8::Isolate* isolate, const char16_t* text) {
    v8::Local<v8::String> result;
    if (!v8::String::NewFromTwoByte(isolate, reinterpret_cast<const uint16_t*>(text ? text : u""),
                                    v8::NewStringType::kNormal, static_cast<int>(Length(text)))
             .ToLocal(&result))
        return v8::String::Empty(isolate);
    return result;
}

v8::Local<v8::String> New(v8::Isolate* isolate, const std::u16string& text) {
    v8::Local<v8::String> result;
    if (!v8::String::NewFromTwoByte(isolate, reinterpret_cast<const uint16_t*>(text.data()), v8::NewStringType::kNormal,
                                    static_cast<int>(text.size()))
             .ToLocal(&result))
        return v8::String::Empty(isolate);
    return result;
}

std::u16string Line(const std::u16string& text, int line) {
    if (line < 1) return {};
    size_t start = 0;
    for (int n = 1; n < line; ++n) {
        const size_t feed = text.find(u'\n', start);
        if (feed == std::u16string::npos) return {};
        start = feed + 1;
    }
    size_t end = text.find(u'\n', start);
    if (end == std::u16string::npos) end = text.size();
    if (end > start && text[end - 1] == u'\r') --end;
    return text.substr(start, end - start);
}

} // namespace v8_text

namespace v8_values {

namespace {

constexpr int32_t kTypedArray = 0x100000;

bool IsTypedCode(int32_t code) { return code >= kTypedArray + 2 && code <= kTypedArray + 11; }

// Width of the host variable of a code, 0 for none.
size_t Width(int32_t code) {
    switch (code) {
    case 1: case 2: case 3: return 1;
    case 4: case 5: return 2;
    case 6: case 7: case 10: return 4;
    case 8: case 9: case 11: case 12:
    case 101: case 102: case 201: case 202:
    case 301: case 302: case 303: case 304: case 305: case 306: case 307: case 308:
    case 600: case 601: case 602: return 8;
    default: return IsTypedCode(code) ? 8 : 0;
    }
}

const size_t kElementSize[] = {1, 1, 2, 2, 4, 4, 8, 8, 4, 8};

template <class T> void Store(void* target, T value) { std::memcpy(target, &value, sizeof value); }
template <class T> T Load(const void* source) {
    T value;
    std::memcpy(&value, source, sizeof value);
    return value;
}

char16_t* Mismatch(int32_t expected, int32_t actual) {
    std::u16string text = u"Expected js type is ";
    if (const char16_t* name = value_type_name(expected)) text += name;
    text += u". Actual type is ";
    if (const char16_t* name = value_type_name(actual)) text += name;
    return v8_text::Copy(text);
}

// A BigInt's value as a double, from its 64-bit words.
double BigIntToDouble(v8::Local<v8::BigInt> value) {
    bool lossless = false;
    const int64_t small = value->Int64Value(&lossless);
    if (lossless) return static_cast<double>(small);
    int sign = 0;
    int count = value->WordCount();
    std::vector<uint64_t> words(static_cast<size_t>(count));
    value->ToWordsArray(&sign, &count, words.data());
    double result = 0;
    for (int i = count - 1; i >= 0; --i) result = result * 18446744073709551616.0 + static_cast<double>(words[static_cast<size_t>(i)]);
    return sign ? -result : result;
}

double NumberOf(v8::Local<v8::Value> value) {
    if (value->IsBigInt()) return BigIntToDouble(value.As<v8::BigInt>());
    if (value->IsDate()) return value.As<v8::Date>()->ValueOf();
    return value.As<v8::Number>()->Value();
}

bool IsNumeric(v8::Local<v8::Value> value) { return value->IsNumber() || value->IsBigInt(); }

bool Accepts(int32_t code, v8::Local<v8::Value> value) {
    switch (code) {
    case 1: return value->IsBoolean();
    case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 9: return IsNumeric(value);
    case 10: case 11: return IsNumeric(value) || value->IsDate();
    case 12: return value->IsDate();
    case 101: case 201: return value->IsString() || value->IsSymbol() || value->IsStringObject() || value->IsFunction();
    case 102: case 202: return value->IsString() || value->IsSymbol() || value->IsFunction();
    case 301: case 302: case 304: return value->IsObject();
    case 303: case 307: return value->IsFunction();
    case 305: return value->IsPromise();
    case 308: return value->IsModuleNamespaceObject();
    case 600: return value->IsArray();
    case 601: return value->IsArrayBuffer();
    case 602: return value->IsArrayBufferView();
    default: return IsTypedCode(code) ? value->IsTypedArray() : true;
    }
}

// Codes 8 and 9 take a number truncated toward zero; one they cannot hold is no Int64 or Uint64.
bool FitsInteger64(int32_t code, v8::Local<v8::Value> value) {
    if (!value->IsNumber()) return true;
    const double number = value.As<v8::Number>()->Value();
    if (!std::isfinite(number)) return false;
    const double whole = std::trunc(number);
    if (code == 8) return whole >= -9223372036854775808.0 && whole < 9223372036854775808.0;
    return whole >= 0 && whole < 18446744073709551616.0;
}

std::u16string TextOf(v8::Isolate* isolate, v8::Local<v8::Value> value, bool& converted) {
    converted = true;
    if (value->IsFunction()) return v8_text::Value(isolate, value.As<v8::Function>()->GetName());
    if (value->IsSymbol()) {
        converted = false;
        return {};
    }
    return v8_text::Value(isolate, value);
}

template <class T> v8_global::TBox* BoxOf(v8::Isolate* isolate, v8::Local<v8::Value> value) {
    return v8_global::NewBox(isolate, value.As<T>());
}

void WriteBox(v8::Isolate* isolate, v8::Local<v8::Value> value, V8Slot* slot) {
    v8_global::TBox* box = v8_global::NewBox(isolate, value);
    Store<void*>(slot->_v8VPtr, box);
    slot->_v8Data = box;
}

void WriteBuffer(std::shared_ptr<v8::BackingStore> store, size_t offset, V8Slot* slot) {
    if (slot->_v8VPtr) {
        Store<void*>(slot->_v8VPtr, static_cast<char*>(store->Data()) + offset);
        slot->_v8Data = new std::shared_ptr<v8::BackingStore>(std::move(store));
    }
}

// The engine's ToInt32 of a number: whole part modulo 2^32 (NaN and infinities give 0).
uint32_t Modulo32(double number) {
    if (!std::isfinite(number)) return 0;
    const double whole = std::trunc(number);
    double wrapped = std::fmod(whole, 4294967296.0);
    if (wrapped < 0) wrapped += 4294967296.0;
    return static_cast<uint32_t>(wrapped);
}

// Reads a number or a BigInt into an integer or floating-point host variable. No context is
// needed: the acceptance test let only numbers and BigInts (and Dates for 10 and 11) through.
void ReadNumber(int32_t code, v8::Local<v8::Value> value, void* target) {
    if (value->IsBigInt()) {
        v8::Local<v8::BigInt> big = value.As<v8::BigInt>();
        if (code == 9) return Store<uint64_t>(target, big->Uint64Value());
        const int64_t whole = big->Int64Value();
        switch (code) {
        case 2: case 3: return Store<uint8_t>(target, static_cast<uint8_t>(whole));
        case 4: case 5: return Store<uint16_t>(target, static_cast<uint16_t>(whole));
        case 6: case 7: return Store<uint32_t>(target, static_cast<uint32_t>(whole));
        case 8: return Store<int64_t>(target, whole);
        default: break;
        }
    }
    switch (code) {
    case 2: case 3: case 4: case 5: case 6: case 7: {
        const uint32_t bits = Modulo32(NumberOf(value));
        if (code <= 3) return Store<uint8_t>(target, static_cast<uint8_t>(bits));
        if (code <= 5) return Store<uint16_t>(target, static_cast<uint16_t>(bits));
        return Store<uint32_t>(target, bits);
    }
    case 8: return Store<int64_t>(target, static_cast<int64_t>(std::trunc(NumberOf(value))));
    case 9: return Store<uint64_t>(target, static_cast<uint64_t>(std::trunc(NumberOf(value))));
    case 10: return Store<float>(target, static_cast<float>(NumberOf(value)));
    case 11: return Store<double>(target, NumberOf(value));
    default: break;
    }
}

} // namespace

const char16_t* value_type_name(int32_t code) {
    switch (code) {
    case 0: return u"Undefined";
    case 1: return u"Boolean";
    case 2: return u"Int8";
    case 3: return u"Uint8";
    case 4: return u"Int16";
    case 5: return u"Uint16";
    case 6: return u"Int32";
    case 7: return u"Uint32";
    case 8: return u"Int64";
    case 9: return u"Uint64";
    case 10: return u"Float";
    case 11: return u"Double";
    case 12: return u"Date";
    case 101: case 201: return u"String";
    case 102: case 202: return u"UTF8 String";
    case 301: case 302: case 304: return u"Object";
    case 303: return u"Class Constructor";
    case 305: return u"Promise";
    case 306: return u"PromiseResolver";
    case 307: return u"Function";
    case 308: return u"Module Namespace";
    case 501: return u"Variant";
    case 600: return u"Array";
    case 601: return u"ArrayBuffer";
    case 602: return u"ArrayBufferView";
    case kTypedArray + 2: return u"TypedArray[ Int8 ]";
    case kTypedArray + 3: return u"TypedArray[ Uint8 ]";
    case kTypedArray + 4: return u"TypedArray[ Int16 ]";
    case kTypedArray + 5: return u"TypedArray[ Uint16 ]";
    case kTypedArray + 6: return u"TypedArray[ Int32 ]";
    case kTypedArray + 7: return u"TypedArray[ Uint32 ]";
    case kTypedArray + 8: return u"TypedArray[ Int64 ]";
    case kTypedArray + 9: return u"TypedArray[ Uint64 ]";
    case kTypedArray + 10: return u"TypedArray[ Float ]";
    case kTypedArray + 11: return u"TypedArray[ Double ]";
    default: return nullptr;
    }
}

int32_t value_type_of(v8::Local<v8::Value> value) {
    if (value.IsEmpty() || value->IsNullOrUndefined()) return 0;
    if (value->IsBoolean() || value->IsBooleanObject()) return 1;
    if (value->IsDate()) return 12;
    if (value->IsInt32()) return 6;
    if (value->IsUint32()) return 7;
    if (value->IsBigInt() || value->IsBigIntObject()) return 8;
    if (value->IsNumber() || value->IsNumberObject()) return 11;
    if (value->IsString() || value->IsSymbol() || value->IsStringObject() || value->IsSymbolObject()) return 201;
    if (value->IsArrayBuffer()) return 601;
    if (value->IsFloat32Array()) return kTypedArray + 10;
    if (value->IsFloat64Array()) return kTypedArray + 11;
    if (value->IsInt8Array()) return kTypedArray + 2;
    if (value->IsUint8Array()) return kTypedArray + 3;
    if (value->IsInt16Array()) return kTypedArray + 4;
    if (value->IsUint16Array()) return kTypedArray + 5;
    if (value->IsInt32Array()) return kTypedArray + 6;
    if (value->IsUint32Array()) return kTypedArray + 7;
    if (value->IsBigInt64Array()) return kTypedArray + 8;
    if (value->IsBigUint64Array()) return kTypedArray + 9;
    if (value->IsArrayBufferView()) return 602;
    if (value->IsArray()) return 600;
    if (value->IsPromise()) return 305;
    if (value->IsModuleNamespaceObject()) return 308;
    if (value->IsFunction()) return value.As<v8::Function>()->IsConstructor() ? 303 : 307;
    if (value->IsObject()) return value.As<v8::Object>()->InternalFieldCount() < 2 ? 302 : 301;
    return 0;
}

void arg_reset(V8Slot* slot) {
    if (!slot) return;
    slot->_v8Data = nullptr;
    slot->_v8VSize = 0;
    if (slot->_v8VPtr) std::memset(slot->_v8VPtr, 0, Width(slot->_v8VType));
}

void arg_release(V8Slot* slot) {
    if (!slot || !slot->_v8Data) return;
    const int32_t code = slot->_v8VType;
    switch (code) {
    case 101: case 201: case 102: case 202: std::free(slot->_v8Data); return;
    case 302: case 303: case 305: case 306: case 307: case 308: case 600:
        v8_global::FreeBox(v8_global::AsBox(slot->_v8Data));
        return;
    case 601: case 602: delete static_cast<std::shared_ptr<v8::BackingStore>*>(slot->_v8Data); return;
    default:
        if (IsTypedCode(code)) delete static_cast<std::shared_ptr<v8::BackingStore>*>(slot->_v8Data);
        return;
    }
}

char16_t* value_to_arg(v8::Isolate* isolate, v8::Local<v8::Context> context, v8::Local<v8::Value> value, V8Slot* slot) {
    if (!slot) return nullptr;
    if (slot->_v8VType == 501) {
        // Numbers, the most frequent values of arrays, are detected and stored without the general
        // tests; the codes are the ones value_type_of gives.
        if (!value.IsEmpty() && value->IsNumber()) {
            if (value->IsInt32()) {
                slot->_v8VType = 6;
                if (slot->_v8VPtr) Store<int32_t>(slot->_v8VPtr, value.As<v8::Int32>()->Value());
            } else if (value->IsUint32()) {
                slot->_v8VType = 7;
                if (slot->_v8VPtr) Store<uint32_t>(slot->_v8VPtr, value.As<v8::Uint32>()->Value());
            } else {
                slot->_v8VType = 11;
                if (slot->_v8VPtr) Store<double>(slot->_v8VPtr, value.As<v8::Number>()->Value());
            }
            return nullptr;
        }
        slot->_v8VType = value_type_of(value);
    }
    if (value.IsEmpty()) return nullptr;
    const int32_t code = slot->_v8VType;
    if (ReadSmallInt32(value, slot)) return nullptr;
    if (value->IsNullOrUndefined()) return nullptr;
    if (!Accepts(code, value) || ((code == 8 || code == 9) && !FitsInteger64(code, value)))
        return Mismatch(code, value_type_of(value));
    void* target = slot->_v8VPtr;
    switch (code) {
    case 1:
        if (target) Store<uint8_t>(target, value->BooleanValue(isolate) ? 1 : 0);
        return nullptr;
    case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 9: case 10: case 11:
        if (target) ReadNumber(code, value, target);
        return nullptr;
    case 12: {
        const double time = value.As<v8::Date>()->ValueOf();
        if (target)
            Store<int64_t>(target, std::isnan(time) ? std::numeric_limits<int64_t>::min() : static_cast<int64_t>(std::round(time)));
        return nullptr;
    }
    case 101: case 201: {
        bool converted = false;
        const std::u16string text = TextOf(isolate, value, converted);
        slot->_v8VSize = static_cast<int32_t>(text.size());
        if (!target) return nullptr;
        char16_t* copy = converted ? v8_text::Copy(text) : nullptr;
        Store<void*>(target, copy);
        slot->_v8Data = copy;
        return nullptr;
    }
    case 102: case 202: {
        bool converted = false;
        const std::u16string text = TextOf(isolate, value, converted);
        std::string utf8;
        if (converted) {
            v8::String::Utf8Value bytes(isolate, v8_text::New(isolate, text));
            utf8.assign(*bytes ? *bytes : "", static_cast<size_t>(bytes.length()));
        }
        slot->_v8VSize = static_cast<int32_t>(utf8.size());
        if (!target) return nullptr;
        char* copy = nullptr;
        if (converted) {
            copy = static_cast<char*>(std::malloc(utf8.size() + 1));
            if (copy) std::memcpy(copy, utf8.c_str(), utf8.size() + 1);
        }
        Store<void*>(target, copy);
        slot->_v8Data = copy;
        return nullptr;
    }
    case 301: case 304:
        if (target) {
            v8_global::ObjectWrapper* wrapper = v8_global::WrapperOf(value);
            Store<void*>(target, wrapper ? wrapper->fHost : nullptr);
        }
        return nullptr;
    case 302: case 303: case 305: case 307: case 308:
        if (target) WriteBox(isolate, value, slot);
        return nullptr;
    case 600:
        if (target) {
            WriteBox(isolate, value, slot);
            slot->_v8VSize = static_cast<int32_t>(value.As<v8::Array>()->Length());
        }
        return nullptr;
    case 601: {
        v8::Local<v8::ArrayBuffer> buffer = value.As<v8::ArrayBuffer>();
        slot->_v8VSize = static_cast<int32_t>(buffer->ByteLength());
        WriteBuffer(buffer->GetBackingStore(), 0, slot);
        return nullptr;
    }
    case 602: {
        v8::Local<v8::ArrayBufferView> view = value.As<v8::ArrayBufferView>();
        slot->_v8VSize = static_cast<int32_t>(view->ByteLength());
        WriteBuffer(view->Buffer()->GetBackingStore(), view->ByteOffset(), slot);
        return nullptr;
    }
    default:
        if (IsTypedCode(code)) {
            v8::Local<v8::TypedArray> array = value.As<v8::TypedArray>();
            slot->_v8VSize = static_cast<int32_t>(array->Length());
            WriteBuffer(array->Buffer()->GetBackingStore(), array->ByteOffset(), slot);
        }
        return nullptr;
    }
}

namespace {

v8::Local<v8::ArrayBuffer> BufferCopy(v8::Isolate* isolate, const void* source, size_t bytes) {
    v8::Local<v8::ArrayBuffer> buffer = v8::ArrayBuffer::New(isolate, bytes);
    if (bytes && source) std::memcpy(buffer->GetBackingStore()->Data(), source, bytes);
    return buffer;
}

v8::Local<v8::Value> TypedArrayOver(int32_t code, v8::Local<v8::ArrayBuffer> buffer, size_t length) {
    switch (code - kTypedArray) {
    case 2: return v8::Int8Array::New(buffer, 0, length);
    case 3: return v8::Uint8Array::New(buffer, 0, length);
    case 4: return v8::Int16Array::New(buffer, 0, length);
    case 5: return v8::Uint16Array::New(buffer, 0, length);
    case 6: return v8::Int32Array::New(buffer, 0, length);
    case 7: return v8::Uint32Array::New(buffer, 0, length);
    case 8: return v8::BigInt64Array::New(buffer, 0, length);
    case 9: return v8::BigUint64Array::New(buffer, 0, length);
    case 10: return v8::Float32Array::New(buffer, 0, length);
    default: return v8::Float64Array::New(buffer, 0, length);
    }
}

} // namespace

v8::Local<v8::Value> arg_to_value(v8::Isolate* isolate, v8::Local<v8::Context> context, const V8Slot* slot) {
    if (!slot) return {};
    const int32_t code = slot->_v8VType;
    const void* source = slot->_v8VPtr;
    if (!source && Width(code) != 0 && code != 601 && code != 602 && !IsTypedCode(code)) return {};
    switch (code) {
    case 1: return v8::Boolean::New(isolate, Load<uint8_t>(source) != 0);
    case 2: return v8::Integer::New(isolate, Load<int8_t>(source));
    case 3: return v8::Integer::New(isolate, Load<uint8_t>(source));
    case 4: return v8::Integer::New(isolate, Load<int16_t>(source));
    case 5: return v8::Integer::New(isolate, Load<uint16_t>(source));
    case 6: return v8::Integer::New(isolate, Load<int32_t>(source));
    case 7: return v8::Integer::NewFromUnsigned(isolate, Load<uint32_t>(source));
    case 8: return v8::BigInt::New(isolate, Load<int64_t>(source));
    case 9: return v8::BigInt::NewFromUnsigned(isolate, Load<uint64_t>(source));
    case 10: return v8::Number::New(isolate, Load<float>(source));
    case 11: return v8::Number::New(isolate, Load<double>(source));
    case 12: {
        v8::Local<v8::Value> date;
        if (context.IsEmpty() || !v8::Date::New(context, static_cast<double>(Load<int64_t>(source))).ToLocal(&date))
            return {};
        return date;
    }
    case 101: case 201: return v8_text::New(isolate, Load<const char16_t*>(source));
    case 102: case 202: {
        const char* text = Load<const char*>(source);
        v8::Local<v8::String> result;
        if (!v8::String::NewFromUtf8(isolate, text ? text : "").ToLocal(&result)) return {};
        return result;
    }
    case 301: case 302: case 303: case 304: case 305: case 306: case 307: case 308: case 600:
        return v8_global::BoxValue(isolate, Load<void*>(source));
    case 601: case 602: {
        const size_t bytes = slot->_v8VSize > 0 ? static_cast<size_t>(slot->_v8VSize) : 0;
        v8::Local<v8::ArrayBuffer> buffer = BufferCopy(isolate, source ? Load<const void*>(source) : nullptr, bytes);
        if (code == 601) return buffer;
        return v8::DataView::New(buffer, 0, bytes);
    }
    default:
        if (IsTypedCode(code)) {
            const size_t length = slot->_v8VSize > 0 ? static_cast<size_t>(slot->_v8VSize) : 0;
            const size_t bytes = length * kElementSize[code - kTypedArray - 2];
            v8::Local<v8::ArrayBuffer> buffer = BufferCopy(isolate, source ? Load<const void*>(source) : nullptr, bytes);
            return TypedArrayOver(code, buffer, length);
        }
        return v8::Undefined(isolate);
    }
}

} // namespace v8_values

extern "C" {

char16_t* v8_value_get(V8Isolate handle, V8Context context, void*, V8Value value, V8Slot* slot) {
    auto* isolate = static_cast<v8::Isolate*>(handle);
    if (!value) {
        v8_values::arg_reset(slot);
        return nullptr;
    }
    const auto& local = *static_cast<const v8::Local<v8::Value>*>(value);
    v8::Local<v8::Context> current = isolate->GetCurrentContext();
    return v8_values::value_to_arg(isolate, current, local, slot);
}

int32_t v8_value_get_type(V8Isolate, V8Context, void*, V8Value value) {
    if (!value) return 0;
    return v8_values::value_type_of(*static_cast<const v8::Local<v8::Value>*>(value));
}

void v8_value_clear(V8Slot* slot) { v8_values::arg_release(slot); }

void v8_value_clear_ex(V8Isolate handle, V8Context, V8Slot* slot) {
    auto* isolate = static_cast<v8::Isolate*>(handle);
    if (!isolate) return v8_values::arg_release(slot);
    v8::Locker locker(isolate);
    v8::Isolate::Scope scope(isolate);
    v8_values::arg_release(slot);
}

void v8_value_clear_range(V8Isolate handle, V8Context, int32_t count, V8Slot** items) {
    if (count <= 0 || !items) return;
    auto* isolate = static_cast<v8::Isolate*>(handle);
    auto release = [count, items] {
        for (int32_t i = 0; i < count; ++i) {
            if (!items[i] || !items[i]->_v8Data) continue;
            v8_values::arg_release(items[i]);
            items[i]->_v8Data = nullptr;
        }
    };
    if (!isolate) return release();
    v8::Locker locker(isolate);
    v8::Isolate::Scope scope(isolate);
    release();
}

} // extern "C"

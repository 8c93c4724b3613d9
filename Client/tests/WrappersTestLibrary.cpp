// The native library the script tests load: plain C exports of each argument and result shape.
#include <cstdint>
#include <cstring>

extern "C" {

__attribute__((visibility("default"))) int add(int a, int b) {
    return a + b;
}

// The text back, as the caller's own characters.
__attribute__((visibility("default"))) const char* echo(const char* text) {
    return text;
}

// Writes through the pointer; the caller's value must not change.
__attribute__((visibility("default"))) int setp(int* value) {
    const int before = *value;
    *value = 99;
    return before;
}

__attribute__((visibility("default"))) long identity(long value) {
    return value;
}

__attribute__((visibility("default"))) double half(double value) {
    return value / 2;
}

__attribute__((visibility("default"))) long double halfl(long double value) {
    return value / 2;
}

__attribute__((visibility("default"))) void nothing() {}

__attribute__((visibility("default"))) int sum(const int* values, int count) {
    int total = 0;
    for (int i = 0; i < count; ++i)
        total += values[i];
    return total;
}

__attribute__((visibility("default"))) int length16(const char16_t* text) {
    int n = 0;
    while (text[n])
        ++n;
    return n;
}

__attribute__((visibility("default"))) int length32(const wchar_t* text) {
    int n = 0;
    while (text[n])
        ++n;
    return n;
}

__attribute__((visibility("default"))) int joined(const char** texts, int count) {
    int n = 0;
    for (int i = 0; i < count; ++i)
        n += int(std::strlen(texts[i]));
    return n;
}
}

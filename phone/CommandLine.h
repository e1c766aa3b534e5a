#pragma once
// The one place where outside text becomes part of a child's command line.
// Arguments are quoted by the rules CommandLineToArgvW (and the C run-time of
// every child) reads, so no value can add, split or end an argument.
#include <string>
#include <string_view>

// One argument, always in double quotes, backslashes doubled where they
// precede a quote.
std::wstring QuoteArg(std::wstring_view arg);

// An Android package name: dot-separated Java identifiers of ASCII letters,
// digits and "_". adb hands it to the phone's shell, so nothing else passes.
bool IsValidPackageName(std::wstring_view name);

// A path on the phone for push and pull: printable, no quote, no line break,
// not starting with "-" (it would read as an option).
bool IsValidPhonePath(std::wstring_view path);

// A PC file path: printable, no quote (Windows forbids it anyway) and not
// starting with "-".
bool IsValidLocalPath(std::wstring_view path);

#pragma once
#include <string>
#include "CppSQLite3.h"

// Runs fn and returns the message of the CppSQLite3Exception it throws.
template <class Fn> std::string ErrorOf(Fn&& fn) {
    try {
        fn();
    } catch (const CppSQLite3Exception& e) {
        return e.errorMessage();
    }
    return "no exception";
}

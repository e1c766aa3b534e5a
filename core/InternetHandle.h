#pragma once
// Owns one WinINet handle (session, connection or request) and closes it with
// InternetCloseHandle, on every way out of the owner's scope.
#include <windows.h>
#include <wininet.h>

#include <utility>

class InternetHandle {
public:
    InternetHandle() = default;
    explicit InternetHandle(HINTERNET handle) : handle_(handle) {}
    ~InternetHandle() { Close(); }
    InternetHandle(InternetHandle&& other) noexcept : handle_(other.Release()) {}
    InternetHandle& operator=(InternetHandle&& other) noexcept {
        if (this != &other) {
            Close();
            handle_ = other.Release();
        }
        return *this;
    }
    InternetHandle(const InternetHandle&) = delete;
    InternetHandle& operator=(const InternetHandle&) = delete;

    HINTERNET get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }

    // Gives the handle up without closing it (someone else has closed it).
    HINTERNET Release() { return std::exchange(handle_, nullptr); }
    void Close() {
        if (HINTERNET handle = Release()) InternetCloseHandle(handle);
    }

private:
    HINTERNET handle_ = nullptr;
};

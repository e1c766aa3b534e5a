/*
 * Declares the argument and result helpers and DispObject, an IDispatch whose members are added at
 * run time as std::function handlers.
 */
#pragma once
// A script-visible object: methods and properties by name over IDispatch,
// each a small function. Names are matched without regard to case.
#include <windows.h>
#include <oleauto.h>

#include <functional>
#include <string>
#include <vector>

// Arguments in the order the script wrote them.
using DispArgs = std::vector<const VARIANT*>;

std::wstring ArgText(const DispArgs& args, size_t i);        // "" when absent
// Returns fallback when the argument is absent or will not convert to an integer.
int ArgInt(const DispArgs& args, size_t i, int fallback = 0);
bool ArgBool(const DispArgs& args, size_t i, bool fallback = false);
// Each Set function does nothing when result is null, and it overwrites result without clearing it
// first.
void SetText(VARIANT* result, const std::wstring& text);
void SetInt(VARIANT* result, int value);
void SetBool(VARIANT* result, bool value);
void SetObject(VARIANT* result, IDispatch* object);           // adds a reference

// Starts with one reference held by its creator, and Release deletes it, so it must be created
// with new.
class DispObject : public IDispatch {
public:
    using Method = std::function<HRESULT(const DispArgs&, VARIANT* result)>;
    using Getter = std::function<void(VARIANT* result)>;
    using Setter = std::function<HRESULT(const VARIANT& value)>;

    DispObject() = default;
    virtual ~DispObject() = default;
    DispObject(const DispObject&) = delete;
    DispObject& operator=(const DispObject&) = delete;

    void AddMethod(const std::wstring& name, Method method);
    // A property without set is read-only: a put on it finds no member.
    void AddProperty(const std::wstring& name, Getter get, Setter set = nullptr);

    STDMETHODIMP QueryInterface(REFIID riid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP GetTypeInfoCount(UINT* count) override;
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override;
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override;
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                        UINT* argError) override;

private:
    struct Member {
        std::wstring name;
        Method method;
        Getter get;
        Setter set;
    };
    // A member's DISPID is its position here plus one.
    std::vector<Member> members_;
    LONG refs_ = 1;
};

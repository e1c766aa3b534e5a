#pragma once
// The native object of a skin's object element: created from a library in
// the host program's folder through its class factory, without any
// registration; its events reach script functions through a connection point.
#include <windows.h>
#include <ocidl.h>

#include <functional>
#include <string>
#include <vector>

class HostedObject {
public:
    // Calls the script function with the event's arguments (in written order).
    using EventCall = std::function<void(const std::wstring& function, const std::vector<VARIANT>& args)>;

    HostedObject() = default;
    ~HostedObject() { Close(); }
    HostedObject(const HostedObject&) = delete;
    HostedObject& operator=(const HostedObject&) = delete;

    // dllName must be a plain file name: the library is looked for nowhere but in folder.
    bool Create(const std::wstring& folder, const std::wstring& dllName, const std::wstring& clsid, std::wstring* error);
    IDispatch* Object() const { return object_; }
    // Sends the object's event to the function. The event's number comes from
    // the object's type information; an object without any sends every event
    // to the one function attached.
    bool AttachEvent(const std::wstring& event, const std::wstring& function, EventCall call, std::wstring* error);
    void Close();

private:
    class Sink;
    IDispatch* object_ = nullptr;
    Sink* sink_ = nullptr;
    IConnectionPoint* point_ = nullptr;
    DWORD cookie_ = 0;
};

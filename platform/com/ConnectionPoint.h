#pragma once
// One outgoing (event) interface of an object: the connection point that
// scripts and hosts advise, and the container that finds it.
#include <windows.h>
#include <ocidl.h>
#include <olectl.h>

#include <vector>

namespace com {

class ConnectionPoint final : public IConnectionPoint {
public:
    // `owner` is the container that holds this point; references to the
    // point count on the owner, which outlives it.
    ConnectionPoint(IConnectionPointContainer* owner, REFIID eventIid);
    ~ConnectionPoint();
    ConnectionPoint(const ConnectionPoint&) = delete;
    ConnectionPoint& operator=(const ConnectionPoint&) = delete;

    // The connected sinks, each with a reference the caller releases.
    std::vector<IDispatch*> Sinks();
    // Releases every sink (the owner is going away).
    void DisconnectAll();

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* iid) override;
    HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer** out) override;
    HRESULT STDMETHODCALLTYPE Advise(IUnknown* sink, DWORD* cookie) override;
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) override;
    HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections** out) override;

private:
    IConnectionPointContainer* owner_;
    IID eventIid_;
    std::vector<IDispatch*> slots_;   // cookie = index + 1; a freed slot is null
};

// IConnectionPointContainer's two methods for an object with one point.
HRESULT EnumOnePoint(ConnectionPoint& point, IEnumConnectionPoints** out);
HRESULT FindOnePoint(ConnectionPoint& point, REFIID wanted, IConnectionPoint** out);

}  // namespace com

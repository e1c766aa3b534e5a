/*
 * Implements one COM connection point whose sinks are kept as IDispatch pointers in a slot vector,
 * plus snapshot enumerators for connections and connection points. The point has no reference
 * count of its own: AddRef and Release go to the owning container, so a reference to the point
 * keeps the container alive. Advise fills the first empty slot and hands out its index plus one as
 * the cookie, and Unadvise empties that slot again. Sinks gives referenced copies for firing
 * events, and EnumOnePoint and FindOnePoint let a container with a single point answer the
 * container queries.
 */
#include "ConnectionPoint.h"

#include <olectl.h>

#include <new>

namespace com {

namespace {

// Hold and Drop let one enumerator count references on both kinds of item: a point itself, or the
// sink inside a CONNECTDATA.
void Hold(IConnectionPoint* item) { item->AddRef(); }
void Drop(IConnectionPoint* item) { item->Release(); }
void Hold(CONNECTDATA& item) { item.pUnk->AddRef(); }
void Drop(CONNECTDATA& item) { item.pUnk->Release(); }

// An enumerator over a snapshot taken when it was made.
template <class Interface, class Item, const IID* Iid>
class SnapshotEnum final : public Interface {
public:
    // Every item is referenced while in the snapshot and released in the destructor, so the
    // enumerator stays usable after sinks unadvise.
    explicit SnapshotEnum(std::vector<Item> items) : items_(std::move(items)) {
        for (auto& item : items_) Hold(item);
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (iid != IID_IUnknown && iid != *Iid) return E_NOINTERFACE;
        *out = static_cast<Interface*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
    ULONG STDMETHODCALLTYPE Release() override {
        LONG left = InterlockedDecrement(&refs_);
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }
    HRESULT STDMETHODCALLTYPE Next(ULONG count, Item* out, ULONG* fetched) override {
        // A null fetched count is allowed only when a single item is asked for.
        if (!out || (count > 1 && !fetched)) return E_POINTER;
        ULONG n = 0;
        for (; n < count && next_ < items_.size(); ++n, ++next_) {
            out[n] = items_[next_];
            // Each item handed out carries its own reference, which the caller releases.
            Hold(out[n]);
        }
        if (fetched) *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
        size_t left = items_.size() - next_;
        // Example: with 3 items and next_ at 2, Skip(5) stops at 3 and returns S_FALSE.
        next_ += count < left ? count : left;
        return count <= left ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Reset() override {
        next_ = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(Interface** out) override {
        if (!out) return E_POINTER;
        // The copy takes its own references through the constructor, then starts at the same
        // position.
        auto* copy = new (std::nothrow) SnapshotEnum(items_);
        if (!copy) return E_OUTOFMEMORY;
        copy->next_ = next_;
        *out = copy;
        return S_OK;
    }

private:
    ~SnapshotEnum() {
        for (auto& item : items_) Drop(item);
    }
    LONG refs_ = 1;
    std::vector<Item> items_;
    size_t next_ = 0;
};

using PointEnum = SnapshotEnum<IEnumConnectionPoints, IConnectionPoint*, &IID_IEnumConnectionPoints>;
using ConnectionEnum = SnapshotEnum<IEnumConnections, CONNECTDATA, &IID_IEnumConnections>;

}  // namespace

ConnectionPoint::ConnectionPoint(IConnectionPointContainer* owner, REFIID eventIid)
    : owner_(owner), eventIid_(eventIid) {}

ConnectionPoint::~ConnectionPoint() { DisconnectAll(); }

std::vector<IDispatch*> ConnectionPoint::Sinks() {
    std::vector<IDispatch*> sinks;
    // Empty slots are skipped; each returned sink is AddRef'd so it survives an Unadvise during
    // firing, and the caller must release every one.
    for (IDispatch* sink : slots_) {
        if (!sink) continue;
        sink->AddRef();
        sinks.push_back(sink);
    }
    return sinks;
}

void ConnectionPoint::DisconnectAll() {
    // Cleared first: a sink's release may call back into Unadvise.
    std::vector<IDispatch*> sinks;
    sinks.swap(slots_);
    for (IDispatch* sink : sinks)
        if (sink) sink->Release();
}

HRESULT ConnectionPoint::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IConnectionPoint) return E_NOINTERFACE;
    *out = static_cast<IConnectionPoint*>(this);
    AddRef();
    return S_OK;
}

ULONG ConnectionPoint::AddRef() { return owner_->AddRef(); }
ULONG ConnectionPoint::Release() { return owner_->Release(); }

HRESULT ConnectionPoint::GetConnectionInterface(IID* iid) {
    if (!iid) return E_POINTER;
    *iid = eventIid_;
    return S_OK;
}

HRESULT ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** out) {
    if (!out) return E_POINTER;
    owner_->AddRef();
    *out = owner_;
    return S_OK;
}

HRESULT ConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) {
    if (!cookie) return E_POINTER;
    *cookie = 0;
    if (!sink) return E_POINTER;
    IDispatch* events = nullptr;
    // Script hosts hand in a plain IDispatch that knows no event interface by id.
    if (FAILED(sink->QueryInterface(eventIid_, reinterpret_cast<void**>(&events))) &&
        FAILED(sink->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&events))))
        return CONNECT_E_CANNOTCONNECT;
    // The reference QueryInterface added belongs to the slot until Unadvise or DisconnectAll. With
    // slots [A, empty, C], a new sink goes into slot 1 and gets cookie 2.
    for (size_t i = 0; i < slots_.size(); ++i) {
        if (!slots_[i]) {
            slots_[i] = events;
            *cookie = static_cast<DWORD>(i + 1);
            return S_OK;
        }
    }
    slots_.push_back(events);
    *cookie = static_cast<DWORD>(slots_.size());
    return S_OK;
}

HRESULT ConnectionPoint::Unadvise(DWORD cookie) {
    // Cookie 0, a cookie past the end, or an already emptied slot is refused, so one cookie cannot
    // release a sink twice.
    if (cookie == 0 || cookie > slots_.size() || !slots_[cookie - 1]) return CONNECT_E_NOCONNECTION;
    IDispatch* sink = slots_[cookie - 1];
    // The slot is emptied before Release, so a call back into this point during Release finds it
    // gone.
    slots_[cookie - 1] = nullptr;
    sink->Release();
    return S_OK;
}

HRESULT ConnectionPoint::EnumConnections(IEnumConnections** out) {
    if (!out) return E_POINTER;
    std::vector<CONNECTDATA> connections;
    // Cookies are rebuilt from slot positions, matching the ones Advise handed out.
    for (size_t i = 0; i < slots_.size(); ++i)
        if (slots_[i]) connections.push_back({slots_[i], static_cast<DWORD>(i + 1)});
    *out = new (std::nothrow) ConnectionEnum(std::move(connections));
    return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT EnumOnePoint(ConnectionPoint& point, IEnumConnectionPoints** out) {
    if (!out) return E_POINTER;
    *out = new (std::nothrow) PointEnum({&point});
    return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT FindOnePoint(ConnectionPoint& point, REFIID wanted, IConnectionPoint** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    IID iid;
    point.GetConnectionInterface(&iid);
    // Only the one event interface the point was built for is found.
    if (wanted != iid) return CONNECT_E_NOCONNECTION;
    point.AddRef();
    *out = &point;
    return S_OK;
}

}  // namespace com

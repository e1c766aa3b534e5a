/*
 * Builds a running skin from a package. Load opens the package, reads the theme, and creates the
 * window and the script engine. It then exposes the window, its named elements, trays, menus and
 * timers to scripts as dispatch objects, hosts the optional native object, adds and connects the
 * scripts, and runs the start handlers. Every failure goes through Fail, which records the reason
 * and calls Unload, so a failed Load leaves nothing running. The objects' callbacks hold raw
 * pointers to the app, the window and the theme's elements and trays; Unload closes the scripts
 * before the window goes.
 */
#include "SkinApp.h"

#include <shellapi.h>

#include "DispObject.h"
#include "WebAddress.h"

namespace {

// The scripts are stored in code page 936; a byte that is no character there is refused.
bool ScriptText(const std::string& bytes, std::wstring* text) {
    // The first call only measures the text. With MB_ERR_INVALID_CHARS it returns 0 for any
    // invalid byte, so the whole script is refused rather than partly replaced.
    text->clear();
    if (bytes.empty()) return true;
    int n = MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    if (n <= 0) return false;
    text->resize(n);
    MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()), text->data(), n);
    return true;
}

// A 4-byte integer VARIANT; it owns nothing, so it needs no VariantClear.
VARIANT Variant(int value) {
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_I4;
    V_I4(&v) = value;
    return v;
}

}  // namespace

SkinApp::~SkinApp() { Unload(); }

bool SkinApp::Fail(const std::wstring& text) {
    error_ = text;
    OutputDebugStringW((L"skin: " + text + L"\n").c_str());
    // Calling Unload after every failure is what lets Load promise that nothing of the skin is
    // left.
    Unload();
    return false;
}

void SkinApp::Unload() {
    // The native object and the scripts close first, so no script or event can reach the window
    // after it goes. The DispObjects are released last, once the engine no longer holds them.
    // trayObjects_ only maps pointers already owned by objects_.
    hosted_.Close();
    scripts_.Close();
    window_.reset();
    for (DispObject* object : objects_) object->Release();
    objects_.clear();
    trayObjects_.clear();
}

void SkinApp::Run(const std::wstring& statement) {
    // An empty handler is skipped. The result of Run is ignored, since the script host already
    // logs any engine error.
    if (!statement.empty()) scripts_.Run(statement);
}

void SkinApp::Keep(DispObject* object, const std::wstring& name) {
    // Every object joins objects_, named or not, so Unload releases it; the name only decides
    // whether scripts see the object directly. Unnamed objects are reached through a manager's
    // properties.
    objects_.push_back(object);
    if (!name.empty()) scripts_.AddObject(name, object);
}

bool SkinApp::Load(const std::wstring& packagePath, const std::wstring& mainXml) {
    // Removes a previous skin first, so Load may be called again on the same app.
    Unload();
    error_.clear();
    std::wstring error;
    if (!package_.Open(packagePath, &error) || !LoadSkinTheme(package_, mainXml, &theme_, &error)) return Fail(error);
    // LoadSkinTheme fails when the theme has no view, so front() exists; only the first view
    // becomes the window.
    SkinView& view = theme_.views.front();
    SkinWindow::Actions actions;
    actions.run = [this](const std::wstring& statement) { Run(statement); };
    actions.trayNotify = [this](const SkinTray& tray, int code, int x, int y) {
        // The OnNotify text goes through HandlerCode and is then called as a function name with
        // the tray's object, the notification code and the position, e.g. "javascript:TrayEvent"
        // calls TrayEvent(tray, code, x, y).
        std::wstring function = HandlerCode(tray.onNotify);
        if (function.empty()) return;
        VARIANT trayObject;
        VariantInit(&trayObject);
        auto it = trayObjects_.find(&tray);
        SetObject(&trayObject, it == trayObjects_.end() ? nullptr : it->second);
        scripts_.Call(function, {trayObject, Variant(code), Variant(x), Variant(y)});
        // Call copies its VARIANTs without clearing them, so the tray VARIANT is cleared here.
        VariantClear(&trayObject);
    };
    window_ = std::make_unique<SkinWindow>(theme_, view, actions);
    // The window must exist before Start, because Start keeps its handle for the engine's site.
    if (!window_->Create(&error) || !scripts_.Start(window_->Handle(), &error)) return Fail(error);
    // AddObject ignores every name while no engine exists, so the script objects can only be added
    // after Start.
    AddScriptObjects();

    // The object element's native object, under its script name.
    std::vector<SkinElement*> objectElements;
    // A depth-first walk with an explicit stack over all nested elements, collecting every object
    // element.
    std::vector<SkinElement*> pending;
    for (auto& e : view.children) pending.push_back(e.get());
    while (!pending.empty()) {
        SkinElement* e = pending.back();
        pending.pop_back();
        if (e->kind == ElementKind::Object) objectElements.push_back(e);
        for (auto& c : e->children) pending.push_back(c.get());
    }
    // At most one native object is allowed, because hosted_ holds a single one.
    if (objectElements.size() > 1) return Fail(L"the skin has more than one object element");
    for (SkinElement* e : objectElements) {
        if (!hosted_.Create(objectFolder_, e->dllPath, e->clsid, &error)) return Fail(error);
        // If objectId is already used by another script object, AddObject keeps the earlier one.
        scripts_.AddObject(e->objectId, hosted_.Object());
    }

    for (const std::wstring& file : theme_.scripts) {
        // Script files are read from the xlut_script storage in the theme's order, and all of them
        // are parsed before Connect.
        const std::string* bytes = package_.Find(L"xlut_script", file);
        std::wstring code;
        if (!bytes) return Fail(L"the skin package has no script " + file);
        if (!ScriptText(*bytes, &code)) return Fail(L"script " + file + L" is not text of code page 936");
        if (!scripts_.AddCode(code, file, &error)) return Fail(error);
    }
    // Connect runs the top-level code of the added scripts; any error it reports fails the load.
    if (!scripts_.Connect(&error)) return Fail(error);

    // Start order: the window's creation handler, the object's load handler, then OnInit.
    Run(HandlerCode(view.onCreate));
    for (SkinElement* e : objectElements) Run(HandlerCode(e->handler));
    // OnInit is optional; checking with HasFunction first avoids the "no function" message that
    // Call would log.
    if (scripts_.HasFunction(L"OnInit")) scripts_.Call(L"OnInit", {});
    return true;
}

DispObject* SkinApp::ElementObject(SkinElement& e) {
    // Each property has a getter and a setter; setters write into the element and then repaint the
    // window. element points into theme_, whose elements are held by unique_ptr, so the address
    // stays fixed while the theme does.
    auto* o = new DispObject;
    SkinElement* element = &e;
    SkinApp* app = this;
    o->AddProperty(L"text", [element](VARIANT* r) { SetText(r, element->text); },
                   [app, element](const VARIANT& v) {
                       // The setter's single value is wrapped as a one-argument list, so the Arg
                       // helpers read it as index 0.
                       DispArgs args{&v};
                       element->text = ArgText(args, 0);
                       app->window_->Refresh();
                       return S_OK;
                   });
    o->AddProperty(L"visible", [element](VARIANT* r) { SetBool(r, element->visible); },
                   [app, element](const VARIANT& v) {
                       DispArgs args{&v};
                       element->visible = ArgBool(args, 0);
                       app->window_->Refresh();
                       return S_OK;
                   });
    o->AddProperty(L"image", [element](VARIANT* r) { SetText(r, L"$" + element->image); },
                   [app, element](const VARIANT& v) {
                       DispArgs args{&v};
                       std::wstring image = ArgText(args, 0);
                       // An unknown picture is refused with E_INVALIDARG, and the element keeps
                       // its old one. The name is accepted with or without the leading "$", is
                       // stored without it, and the getter adds it back.
                       if (!app->theme_.Image(image)) return E_INVALIDARG;
                       element->image = image[0] == L'$' ? image.substr(1) : image;
                       app->window_->Refresh();
                       return S_OK;
                   });
    // Whole steps: the bar keeps the integer part, so its text never shows a fraction.
    o->AddProperty(L"value", [element](VARIANT* r) { SetInt(r, element->value); },
                   [app, element](const VARIANT& v) {
                       VARIANT d;
                       VariantInit(&d);
                       // Any value that converts to a double is accepted, e.g. the string "42";
                       // one that does not convert is refused.
                       if (FAILED(VariantChangeType(&d, const_cast<VARIANT*>(&v), 0, VT_R8))) return E_INVALIDARG;
                       double value = V_R8(&d);
                       // NaN is the only value unequal to itself and becomes min. Other values are
                       // clamped and truncated, e.g. with min 0 and max 100, 42.7 gives 42, -3
                       // gives 0 and 250 gives 100.
                       element->value = value != value ? element->min
                                        : value < element->min ? element->min
                                        : value > element->max ? element->max
                                                               : static_cast<int>(value);
                       app->window_->Refresh();
                       return S_OK;
                   });
    o->AddMethod(L"Show", [app, element](const DispArgs&, VARIANT*) {
        element->visible = true;
        app->window_->Refresh();
        return S_OK;
    });
    o->AddMethod(L"Hide", [app, element](const DispArgs&, VARIANT*) {
        element->visible = false;
        app->window_->Refresh();
        return S_OK;
    });
    // Only an object element can attach events. Each event is forwarded to the named script
    // function through scripts_.Call with the event's arguments.
    if (e.kind == ElementKind::Object)
        o->AddMethod(L"AttachEvent", [app](const DispArgs& args, VARIANT* r) {
            std::wstring error;
            bool ok = app->hosted_.AttachEvent(ArgText(args, 0), ArgText(args, 1),
                                               [app](const std::wstring& f, const std::vector<VARIANT>& a) {
                                                   app->scripts_.Call(f, a);
                                               },
                                               &error);
            // A failed attach is logged and reported to the script as false, never as a script
            // error.
            if (!ok) OutputDebugStringW((L"skin: " + error + L"\n").c_str());
            SetBool(r, ok);
            return S_OK;
        });
    return o;
}

DispObject* SkinApp::TrayObject(SkinTray& tray) {
    auto* o = new DispObject;
    SkinTray* t = &tray;
    // The window pointer is taken once. window_ exists here and is only reset in Unload, after the
    // scripts are closed.
    SkinWindow* w = window_.get();
    o->AddProperty(L"visible", [t](VARIANT* r) { SetBool(r, t->visible); },
                   [w, t](const VARIANT& v) {
                       DispArgs args{&v};
                       // The setters go through the window rather than writing the SkinTray
                       // directly, while the getters read the SkinTray.
                       w->SetTrayVisible(*t, ArgBool(args, 0));
                       return S_OK;
                   });
    o->AddProperty(L"tip", [t](VARIANT* r) { SetText(r, t->tip); },
                   [w, t](const VARIANT& v) {
                       DispArgs args{&v};
                       w->SetTrayTip(*t, ArgText(args, 0));
                       return S_OK;
                   });
    o->AddMethod(L"RegisterNotify", [w, t](const DispArgs& a, VARIANT*) {
        w->RegisterTrayNotify(*t, ArgInt(a, 0));
        return S_OK;
    });
    o->AddMethod(L"ShowInfo", [w, t](const DispArgs& a, VARIANT*) {
        w->ShowTrayInfo(*t, ArgText(a, 0), ArgText(a, 1), static_cast<UINT>(ArgInt(a, 2, 10000)), ArgInt(a, 3));
        return S_OK;
    });
    return o;
}

void SkinApp::AddScriptObjects() {
    SkinWindow* w = window_.get();

    auto* manager = new DispObject;
    manager->AddMethod(L"Quit", [](const DispArgs&, VARIANT*) {
        // Posts WM_QUIT, which ends the thread's message loop; the skin is not unloaded here.
        PostQuitMessage(0);
        return S_OK;
    });
    manager->AddMethod(L"OpenUrl", [](const DispArgs& a, VARIANT* r) {
        std::wstring url = ArgText(a, 0);
        // Only web addresses: a skin's text never starts a program.
        bool ok = IsWebAddress(url) &&
                  reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", url.c_str(), nullptr, nullptr, SW_SHOW)) > 32;
        SetBool(r, ok);
        return S_OK;
    });
    Keep(manager, L"FUIManager");

    auto* main = new DispObject;
    main->AddMethod(L"Show", [w](const DispArgs& a, VARIANT*) {
        w->Show(ArgBool(a, 0), ArgBool(a, 1));
        return S_OK;
    });
    main->AddMethod(L"Hide", [w](const DispArgs&, VARIANT*) {
        w->Hide();
        return S_OK;
    });
    main->AddMethod(L"Min", [w](const DispArgs&, VARIANT*) {
        w->Minimize();
        return S_OK;
    });
    main->AddMethod(L"BringWindowToTop", [w](const DispArgs&, VARIANT*) {
        w->BringToTop();
        return S_OK;
    });
    main->AddMethod(L"FolderDialog", [w](const DispArgs& a, VARIANT* r) {
        SetText(r, w->FolderDialog(ArgText(a, 0)));
        return S_OK;
    });
    main->AddProperty(L"visible", [w](VARIANT* r) { SetBool(r, w->Visible()); });
    main->AddProperty(L"minimized", [w](VARIANT* r) { SetBool(r, w->Minimized()); });
    main->AddProperty(L"windowtext", [w](VARIANT* r) { SetText(r, w->Text()); },
                      [w](const VARIANT& v) {
                          DispArgs args{&v};
                          w->SetText(ArgText(args, 0));
                          return S_OK;
                      });
    // The window object is named after the first view's id.
    Keep(main, theme_.views.front().id);

    std::vector<SkinElement*> pending;
    for (auto& e : theme_.views.front().children) pending.push_back(e.get());
    while (!pending.empty()) {
        SkinElement* e = pending.back();
        pending.pop_back();
        for (auto& c : e->children) pending.push_back(c.get());
        // Only elements with an id get a script object, under that id. Children are pushed before
        // the id check, so elements inside an unnamed subview are still reached.
        if (!e->id.empty()) Keep(ElementObject(*e), e->id);
    }

    auto* trays = new DispObject;
    for (SkinTray& tray : theme_.trays) {
        DispObject* t = TrayObject(tray);
        // Each tray object is reachable as traymanager._<id>, and trayNotify also finds it through
        // trayObjects_ when a notification arrives.
        Keep(t, L"");
        trayObjects_[&tray] = t;
        trays->AddProperty(L"_" + tray.id, [t](VARIANT* r) { SetObject(r, t); });
    }
    Keep(trays, L"traymanager");

    auto* menus = new DispObject;
    for (const SkinMenu& menu : theme_.menus) {
        auto* m = new DispObject;
        // The id is copied into the lambda, so the method does not depend on the theme's menu
        // list.
        std::wstring id = menu.id;
        m->AddMethod(L"SimpleTrackPopupMenu", [w, id](const DispArgs& a, VARIANT*) {
            w->TrackMenu(id, ArgInt(a, 0), ArgInt(a, 1));
            return S_OK;
        });
        Keep(m, L"");
        menus->AddProperty(L"_" + menu.id, [m](VARIANT* r) { SetObject(r, m); });
    }
    Keep(menus, L"menumanager");

    auto* timers = new DispObject;
    timers->AddMethod(L"SetTimeout", [w](const DispArgs& a, VARIANT*) {
        // The first argument is script text and the second the delay, both passed on to the
        // window.
        w->SetTimeout(ArgText(a, 0), static_cast<UINT>(ArgInt(a, 1)));
        return S_OK;
    });
    Keep(timers, L"timermanager");
}

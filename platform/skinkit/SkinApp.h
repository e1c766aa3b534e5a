#pragma once
// One loaded skin: the package, its theme, the window, the script engine
// with the kit's objects, and the native object of the object element.
#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "HostedObject.h"
#include "ScriptHost.h"
#include "SkinPackage.h"
#include "SkinTheme.h"
#include "SkinWindow.h"

class DispObject;

class SkinApp {
public:
    // objectFolder: where the object element's library is looked for (the host's folder).
    explicit SkinApp(std::wstring objectFolder) : objectFolder_(std::move(objectFolder)) {}
    ~SkinApp();
    SkinApp(const SkinApp&) = delete;
    SkinApp& operator=(const SkinApp&) = delete;

    // Builds everything and runs the skin's start functions. False, with the
    // reason in Error(), when the package, its XML, its pictures, its scripts
    // or its object cannot be used; nothing of the skin is then left.
    bool Load(const std::wstring& packagePath, const std::wstring& mainXml);
    void Unload();
    const std::wstring& Error() const { return error_; }

    SkinWindow* Window() { return window_.get(); }
    ScriptHost& Scripts() { return scripts_; }
    SkinElement* Element(const std::wstring& id) { return window_ ? window_->Find(id) : nullptr; }

private:
    bool Fail(const std::wstring& text);
    void AddScriptObjects();
    DispObject* ElementObject(SkinElement& e);
    DispObject* TrayObject(SkinTray& tray);
    void Run(const std::wstring& statement);
    void Keep(DispObject* object, const std::wstring& name);

    std::wstring objectFolder_;
    SkinPackage package_;
    SkinTheme theme_;
    std::unique_ptr<SkinWindow> window_;
    ScriptHost scripts_;
    HostedObject hosted_;
    std::vector<DispObject*> objects_;
    std::map<const SkinTray*, DispObject*> trayObjects_;
    std::wstring error_;
};

/*
 * Sorts an item string into one form and sends it to the hub method for that form. ClassifyItem
 * decides the form from the file system, URL syntax, slashes and dots. HandItemOver maps each form
 * to one call on the bridge.
 */
#include "ItemHandOver.h"

#include <shlwapi.h>

#include "AppBridge.h"

ItemForm ClassifyItem(const std::wstring& item) {
    if (item.empty()) return ItemForm::None;
    // The existence test comes first, so a local file named "12345" counts as an APK, not a game
    // id.
    if (PathFileExistsW(item.c_str())) return ItemForm::ApkFile;
    // Addresses are tested before the slash rule, which would otherwise reject them as None.
    if (PathIsURLW(item.c_str())) return ItemForm::Address;
    bool slash = item.find_first_of(L"\\/") != std::wstring::npos;
    bool dot = item.find(L'.') != std::wstring::npos;
    // "12345" is a game id, "com.x.y" is a package name, and "a/b" is None.
    if (!slash && !dot) return ItemForm::GameId;
    if (!slash && dot) return ItemForm::PackageName;
    return ItemForm::None;
}

void HandItemOver(CAppBridge& bridge, const std::wstring& item) {
    switch (ClassifyItem(item)) {
        case ItemForm::ApkFile:
            bridge.call(L"CreateItemFromApk", BstrVariant(item), BstrVariant(L"1"), nullptr);
            break;
        case ItemForm::Address:
            bridge.call(L"CreateItemFromUrl", BstrVariant(item), BstrVariant(L"1"), nullptr);
            break;
        case ItemForm::GameId:
            bridge.call(L"CreateItemFromID", BstrVariant(item), BstrVariant(L"1"), nullptr);
            break;
        case ItemForm::PackageName:
            bridge.call(L"StartGame", BstrVariant(item), IntVariant(0), nullptr);
            break;
        case ItemForm::None:
            break;
    }
}

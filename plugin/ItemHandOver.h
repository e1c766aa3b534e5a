#pragma once
// Which hub method takes an item, by the item's form.
#include <string>

enum class ItemForm { None, ApkFile, Address, GameId, PackageName };

// An existing file, an address, text without backslash, slash or dot (a game
// id), text with a dot but no slashes (a package name), else none.
ItemForm ClassifyItem(const std::wstring& item);

class CAppBridge;
// Calls the hub method for the item's form; nothing for ItemForm::None.
void HandItemOver(CAppBridge& bridge, const std::wstring& item);

#pragma once
// The skin as data: resources (fonts, colours, pictures, icons, menus) and
// the window with its controls, read from the package's XML.
#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "GdiPlus.h"

class SkinPackage;

struct SkinFont {
    std::wstring face;   // empty: the system's face
    int size = 12;       // character height in pixels
    bool bold = false, underline = false;
};

// A picture or a part of one (the parts of a sliced picture share it).
struct SkinImage {
    std::shared_ptr<Gdiplus::Bitmap> bitmap;
    Gdiplus::Rect part;
};

struct SkinMenu {
    struct Item {
        std::wstring id, text, handler;
    };
    std::wstring id;
    std::vector<Item> items;
};

struct SkinTray {
    std::wstring id, icon, tip, onNotify;
    bool visible = false;
};

enum class ElementKind { Subview, Static, Button, Progress, Object };

struct SkinElement {
    ElementKind kind = ElementKind::Static;
    std::wstring id;
    RECT rect = {};   // in window coordinates
    bool visible = true;
    std::wstring text, font, image, handler, tip;
    COLORREF color = RGB(0, 0, 0);
    UINT align = DT_LEFT;
    int min = 0, max = 100, value = 0;        // progress bar
    std::wstring background, bar;             // progress bar pictures
    std::wstring dllPath, clsid, objectId;    // object element; handler is its onLoad
    std::vector<std::unique_ptr<SkinElement>> children;
};

struct SkinView {
    std::wstring id, windowText, windowFont, onCreate, onClose;
    int left = 0, top = 0, width = 0, height = 0;
    bool visible = false, center = false, layered = false, hasKeyColor = false;
    COLORREF keyColor = RGB(255, 0, 255);
    std::wstring frame[9];   // left top, top, right top, left, centre, right, left bottom, bottom, right bottom
    std::vector<std::unique_ptr<SkinElement>> children;
};

struct SkinTheme {
    std::wstring name;
    std::vector<std::wstring> scripts;
    std::map<std::wstring, SkinFont> fonts;
    std::map<std::wstring, COLORREF> colors;
    std::map<std::wstring, SkinImage> images;
    std::map<std::wstring, std::string> icons;   // icon id -> .ico bytes
    std::vector<SkinMenu> menus;
    std::vector<SkinTray> trays;
    std::vector<SkinView> views;

    const SkinImage* Image(const std::wstring& reference) const;   // "$id" or "id"
};

// Reads the main XML file of the package and the files it includes. False,
// with the file and the reason in *error, on malformed XML, a missing main
// file, script or picture, or a value that cannot be read.
bool LoadSkinTheme(const SkinPackage& package, const std::wstring& mainXml, SkinTheme* theme, std::wstring* error);

// A handler text: "javascript-<statement>" gives the statement, "javascript;" nothing.
std::wstring HandlerCode(const std::wstring& handler);
// Evaluates a position such as "W/2-50" with W the window's width; false on anything else.
bool EvaluatePosition(const std::wstring& text, int width, int* value);

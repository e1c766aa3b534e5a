/*
 * Turns the package's main XML, and the XML files it includes, into a SkinTheme: fonts, colours,
 * pictures and their slices, icons, menus, trays, script names and the tree of window elements
 * with their rectangles. ThemeReader does the reading and writes into the caller's theme and error
 * text. It reads every include before the rest of the root, so colours and pictures exist when
 * views and elements refer to them. Element positions are small arithmetic expressions over the
 * view width W, which Expression evaluates through EvaluatePosition. HandlerCode turns a handler
 * attribute into the script text the app runs.
 */
#include "SkinTheme.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cwchar>

#include "SkinPackage.h"
#include "TextEncoding.h"

namespace {

const wchar_t kXml[] = L"xlut_xml";

std::wstring Name(xmlNodePtr node) { return Utf8ToWide(reinterpret_cast<const char*>(node->name)); }

// Element names are compared without regard to case, so <View> matches "view"; attribute names are
// not.
bool Is(xmlNodePtr node, const char* name) {
    return node->type == XML_ELEMENT_NODE && xmlStrcasecmp(node->name, BAD_CAST name) == 0;
}

bool Has(xmlNodePtr node, const char* name) { return xmlHasProp(node, BAD_CAST name) != nullptr; }

// The fallback is used only when the attribute is absent; a present but empty attribute gives
// empty text.
std::wstring Attr(xmlNodePtr node, const char* name, const std::wstring& fallback = L"") {
    xmlChar* value = xmlGetProp(node, BAD_CAST name);
    if (!value) return fallback;
    std::wstring text = Utf8ToWide(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return text;
}

bool Flag(xmlNodePtr node, const char* name, bool fallback) {
    std::wstring value = Attr(node, name);
    // Absent or empty text gives the fallback; any other text except "0" and "false" is true, e.g.
    // "no" is true.
    return value.empty() ? fallback : value != L"0" && value != L"false";
}

std::wstring StripDollar(const std::wstring& reference) {
    return !reference.empty() && reference[0] == L'$' ? reference.substr(1) : reference;
}

// Parses one XML document; the caller frees it.
xmlDocPtr ParseXml(const std::string& bytes, const std::wstring& file, std::wstring* error) {
    // No network and no external entities: the skin is data, never a reference to elsewhere.
    xmlDocPtr doc = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!doc || !xmlDocGetRootElement(doc)) {
        // libxml keeps its last error globally. Its line and message go into the text, with the
        // trailing newline trimmed.
        const xmlError* last = xmlGetLastError();
        wchar_t where[32] = L"";
        if (last) swprintf(where, 32, L" (line %d)", last->line);
        *error = file + L" is not well-formed XML" + where;
        if (last && last->message) *error += L": " + Utf8ToWide(last->message);
        while (!error->empty() && (error->back() == L'\n' || error->back() == L' ')) error->pop_back();
        if (doc) xmlFreeDoc(doc);
        return nullptr;
    }
    return doc;
}

bool ParseColor(const SkinTheme& theme, const std::wstring& text, COLORREF* color) {
    // Only "#RRGGBB" is read as a number, and wcstoul must stop at the end, so "#12G456" is
    // refused. Any other text is a colour name, with or without "$", looked up among the colours
    // read so far.
    if (text.size() == 7 && text[0] == L'#') {
        wchar_t* end = nullptr;
        unsigned long rgb = wcstoul(text.c_str() + 1, &end, 16);
        if (*end) return false;
        *color = RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
        return true;
    }
    auto it = theme.colors.find(StripDollar(text));
    if (it == theme.colors.end()) return false;
    *color = it->second;
    return true;
}

class ThemeReader {
public:
    // Holds references to the caller's theme and error text, so every Fail writes straight into
    // them.
    ThemeReader(const SkinPackage& package, SkinTheme* theme, std::wstring* error)
        : m_package(package), m_theme(*theme), m_error(*error) {}

    bool ReadMain(const std::wstring& file) {
        const std::string* bytes = m_package.Find(kXml, file);
        if (!bytes) return Fail(L"the skin package has no " + file);
        xmlDocPtr doc = ParseXml(*bytes, file, &m_error);
        if (!doc) return false;
        bool ok = ReadThemeRoot(xmlDocGetRootElement(doc), file);
        xmlFreeDoc(doc);
        return ok;
    }

private:
    bool Fail(const std::wstring& text) {
        m_error = text;
        return false;
    }

    bool ReadThemeRoot(xmlNodePtr root, const std::wstring& file) {
        if (!Is(root, "theme")) return Fail(file + L": the root element is <" + Name(root) + L">, not <theme>");
        m_theme.name = Attr(root, "name");
        // Resources first, wherever the includes stand: the window refers to them.
        for (xmlNodePtr n = root->children; n; n = n->next)
            if (Is(n, "include") && !ReadInclude(Attr(n, "file"))) return false;
        // The second pass keeps the document's order of script, tray and view lists; several lists
        // of one kind are merged.
        for (xmlNodePtr n = root->children; n; n = n->next) {
            if (Is(n, "scriptlist")) {
                for (xmlNodePtr s = n->children; s; s = s->next)
                    if (Is(s, "script")) m_theme.scripts.push_back(Attr(s, "file"));
            } else if (Is(n, "traylist")) {
                for (xmlNodePtr t = n->children; t; t = t->next)
                    if (Is(t, "tray"))
                        m_theme.trays.push_back({Attr(t, "id"), StripDollar(Attr(t, "icon")), Attr(t, "tip"),
                                                Attr(t, "OnNotify"), Flag(t, "visible", false)});
            } else if (Is(n, "viewlist")) {
                for (xmlNodePtr v = n->children; v; v = v->next)
                    if (Is(v, "view") && !ReadView(v)) return false;
            }
        }
        // The app uses only the first view, but at least one is required.
        if (m_theme.views.empty()) return Fail(file + L" describes no window");
        return true;
    }

    // A missing include is skipped, as a skin may name optional lists.
    bool ReadInclude(const std::wstring& file) {
        const std::string* bytes = m_package.Find(kXml, file);
        if (!bytes) return true;
        xmlDocPtr doc = ParseXml(*bytes, file, &m_error);
        if (!doc) return false;
        bool ok = true;
        // The include's root element name is not checked; only its direct children count. Once ok
        // is false, the loop stops after the current element.
        for (xmlNodePtr n = xmlDocGetRootElement(doc)->children; n && ok; n = n->next) {
            if (Is(n, "font")) {
                SkinFont font{Attr(n, "face"), _wtoi(Attr(n, "size", L"12").c_str()), Flag(n, "bold", false),
                              Flag(n, "underline", false)};
                // The size defaults to 12; _wtoi gives 0 for text that is no number, which counts
                // as a bad size.
                if (font.size <= 0 || font.size > 200) ok = Fail(file + L": font " + Attr(n, "id") + L" has a bad size");
                m_theme.fonts[Attr(n, "id")] = font;
            } else if (Is(n, "color")) {
                COLORREF color;
                // A colour may name another colour read earlier, since ParseColor looks in
                // m_theme.colors.
                if (!ParseColor(m_theme, Attr(n, "value"), &color))
                    ok = Fail(file + L": colour " + Attr(n, "id") + L" has a bad value");
                m_theme.colors[Attr(n, "id")] = color;
            } else if (Is(n, "image")) {
                ok = ReadImage(n, file);
            } else if (Is(n, "icon")) {
                const std::string* icon = m_package.Find(L"xlut_icon", Attr(n, "file"));
                // An icon whose file is missing is left out without failing the load.
                if (icon) m_theme.icons[Attr(n, "id")] = *icon;
            } else if (Is(n, "menu")) {
                SkinMenu menu{Attr(n, "id"), {}};
                for (xmlNodePtr i = n->children; i; i = i->next)
                    if (Is(i, "item")) menu.items.push_back({Attr(i, "id"), Attr(i, "text"), Attr(i, "onClick")});
                m_theme.menus.push_back(menu);
            }
        }
        xmlFreeDoc(doc);
        return ok;
    }

    bool ReadImage(xmlNodePtr n, const std::wstring& file) {
        std::wstring id = Attr(n, "id"), path = Attr(n, "file");
        // A picture's file path is mapped to its stream name in xlut_image through
        // ImageStreamName.
        const std::string* bytes = m_package.Find(L"xlut_image", SkinPackage::ImageStreamName(path));
        if (!bytes) return Fail(file + L": picture " + path + L" is not in the package");
        std::shared_ptr<Gdiplus::Bitmap> bitmap =
            DecodeBitmap(reinterpret_cast<const BYTE*>(bytes->data()), static_cast<UINT>(bytes->size()));
        if (!bitmap) return Fail(L"picture " + path + L" cannot be decoded");
        int w = bitmap->GetWidth(), h = bitmap->GetHeight();
        // The whole picture is registered under its own id, and the slices share the same bitmap
        // under their own names.
        m_theme.images[id] = {bitmap, Gdiplus::Rect(0, 0, w, h)};
        int cols = _wtoi(Attr(n, "cols", L"1").c_str()), rows = _wtoi(Attr(n, "rows", L"1").c_str());
        // Each cell must be at least one pixel wide and high.
        if (cols < 1 || rows < 1 || cols > w || rows > h) return Fail(file + L": picture " + id + L" has bad slicing");
        std::wstring parts = Attr(n, "parts");
        size_t start = 0;
        // Cells are named row by row from the space-separated parts list. E.g. a 90x20 picture
        // with cols 3, rows 1 and parts "a b c" gives a at x 0, b at 30 and c at 60, each 30x20.
        // Fewer names leave cells unnamed, extra names are ignored, and integer division drops
        // leftover pixels.
        for (int k = 0; k < cols * rows; ++k) {
            while (start < parts.size() && parts[start] == L' ') ++start;
            size_t end = parts.find(L' ', start);
            std::wstring part = parts.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
            if (part.empty()) break;
            int pw = w / cols, ph = h / rows;
            m_theme.images[part] = {bitmap, Gdiplus::Rect((k % cols) * pw, (k / cols) * ph, pw, ph)};
            start = end == std::wstring::npos ? parts.size() : end;
        }
        return true;
    }

    bool ReadView(xmlNodePtr v) {
        SkinView view;
        view.id = Attr(v, "id");
        view.width = _wtoi(Attr(v, "width").c_str());
        view.height = _wtoi(Attr(v, "height").c_str());
        // A view needs an id and a size from 1 to 4096 in each direction.
        if (view.id.empty() || view.width <= 0 || view.height <= 0 || view.width > 4096 || view.height > 4096)
            return Fail(L"window " + view.id + L" has no name or a bad size");
        view.left = _wtoi(Attr(v, "left").c_str());
        view.top = _wtoi(Attr(v, "top").c_str());
        view.visible = Flag(v, "visible", true);
        view.center = Flag(v, "center", false);
        view.layered = Flag(v, "layered", false);
        // hasKeyColor stays false when the attribute is absent or holds no valid colour; a bad key
        // colour is not an error.
        view.hasKeyColor = Has(v, "keycolor") && ParseColor(m_theme, Attr(v, "keycolor"), &view.keyColor);
        view.windowText = Attr(v, "windowtext");
        view.windowFont = StripDollar(Attr(v, "windowfont"));
        view.onCreate = Attr(v, "onCreate");
        view.onClose = Attr(v, "onClose");
        // The nine frame pieces in reading order: the top row, then the middle row, then the
        // bottom row.
        const char* frame[9] = {"lefttop",    "topcenter",  "righttop",     "leftcenter", "centerimage",
                                "rightcenter", "leftbottom", "bottomcenter", "rightbottom"};
        for (int i = 0; i < 9; ++i) view.frame[i] = StripDollar(Attr(v, frame[i]));
        RECT whole = {0, 0, view.width, view.height};
        // Top-level elements are placed relative to the whole window and start shown.
        if (!ReadChildren(v, whole, view.width, true, &view.children)) return false;
        m_theme.views.push_back(std::move(view));
        return true;
    }

    bool Position(xmlNodePtr n, const char* name, int width, int fallback, int* value) {
        // An absent attribute takes the fallback; a present one must evaluate, with W as the view
        // width.
        if (!Has(n, name)) {
            *value = fallback;
            return true;
        }
        if (EvaluatePosition(Attr(n, name), width, value)) return true;
        return Fail(L"<" + Name(n) + L" id=\"" + Attr(n, "id") + L"\">: bad " + Utf8ToWide(name) + L" \"" +
                    Attr(n, name) + L"\"");
    }

    bool ReadChildren(xmlNodePtr parent, const RECT& origin, int width, bool shown,
                      std::vector<std::unique_ptr<SkinElement>>* out) {
        // Only the five known element kinds are read; any other element is skipped together with
        // everything inside it.
        for (xmlNodePtr n = parent->children; n; n = n->next) {
            ElementKind kind;
            if (Is(n, "subview")) kind = ElementKind::Subview;
            else if (Is(n, "static")) kind = ElementKind::Static;
            else if (Is(n, "button")) kind = ElementKind::Button;
            else if (Is(n, "progress")) kind = ElementKind::Progress;
            else if (Is(n, "object")) kind = ElementKind::Object;
            else continue;
            auto e = std::make_unique<SkinElement>();
            e->kind = kind;
            e->id = Attr(n, "id");
            // A hidden subview hides everything below it, whatever the children's own flags say.
            e->visible = shown && Flag(n, "visible", true);
            e->text = Attr(n, "text");
            e->font = StripDollar(Attr(n, "font", L"system.default"));
            e->image = StripDollar(Attr(n, "image"));
            // An object element's handler is its onLoad text; every other kind uses onClick.
            e->handler = Attr(n, kind == ElementKind::Object ? "onLoad" : "onClick");
            e->tip = Attr(n, "tip");
            e->background = StripDollar(Attr(n, "background"));
            e->bar = StripDollar(Attr(n, "bar"));
            e->dllPath = Attr(n, "dllpath");
            e->clsid = Attr(n, "clsid");
            e->objectId = Attr(n, "objectid");
            std::wstring align = Attr(n, "align");
            e->align = align == L"center" ? DT_CENTER : align == L"right" ? DT_RIGHT : DT_LEFT;
            if (Has(n, "color") && !ParseColor(m_theme, Attr(n, "color"), &e->color))
                return Fail(L"<" + Name(n) + L" id=\"" + e->id + L"\">: bad colour \"" + Attr(n, "color") + L"\"");
            e->min = _wtoi(Attr(n, "min", L"0").c_str());
            e->max = _wtoi(Attr(n, "max", L"100").c_str());
            // The range is kept non-empty, e.g. min 5 and max 5 becomes max 6.
            if (e->max <= e->min) e->max = e->min + 1;
            e->value = e->min;
            // A picture gives the natural size; a button's is that of its normal state.
            const SkinImage* image = m_theme.Image(kind == ElementKind::Button ? e->image + L"_normal" : e->image);
            if (!image) image = m_theme.Image(e->image);
            // A named picture that does not exist fails the load. An element without a picture
            // gets size 0 unless width and height are given.
            if (!e->image.empty() && !image)
                return Fail(L"<" + Name(n) + L" id=\"" + e->id + L"\">: no picture \"" + e->image + L"\"");
            int x, y, w, h;
            if (!Position(n, "left", width, 0, &x) || !Position(n, "top", width, 0, &y) ||
                !Position(n, "width", width, image ? image->part.Width : 0, &w) ||
                !Position(n, "height", width, image ? image->part.Height : 0, &h))
                return false;
            // Positions are relative to the parent: a subview at left 10 with a child at left 5
            // puts the child at 15. W stays the view's width at every depth.
            e->rect = {origin.left + x, origin.top + y, origin.left + x + w, origin.top + y + h};
            if (kind == ElementKind::Subview && !ReadChildren(n, e->rect, width, e->visible, &e->children))
                return false;
            out->push_back(std::move(e));
        }
        return true;
    }

    const SkinPackage& m_package;
    SkinTheme& m_theme;
    std::wstring& m_error;
};

// W, integers, + - * / (left to right, * and / first).
struct Expression {
    const wchar_t* p;
    int width;
    bool ok = true;

    void Skip() {
        while (*p == L' ') ++p;
    }
    // Parses one operand: a unary minus applied recursively, W, or decimal digits; anything else
    // marks the expression bad.
    long long Factor() {
        Skip();
        if (*p == L'-') {
            ++p;
            return -Factor();
        }
        if (*p == L'W') {
            ++p;
            return width;
        }
        if (*p < L'0' || *p > L'9') {
            ok = false;
            return 0;
        }
        long long v = 0;
        while (*p >= L'0' && *p <= L'9' && v < 100000) v = v * 10 + (*p++ - L'0');
        return v;
    }
    long long Term() {
        long long v = Factor();
        for (Skip(); *p == L'*' || *p == L'/'; Skip()) {
            wchar_t op = *p++;
            long long f = Factor();
            // Division by zero marks the expression bad and gives 0. Other divisions truncate
            // toward zero, e.g. W/3 with W 100 gives 33.
            if (op == L'/' && f == 0) ok = false;
            v = op == L'*' ? v * f : (f ? v / f : 0);
        }
        return v;
    }
    long long Sum() {
        long long v = Term();
        // Evaluated left to right, so "W-10-5" with W 200 gives 185.
        for (Skip(); *p == L'+' || *p == L'-'; Skip()) v = *p++ == L'+' ? v + Term() : v - Term();
        return v;
    }
};

}  // namespace

// A reference may carry a leading "$".
const SkinImage* SkinTheme::Image(const std::wstring& reference) const {
    auto it = images.find(StripDollar(reference));
    return it == images.end() ? nullptr : &it->second;
}

bool EvaluatePosition(const std::wstring& text, int width, int* value) {
    Expression e{text.c_str(), width};
    long long v = e.Sum();
    e.Skip();
    // The whole text must be consumed: "W+" fails in Factor, and "10 x" leaves text behind.
    // Results beyond 100000 either way are refused.
    if (!e.ok || *e.p || text.empty() || v < -100000 || v > 100000) return false;
    *value = static_cast<int>(v);
    return true;
}

std::wstring HandlerCode(const std::wstring& handler) {
    const std::wstring prefix = L"javascript";
    // The prefix is compared with case; text without it is returned unchanged.
    if (handler.compare(0, prefix.size(), prefix) != 0) return handler;
    std::wstring rest = handler.substr(prefix.size());
    if (rest.empty() || rest == L";") return L"";
    // One ':' or '-' after the prefix is dropped, e.g. "javascript:Quit();" gives "Quit();". A
    // bare "javascript" or "javascript;" gives empty text, which callers skip.
    return rest[0] == L'-' || rest[0] == L':' ? rest.substr(1) : rest;
}

// Resets the theme first, so nothing of an earlier load survives a failure part-way.
bool LoadSkinTheme(const SkinPackage& package, const std::wstring& mainXml, SkinTheme* theme, std::wstring* error) {
    *theme = SkinTheme();
    return ThemeReader(package, theme, error).ReadMain(mainXml);
}

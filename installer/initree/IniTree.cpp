/*
 * Builds the IniNode tree from INI text in one character pass and answers lookups on it. IniParser
 * keeps a stack of open nodes, and each new node goes under the top one. A section pushes itself
 * and raises depth_, a key pushes itself so its value lands beneath it, and a line end pops back
 * to depth_. Lookups that miss return one static empty node, which IsDummy recognises by its
 * address.
 */
#include "IniTree.h"

#include <windows.h>

namespace {

// In Start, bytes are collected but a line end makes no node from them, so "junk\r\nk=v" yields
// the key "junkk".
enum class State { Start, Token, Value, LineDone };

bool IsGlue(char c) { return c == '=' || c == ':' || c == '\t' || c == '<'; }

// One pass over the text. Brackets move the depth: "]" opens a section, the
// next "[" closes it again; a line ends the key or bare name being read.
class IniParser {
public:
    explicit IniParser(IniNode& root) { stack_.push_back(&root); }

    void Run(std::string_view text) {
        for (size_t i = 0; i < text.size(); ++i) {
            char c = text[i];
            char prev = i ? text[i - 1] : '\0';
            char next = i + 1 < text.size() ? text[i + 1] : '\0';
            // Only a carriage return ends a line; a lone line feed is dropped, so "k=v\nj=w" is
            // the single value "vj=w".
            if (c == '\n') continue;
            if (c == '\r') {
                EndLine();
                continue;
            }
            // In a value, blanks and '=' are kept as bytes. A '[' still drops the value read so
            // far, and a ']' turns it into a section under the key.
            if (state_ == State::Value && c != '[' && c != ']') {
                Append(c);
                continue;
            }
            switch (c) {
            case ' ':
                if (next == ' ' || IsGlue(next) || (i && IsGlue(prev))) break;
                // A lone blank after a word ends a bare name: "[my sec]" gives the root-level name
                // "my", then the section "sec". A blank before any word only discards what was
                // read.
                if (state_ == State::Token) {
                    MakeNode();
                    PopTo(depth_ + 1);
                    state_ = State::LineDone;
                } else {
                    token_.clear();
                }
                break;
            case '=':
                stack_.push_back(MakeNode());
                state_ = State::Value;
                break;
            case '[':
                // Until the first ']' or '=' of the text, and at depth 1, a '[' closes nothing;
                // otherwise it drops one section level. The stack is then cut to depth_.
                if (state_ != State::Start && depth_ != 1) --depth_;
                PopTo(depth_);
                token_.clear();
                break;
            case ']':
                // Past the nesting limit a section is made but not opened:
                // a tree without bound would exhaust the stack when freed.
                if (stack_.size() < CIniTree::kMaxDepth) {
                    ++depth_;
                    stack_.push_back(MakeNode());
                } else {
                    MakeNode();
                }
                state_ = State::LineDone;
                break;
            default:
                Append(c);
                if (state_ != State::Start) state_ = State::Token;
            }
        }
        EndLine();
    }

private:
    void Append(char c) {
        // A 400-byte value keeps only its first 259 bytes.
        if (token_.size() < CIniTree::kMaxTokenBytes) token_ += c;
    }

    IniNode* MakeNode() {
        IniNode* parent = stack_.back();
        auto node = std::make_unique<IniNode>();
        node->text = std::move(token_);
        node->parent = parent;
        token_.clear();
        parent->children.push_back(std::move(node));
        return parent->children.back().get();
    }

    void PopTo(size_t n) {
        while (stack_.size() > n) stack_.pop_back();
    }

    void EndLine() {
        // A line that never started, or was already closed by a section or bare name, makes no
        // node.
        if (state_ == State::Start || state_ == State::LineDone) return;
        MakeNode();
        PopTo(depth_);
        state_ = State::LineDone;
    }

    std::string token_;
    State state_ = State::Start;
    size_t depth_ = 1;
    std::vector<IniNode*> stack_;
};

}  // namespace

bool IniNode::IsDummy() const { return this == &CIniTree::Dummy(); }

const IniNode& CIniTree::Dummy() {
    static const IniNode dummy;
    return dummy;
}

void CIniTree::Parse(IniNode& root, std::string_view text) {
    root.children.clear();
    // "k=v\0[T]" parses as if it ended at v.
    size_t end = text.find('\0');
    if (end != std::string_view::npos) text = text.substr(0, end);
    IniParser(root).Run(text);
}

void CIniTree::Load(IniNode& root, const std::wstring& path) {
    root.children.clear();
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    // One read: bytes past kMaxFileBytes are never parsed. A failed open or read leaves root
    // empty.
    std::string bytes(kMaxFileBytes, '\0');
    DWORD got = 0;
    BOOL ok = ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
    CloseHandle(file);
    if (!ok) return;
    bytes.resize(got);
    Parse(root, bytes);
}

const IniNode& CIniTree::FindChild(std::string_view name, const IniNode& node) {
    for (const auto& child : node.children)
        if (child->text == name) return *child;
    return Dummy();
}

const IniNode& CIniTree::NthChild(int index, const IniNode& node) {
    if (index < 0 || index >= node.ChildCount()) return Dummy();
    return *node.children[static_cast<size_t>(index)];
}

std::string CIniTree::ValueOf(const IniNode& node) {
    if (!node.children.empty()) return node.children.front()->text;
    return node.text;
}

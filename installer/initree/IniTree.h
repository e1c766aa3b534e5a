#pragma once
// An INI file as a tree: the root holds the sections, a section its keys, a
// key its value as its single child, all in file order with repeated keys
// kept (the installer's file list repeats "AddFile"). Lookups never fail: a
// missing item is an empty dummy node, so a chain of lookups that misses
// anywhere ends in the empty value.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct IniNode {
    std::string text;   // bytes of the file: a section name, key name or value
    IniNode* parent = nullptr;
    std::vector<std::unique_ptr<IniNode>> children;

    int ChildCount() const { return static_cast<int>(children.size()); }
    bool IsDummy() const;
};

class CIniTree {
public:
    static constexpr size_t kMaxFileBytes = 20480;  // the rest of a file is ignored
    static constexpr size_t kMaxTokenBytes = 259;   // longer items are cut
    static constexpr size_t kMaxDepth = 32;         // deeper sections stay at this level

    // Reads the file (one read of at most kMaxFileBytes) into the tree under
    // root; a file that cannot be read gives an empty tree.
    static void Load(IniNode& root, const std::wstring& path);
    // Clears root and builds the tree from the text (up to its first zero byte).
    static void Parse(IniNode& root, std::string_view text);

    // The first child whose text equals name exactly, else the dummy node.
    static const IniNode& FindChild(std::string_view name, const IniNode& node);
    // The child at index (0 first), else the dummy node.
    static const IniNode& NthChild(int index, const IniNode& node);
    // A key's value (its first child's text), a bare node's own text, or ""
    // for the dummy node.
    static std::string ValueOf(const IniNode& node);

    static const IniNode& Dummy();
};

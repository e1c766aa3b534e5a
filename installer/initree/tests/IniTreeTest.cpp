/*
 * Checks the parser by rendering each tree as a one-line shape string and comparing it with the
 * expected shape. The cases include the odd results the parser gives: a blank splitting a section
 * name, brackets inside values, and line feeds that do not end lines. Further tests cover lookups
 * that miss, token cutting, re-parsing, bounded nesting, and Load's read limit and missing file.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "IniTree.h"

namespace {

// Renders a tree as "name{child,child{...}}" so a whole shape fits one line.
std::string Shape(const IniNode& node) {
    std::string out;
    // Each text is quoted so an empty value still shows as ''. Braces appear only for nodes that
    // have children.
    for (int i = 0; i < node.ChildCount(); ++i) {
        const IniNode& child = CIniTree::NthChild(i, node);
        if (i) out += ",";
        out += "'" + child.text + "'";
        if (child.ChildCount()) out += "{" + Shape(child) + "}";
    }
    return out;
}

struct ShapeCase {
    const char* name;
    const char* text;
    const char* shape;
};

class IniShape : public testing::TestWithParam<ShapeCase> {};

TEST_P(IniShape, Parses) {
    IniNode root;
    CIniTree::Parse(root, GetParam().text);
    EXPECT_EQ(Shape(root), GetParam().shape);
}

// The lambda names each case after its name field, so a failure report shows which case broke.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniShape,
    testing::Values(
        ShapeCase{"Plain", "[Setup]\r\nRunFile=trelmont.exe\r\n", "'Setup'{'RunFile'{'trelmont.exe'}}"},
        ShapeCase{"BlankBeforeEquals", "[S]\r\nRunFile =trelmont.exe\r\n", "'S'{'RunFile'{'trelmont.exe'}}"},
        ShapeCase{"BlankAfterEqualsBelongsToValue", "[S]\r\nRunFile= trelmont.exe\r\n",
                  "'S'{'RunFile'{' trelmont.exe'}}"},
        ShapeCase{"InnerBlanksAndEqualsKept", "[S]\r\nA=x y  z=1\r\n", "'S'{'A'{'x y  z=1'}}"},
        ShapeCase{"RepeatedKeysInFileOrder", "[Files]\r\nAddFile=a.dll\r\nAddFile=b.dll\r\nAddFile=c.fsp\r\n",
                  "'Files'{'AddFile'{'a.dll'},'AddFile'{'b.dll'},'AddFile'{'c.fsp'}}"},
        ShapeCase{"TwoSections", "[A]\r\nk=1\r\n[B]\r\nk=2\r\n", "'A'{'k'{'1'}},'B'{'k'{'2'}}"},
        ShapeCase{"SectionNameWithBlankSplits", "[A]\r\nk=1\r\n[my sec]\r\nk=v\r\n",
                  "'A'{'k'{'1'}},'my','sec'{'k'{'v'}}"},
        ShapeCase{"FirstLineOfNeitherKindStartsNextName", "junk\r\nk=v\r\n", "'junkk'{'v'}"},
        ShapeCase{"OpenBracketInValueDiscardsIt", "[S]\r\nk=ab[c]\r\n", "'S'{'k'},'c'"},
        ShapeCase{"CloseBracketInValueMakesSection", "[S]\r\nk=ab]\r\nx=1\r\n", "'S'{'k'{'ab'{'x'{'1'}}}}"},
        ShapeCase{"CommentsAreOrdinaryBytes", "[S]\r\n;c=1\r\n#d=2\r\n", "'S'{';c'{'1'},'#d'{'2'}}"},
        ShapeCase{"LineFeedOnlyIsOneLine", "[S]\nk=v\nj=w\n", "'S'{'k'{'vj=w'}}"},
        ShapeCase{"LastLineWithoutBreak", "[S]\r\nk=v", "'S'{'k'{'v'}}"},
        ShapeCase{"EmptyValue", "[S]\r\nk=\r\n", "'S'{'k'{''}}"},
        ShapeCase{"StopsAtZeroByte", "[S]\r\nk=v\0[T]\r\n", "'S'{'k'{'v'}}"},
        ShapeCase{"Empty", "", ""}),
    [](const testing::TestParamInfo<ShapeCase>& info) { return info.param.name; });

TEST(IniTree, LookupsOfMissingItemsEndInTheEmptyValue) {
    IniNode root;
    // "Bare" is a line with no '=', so it becomes a childless node and the second child of Setup.
    CIniTree::Parse(root, "[Setup]\r\nRunFile=trelmont.exe\r\nBare\r\n");
    const IniNode& setup = CIniTree::FindChild("Setup", root);
    EXPECT_EQ(CIniTree::ValueOf(CIniTree::FindChild("RunFile", setup)), "trelmont.exe");
    EXPECT_EQ(CIniTree::ValueOf(CIniTree::FindChild("runfile", setup)), "") << "names compare exactly";
    // A miss at Missing returns the dummy, and FindChild on the dummy misses again, so the chain
    // ends in "".
    EXPECT_EQ(CIniTree::ValueOf(CIniTree::FindChild("RunFile", CIniTree::FindChild("Missing", root))), "");
    EXPECT_EQ(CIniTree::ValueOf(CIniTree::NthChild(5, setup)), "");
    EXPECT_EQ(CIniTree::ValueOf(CIniTree::NthChild(-1, setup)), "");
    EXPECT_TRUE(CIniTree::NthChild(5, setup).IsDummy());
    EXPECT_EQ(CIniTree::ValueOf(CIniTree::NthChild(1, setup)), "Bare") << "a bare name reads as itself";
}

TEST(IniTree, LongTokenIsCutAndParseReplacesTheTree) {
    IniNode root;
    // 400 bytes exceeds kMaxTokenBytes (259), so the value is cut to 259.
    std::string longValue(400, 'v');
    CIniTree::Parse(root, "[S]\r\nk=" + longValue + "\r\n");
    EXPECT_EQ(CIniTree::ValueOf(CIniTree::FindChild("k", CIniTree::FindChild("S", root))).size(),
              CIniTree::kMaxTokenBytes);
    // The second Parse clears the first tree, leaving only T.
    CIniTree::Parse(root, "[T]\r\n");
    EXPECT_EQ(Shape(root), "'T'");
}

TEST(IniTree, DeepNestingIsBounded) {
    // Follows the last child down; returns the levels and the text at the bottom.
    auto bottom = [](const IniNode& root, size_t& levels) {
        const IniNode* node = &root;
        for (levels = 0; node->ChildCount(); ++levels) node = &CIniTree::NthChild(node->ChildCount() - 1, *node);
        return node->text;
    };
    size_t levels = 0;
    {
        IniNode root;
        // A million ']' nest only while the stack holds fewer than kMaxDepth nodes. The rest
        // become leaf siblings at the deepest level, so the tree stays shallow.
        CIniTree::Parse(root, std::string(1000000, ']'));
        bottom(root, levels);
        EXPECT_LE(levels, CIniTree::kMaxDepth);
    }  // freeing the tree must not exhaust the stack either
    IniNode root;
    // After 100 ']' the key goes under the deepest section, one level below it, and v goes under
    // the key, giving kMaxDepth + 1 levels.
    CIniTree::Parse(root, std::string(100, ']') + "k=v\r\n");
    EXPECT_EQ(bottom(root, levels), "v") << "the key still lands under the deepest section";
    EXPECT_LE(levels, CIniTree::kMaxDepth + 1);
}

TEST(IniTree, LoadReadsAtMostTheLimitAndMissingFileIsEmpty) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::wstring path = std::wstring(temp) + L"initree" + std::to_wstring(GetCurrentProcessId()) + L".ini";
    // The 10 bytes of "[S]\r\nk=v\r\n" plus 20480 blanks push [Late] past the kMaxFileBytes read,
    // so only S is parsed. The blanks themselves make no nodes.
    std::string text = "[S]\r\nk=v\r\n" + std::string(CIniTree::kMaxFileBytes, ' ') + "\r\n[Late]\r\n";
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD wrote = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &wrote, nullptr);
    CloseHandle(file);

    IniNode root;
    CIniTree::Load(root, path);
    EXPECT_EQ(CIniTree::ValueOf(CIniTree::FindChild("k", CIniTree::FindChild("S", root))), "v");
    EXPECT_TRUE(CIniTree::FindChild("Late", root).IsDummy());
    DeleteFileW(path.c_str());

    // The file is now deleted, so Load's open fails and the root filled by the previous Load is
    // cleared.
    CIniTree::Load(root, path);
    EXPECT_EQ(root.ChildCount(), 0);
}

}  // namespace

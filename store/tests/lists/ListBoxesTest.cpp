// The words of the download lists' boxes.
#include <gtest/gtest.h>

#include "ListBoxes.h"

// What is ticked, what is kept and what is deleted agree in every question.
TEST(ListBoxes, DeletingTickedRowsCountsWhatItKeepsAndWhatItDeletes) {
    // A box asks with OK and Cancel while some ticked row can still be deleted, and refuses with
    // OK alone when every ticked row is running, as in the {1, 1} and {2, 2} cases.
    constexpr UINT kAsk = MB_OKCANCEL | MB_ICONQUESTION, kRefuse = MB_OK | MB_ICONEXCLAMATION;
    struct Case {
        size_t ticked, running;
        const wchar_t* text;
        UINT type;
    } cases[] = {
        {1, 0, L"您要删除\"甲\"吗？\n", kAsk},
        {1, 1, L"应用\"甲\"正在下载（或安装）中，请暂停下载或等待安装完成后再删除！\n", kRefuse},
        {2, 0, L"您要删除选中的2个应用吗？\n", kAsk},
        {3, 2, L"选中的3个应用中有2个正在下载（或安装）中，不会删除。\n您要删除其余的1个应用吗？\n", kAsk},
        {3, 1, L"选中的3个应用中有1个正在下载（或安装）中，不会删除。\n您要删除其余的2个应用吗？\n", kAsk},
        {2, 2, L"选中的2个应用都正在下载（或安装）中，请暂停下载或等待安装完成后再删除！\n", kRefuse},
    };
    for (const Case& c : cases) {
        // Only a single ticked row is named. With more, the text gives counts: 3 ticked and 2
        // running keeps 2 and asks about the other 3 - 2 = 1.
        ListBox box = DeleteBox(c.ticked, c.running, c.ticked == 1 ? L"甲" : L"");
        EXPECT_EQ(box.text, c.text) << c.ticked << " ticked, " << c.running << " running";
        EXPECT_EQ(box.type, c.type) << c.ticked << " ticked, " << c.running << " running";
    }
}

TEST(ListBoxes, TheInstallRunningMessageKeepsItsLayout) {
    EXPECT_EQ(std::wstring(kInstallRunningText),
              L"当前有应用正在安装，" + std::wstring(12, L'\t') + L"  请等待应用安装完成后再安装应用！");
}

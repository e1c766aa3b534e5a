#pragma once
// The phone model's picture in the main window's phone section:
// "res\myphone\<model>" (the model text made a safe file name), drawn from
// the text when no picture of that name exists. It is loaded once per
// model, and a replaced bitmap is deleted, so the 500 ms refresh costs
// nothing while the model stays the same. The main window's picture is
// drawn and loaded on a worker; without a model the control shows nothing.
#include <windows.h>
#include <string>
#include "WindowJob.h"

class CkorvessaDlg;

class PhonePicture {
public:
    enum Result { kNoModel = -1, kUnchanged = 0, kDrawn = 1, kLoaded = 2, kFailed = 3 };

    explicit PhonePicture(HWND control) : m_control(control) {}
    ~PhonePicture();
    PhonePicture(const PhonePicture&) = delete;
    PhonePicture& operator=(const PhonePicture&) = delete;

    // Shows the picture of this model in the control, made now; an empty
    // model empties the control.
    Result Show(const std::wstring& model);
    // The same with the picture made on a worker, which tells `window` with
    // `message` once it is ready; the next call (with the model then wanted)
    // shows it.
    void ShowMadeAside(const std::wstring& model, HWND window, UINT message);

    struct Made {
        std::wstring model;
        HBITMAP bitmap = nullptr;   // null when it could not be made
        Result result = kFailed;
    };
    // The picture of a model as the control shows it (any thread).
    static Made Make(const std::wstring& model);

    // The picture's path for a model text; empty when no usable name is left.
    static std::wstring PathFor(const std::wstring& model);
    // Draws the model text in the column's colours and writes it as a 32-bit BMP.
    static bool Draw(const std::wstring& model, const std::wstring& path);

    // The main window's picture control (made on first use): shown or
    // hidden with the phone section, refreshed with the linked phone's model.
    static void ShowOnMain(CkorvessaDlg& main, bool show);
    // The control's backdrop (the column's colour): an empty control, or
    // the margin around a small picture, shows nothing on the column.
    static HBRUSH Backdrop(HDC dc);
    static void RefreshOnMain(CkorvessaDlg& main);

private:
    Result Take(Made made);
    void Clear();

    HWND m_control;
    HBITMAP m_bitmap = nullptr;
    std::wstring m_model;
    WindowJob<Made> m_making;
};

#pragma once
// The product's one name, for window titles, the tray tip and the caption
// of every box the program shows.
inline constexpr wchar_t kProductName[] = L"tesselar手游助手";

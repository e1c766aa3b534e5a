#pragma once
// Fitting a picture into a box without changing its proportions.
#include <windows.h>

// The largest place of a width x height picture's proportions inside a
// boxWidth x boxHeight box, centred in it (in the box's coordinates); the
// whole box for an empty picture.
RECT FitInside(UINT width, UINT height, int boxWidth, int boxHeight);
